#pragma once
// The OS services the runtime needs beyond the platform layer; runtime/posix/ and
// runtime/win32/ implement them.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace halvec {

// A UTF-8 path as a filesystem path (wide on Windows, so every file name works).
std::filesystem::path utf8Path(const std::string& path);

bool fileExists(const std::string& path);
// Opens a file for writing as a text stream, truncated, without denying others access to it.
std::FILE* openSharedTextForWrite(const std::string& path);

struct OsVersion {
    std::uint32_t major = 0, minor = 0, build = 0;
};
OsVersion osVersion();

// System-wide idle, kernel (idle included) and user times in the platform's units.
bool systemTimes(std::uint64_t& idle, std::uint64_t& kernel, std::uint64_t& user);
std::int64_t perfCounter();
std::int64_t perfFrequency();
// Gives the rest of the time slice to another ready thread.
void yieldSlice();

// Keeps the module loaded while a thread of ours runs, so an unload never pulls code from
// under it; the release comes after that thread was joined.
void pinModule();
void unpinModule();

}  // namespace halvec
