/*
 * Answers lookups in two constant tables, one with the ranges of the settable codes and one with
 * the codes that ignore the line number, by a plain linear search; the store key is built from the
 * numbers alone.
 */
#include "camera/io_lines.h"

namespace halvec {
namespace {

// The rows are not sorted (54 stands before 50), so a search has to go through them all. Reading
// codes such as 5 have no row.
constexpr IoLineRow kRows[] = {
    {true, 4, 0, 1},        {true, 6, 0, 5},        {true, 8, 0, 1},           {true, 10, 0, 1},
    {true, 12, 0, 20000},   {true, 16, 0, 5000000}, {true, 18, 1, 65535},      {true, 20, 0, 2},
    {true, 22, 1, 65535},   {true, 30, 0, 2},       {true, 32, 0, 3},          {true, 34, 0, 1},
    {true, 36, 0, 5000000}, {true, 38, 0, 5000000}, {true, 40, 0, 0xFFFFFFFF}, {true, 48, 0, 1},
    {true, 54, 0, 1},       {true, 50, 0, 16384},   {true, 52, 0, 16384},      {false, 42, 0, 1},
    {false, 46, 0, 1},      {false, 44, 0, 4},
};

constexpr std::uint32_t kWholeCamera[] = {9, 10, 17, 18, 19, 20, 21, 22, 29, 30, 39, 40, 47, 48, 53, 54, 51, 52};

}  // namespace

const IoLineRow* IoLines::begin() { return kRows; }

const IoLineRow* IoLines::end() { return kRows + sizeof(kRows) / sizeof(kRows[0]); }

const IoLineRow* IoLines::find(std::uint32_t code)
{
    for (const IoLineRow* r = begin(); r != end(); ++r) {
        if (r->code == code) {
            return r;
        }
    }
    return nullptr;
}

bool IoLines::isWholeCamera(std::uint32_t code)
{
    for (std::uint32_t c : kWholeCamera) {
        if (c == code) {
            return true;
        }
    }
    return false;
}

std::string IoLines::key(std::uint32_t line, std::uint32_t code)
{
    return "Io" + std::to_string(line) + "x" + std::to_string(code);
}

}  // namespace halvec
