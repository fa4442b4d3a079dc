#pragma once
// The I/O-line control codes a camera with I/O lines keeps: the range of each settable code,
// whether its value persists in the store, and the codes that concern the camera as a whole.

#include <cstdint>
#include <string>

namespace halvec {

struct IoLineRow {
    bool persisted;
    std::uint32_t code;    // even: sets a value; code + 1 reads it
    std::uint32_t lowest;  // also the default restored at the first open
    std::uint32_t highest;
};

class IoLines {
public:
    static const IoLineRow* begin();
    static const IoLineRow* end();
    // The row of a settable code, or null.
    static const IoLineRow* find(std::uint32_t code);
    // Codes whose line number is ignored (line 0 is used).
    static bool isWholeCamera(std::uint32_t code);
    // The store key of a line's setting: "Io<line>x<code>".
    static std::string key(std::uint32_t line, std::uint32_t code);
};

}  // namespace halvec
