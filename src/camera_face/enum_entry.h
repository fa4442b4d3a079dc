#pragma once
// One enumerated camera: the record the enumeration exports hand to clients, so its field order and
// capacities are fixed.

#include <cstddef>
#include <cstdint>

namespace halvec {

inline constexpr std::size_t kEnumTextChars = 64;
inline constexpr std::size_t kEnumListSize = 128;

struct EnumEntry {
    char16_t name[kEnumTextChars];  // display name, " #n" appended within a group of equal names
    char16_t id[kEnumTextChars];    // "%u-%04x" (driver index, product id) or an interface path cut before its last '#'
    const void* model;              // the model's ModelInfo; ModelInfoExport in the exports' lists
};
static_assert(sizeof(EnumEntry) == 264);
static_assert(offsetof(EnumEntry, id) == 128);
static_assert(offsetof(EnumEntry, model) == 256);

}  // namespace halvec
