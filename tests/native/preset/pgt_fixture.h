#pragma once
// Hand-built .pgt images for the preset tests: any magic, any name-block width, raw records.

#include <cstdint>
#include <string>
#include <vector>

#include "preset/preset_record.h"

namespace halvec::test {

// magic (two little-endian words) | name in nameUnits UTF-16 units, NUL-padded or cut |
// the record bytes | CRC-32 of everything before it.
std::vector<std::uint8_t> pgtImage(std::uint64_t magic0, std::uint64_t magic1, const std::u16string& name,
                                   std::size_t nameUnits, const std::vector<std::uint8_t>& records);

// A record named `name`, every other byte zero.
PresetRecord namedRecord(const std::u16string& name);

}  // namespace halvec::test
