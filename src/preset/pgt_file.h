#pragma once
// The .pgt image of a preset list, as preset files and the configuration store hold it:
//   16-byte magic | list name, 64 UTF-16 units | N records of 480 bytes | CRC-32 of all before it.
// Images of older versions (a 32-unit name block and shorter records) are read through their
// converters and never written.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "preset/preset_record.h"

namespace halvec {

// Results of the preset operations and files; the preset page shows a text for each.
inline constexpr int kPresetOk = 0;
inline constexpr int kPresetGeneric = -1;  // no pipeline, no record, no memory
inline constexpr int kPresetEmptyName = -2;
inline constexpr int kPresetSameName = -3;
inline constexpr int kPresetOpenFailed = -4;
inline constexpr int kPresetBadFormat = -5;  // short, unknown magic, size or CRC mismatch
inline constexpr int kPresetModelMismatch = -6;
inline constexpr int kPresetUsbMismatch = -7;
inline constexpr int kPresetModeMismatch = -8;  // other white-balance mode

inline constexpr std::size_t kPgtMagicBytes = 16;
inline constexpr std::size_t kPgtNameUnits = 64;
inline constexpr std::size_t kPgtHeaderBytes = kPgtMagicBytes + 2 * kPgtNameUnits;  // 144
inline constexpr std::size_t kPgtCrcBytes = 4;
// The smallest image of any version: an old header (32-unit name) and its CRC, no records.
inline constexpr std::size_t kPgtMinBytes = 84;

// The standard reflected CRC-32 (polynomial 0x04C11DB7, initial value and final XOR all ones).
std::uint32_t PgtCrc32(const std::uint8_t* bytes, std::size_t size);

// Compares the name block of an image (storedUnits wide, not necessarily terminated) with the
// list name: 0 equal, -8 equal but for "@WBRGB", -7 equal but for "(USB2.0)"/"(USB3.0)", else -6.
int PgtMatchName(const char16_t* stored, std::size_t storedUnits, const char16_t* listName);

// The checks every version shares, in this order: the name block (nameUnits wide, after the
// magic) against the list name, the size (header, whole records of recordSize, CRC), the CRC.
// 0 with the record count, or the negative result.
int PgtCheckFrame(const std::uint8_t* image, std::size_t size, const char16_t* listName, std::size_t nameUnits,
                  std::size_t recordSize, std::size_t& count);

// A current-version image of the records under the list name; empty when memory runs out.
std::vector<std::uint8_t> PgtBuild(const std::vector<PresetRecord>& records, const char16_t* listName);

// Reads an image of any version: 0 with `records` replaced, or a negative result with `records`
// untouched. Record names come back terminated.
int PgtParse(const std::uint8_t* image, std::size_t size, const char16_t* listName, std::vector<PresetRecord>& records);

// PgtParse of a whole file; -4 when it cannot be opened, -5 when it cannot be read whole.
int PgtImport(const char16_t* path, const char16_t* listName, std::vector<PresetRecord>& records);

}  // namespace halvec
