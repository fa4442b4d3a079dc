#pragma once
// Log lines. Callers test g_sdkFlags for the line's class before they format anything;
// log_print itself filters nothing. Lines go to the log file when start-up opened one, else to
// the debugger output.

#include <cstdint>
#include <cstdio>
#include <functional>

#include "runtime/globals.h"

// The C runtime's formatter in both builds is the C99 one (mingw's own in the Windows build).
#if defined(__MINGW32__)
#define HALVEC_PRINTF_FORMAT gnu_printf
#else
#define HALVEC_PRINTF_FORMAT printf
#endif

namespace halvec {

void log_print(const char* format, ...) __attribute__((format(HALVEC_PRINTF_FORMAT, 1, 2)));
// The API-call line of the capture filter: "Ferrux" + name from its first '_' + ": arg = (...)".
void log_api(const char* name, const char* format, ...) __attribute__((format(HALVEC_PRINTF_FORMAT, 2, 3)));
// Writes one message as a stamped line to the log file and flushes it.
void log_write(const char* message);

// Class tests of the log lines.
inline bool logErrorOn() { return (g_sdkFlags & (LOG_VERBOSE | LOG_DEBUG | LOG_ERROR)) != 0; }
inline bool logDebugOn() { return (g_sdkFlags & (LOG_VERBOSE | LOG_DEBUG)) != 0; }
inline bool logVerboseOn() { return (g_sdkFlags & LOG_VERBOSE) != 0; }
inline bool logTraceOn() { return (g_sdkFlags & LOG_TRACE) != 0 && logDebugOn(); }
inline bool logTraceErrorOn() { return (g_sdkFlags & LOG_TRACE) != 0 && logErrorOn(); }

// Size of the message and line buffers; a longer message or line is cut to fit.
inline constexpr std::size_t kLogBufferSize = 2048;

// The log file's stream (C text stream) or null; opened by start-up, kept for the process.
extern std::FILE* g_logFile;

// Local calendar time, the fields of the calendar stamp.
struct LogLocalTime {
    std::uint16_t month, day, hour, minute, second, millisecond;
};
LogLocalTime localTimeNow();
// Tests fix the calendar clock; an empty function restores the system's.
void setLocalTimeSource(std::function<LogLocalTime()> source);

// Tests: closes the log file start-up opened and forgets it.
void closeLogFileForTests();

}  // namespace halvec
