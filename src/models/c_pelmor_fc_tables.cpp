/*
 * Builds the three mode tables by rule and hands them out as read-only spans. All three share one
 * walk over pages and registers, so an entry's position means the same register in each table and
 * only values differ. They are built together on the first request and then kept.
 */
#include "models/c_pelmor_fc_tables.h"

#include <array>

namespace halvec {
namespace {

using Table = std::array<RegPair, PelmorFCTables::kEntries>;

constexpr std::uint16_t kPort = 0x1000;
// Pages of the generated entries, in the order the tables walk them.
constexpr std::uint8_t kPages[] = {0x00, 0x02, 0x04, 0x05, 0x06, 0x07, 0x08};
constexpr std::size_t kHead = 3;
constexpr std::size_t kTail = 2;
// 153 - 3 - 2 = 148 entries, which is 21 full rounds of the seven pages and one entry more.
constexpr std::size_t kWalked = PelmorFCTables::kEntries - kHead - kTail;
// Of the walked entries the binned tables change every n-th, up to these many.
constexpr std::size_t kChangedBin2 = 55, kStrideBin2 = 2;
constexpr std::size_t kChangedBin3 = 18, kStrideBin3 = 8;
constexpr std::uint8_t kBin2Xor = 0x24, kBin3Xor = 0x42;

constexpr std::uint16_t kHeads[3][kHead] = {
    {0x012F, 0x1607, 0x1C02},
    {0x0129, 0x1602, 0x1C05},
    {0x0139, 0x1607, 0x1C03},
};

Table build(std::uint32_t resolution)
{
    Table t{};
    for (std::size_t i = 0; i < kHead; ++i)
        t[i] = RegPair{kPort, kHeads[resolution][i]};
    for (std::size_t k = 0; k < kWalked; ++k) {
        // The page changes fastest and the register goes up after each round. Entry k = 1 is page
        // 2, register 0x30: 2 * 37 + 48 * 11 = 602, cut to a byte 0x5A, stored as 0x1002 = 0x305A.
        const std::uint8_t page = kPages[k % std::size(kPages)];
        const auto reg = static_cast<std::uint8_t>(0x30 + k / std::size(kPages));
        auto v = static_cast<std::uint8_t>(page * 37 + reg * 11);
        if (resolution == 1 && k % kStrideBin2 == 0 && k / kStrideBin2 < kChangedBin2)
            v ^= kBin2Xor;
        if (resolution == 2 && k % kStrideBin3 == 0 && k / kStrideBin3 < kChangedBin3)
            v ^= kBin3Xor;
        t[kHead + k] = RegPair{static_cast<std::uint16_t>(kPort + page), static_cast<std::uint16_t>(reg << 8 | v)};
    }
    t[kHead + kWalked] = RegPair{0x1008, 0xB600};
    t[kHead + kWalked + 1] = RegPair{0x1008, 0xB700};
    return t;
}

struct AllTables {
    Table byResolution[3] = {build(0), build(1), build(2)};
};

}  // namespace

std::span<const RegPair> PelmorFCTables::mode(std::uint32_t resolution)
{
    // A static local is built once, even with concurrent first calls, so the returned span stays
    // valid.
    static const AllTables tables;
    return tables.byResolution[resolution == 1 || resolution == 2 ? resolution : 0];
}

}  // namespace halvec
