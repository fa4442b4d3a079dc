#pragma once
// Opening a file by its UTF-16 path for raw byte reading or writing (correction files, presets).

#include <cstdint>
#include <cstdio>

namespace halvec {

// Null when the file cannot be opened. forWriting creates or truncates it.
std::FILE* OpenBinaryFile(const char16_t* path, bool forWriting);

// Bytes from the current position to the end of the file, or -1 when unknown; the position is kept.
std::int64_t RemainingFileBytes(std::FILE* file);

}  // namespace halvec
