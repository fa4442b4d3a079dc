#pragma once
// Process start-up: log marker files and log level, processor features, the process-wide
// switches under HKEY_LOCAL_MACHINE\SYSTEM, the processor count, the start-up lines and the
// CPU power policy. Runs once while the DLL attaches to the process.

#include <cstdint>
#include <optional>
#include <string>

namespace halvec {

struct LogMarker {
    const char* suffix;
    std::uint32_t bits;  // replace the level bits when this marker becomes the log file
};
inline constexpr LogMarker g_logMarkers[8] = {
    {"debug.log", 0x200},    {"error.log", 0x100},    {"log", 0x8000},   {"qzv.log", 0x18000},
    {"debug.llog", 0x20200}, {"error.llog", 0x20100}, {"llog", 0x28000}, {"qzv.llog", 0x38000},
};

// The value the two disable switches must hold to take effect.
inline constexpr std::uint32_t kDisableSwitchGuard = 0x5A3C61;
inline constexpr const char* kSdkVersion = "53.22149.20230223";
// Longest path the platform opens, in UTF-16 units with the terminator.
inline constexpr std::size_t kMaxPath = 260;

// The module path with everything after its last '.' replaced by the suffix (or '.' + suffix
// appended); empty when the result would not fit the path limit.
std::string logMarkerPath(const std::string& modulePath, const char* suffix);

// The text of the "computer" start-up line; empty when no line is written.
std::string computerText(const std::optional<std::string>& manufacturer, const std::optional<std::string>& product,
                         const std::optional<std::string>& family);

void InitDll();
void log_sysinfo();

}  // namespace halvec
