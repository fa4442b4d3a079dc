#pragma once
// Readers of the older .pgt versions. Each shares the current version's frame checks (with a
// 32-unit name block) and maps its records field by field into zeroed 480-byte records; fields
// an old record did not carry get their defaults (binning 1, exposure-preferred auto exposure,
// threshold 5, maxima 350000 us and 500 %).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "preset/preset_record.h"

namespace halvec {

// (image, size, list name, records) -> the results of PgtParse; records change only on success.
using PgtConverter = int (*)(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                             std::vector<PresetRecord>& records);

int PgtConvert376(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                  std::vector<PresetRecord>& records);
int PgtConvert384(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                  std::vector<PresetRecord>& records);
int PgtConvert392(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                  std::vector<PresetRecord>& records);
int PgtConvert400(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                  std::vector<PresetRecord>& records);
int PgtConvert400b(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                   std::vector<PresetRecord>& records);
int PgtConvert416(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                  std::vector<PresetRecord>& records);
int PgtConvert432(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                  std::vector<PresetRecord>& records);
int PgtConvert440(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                  std::vector<PresetRecord>& records);
int PgtConvert448(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                  std::vector<PresetRecord>& records);
int PgtConvert456(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                  std::vector<PresetRecord>& records);
int PgtConvert456b(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                   std::vector<PresetRecord>& records);
int PgtConvert464(const std::uint8_t* image, std::size_t size, const char16_t* listName,
                  std::vector<PresetRecord>& records);

// The converter of an older version's 16-byte magic, or null.
PgtConverter PgtFindConverter(const std::uint8_t* magic);

}  // namespace halvec
