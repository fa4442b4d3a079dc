#pragma once
// The log classes of the pipeline's lines, tested before anything is formatted.

#include "runtime/globals.h"
#include "runtime/log.h"

namespace halvec::pl_log {

inline bool debug() { return (g_sdkFlags & (LOG_VERBOSE | LOG_DEBUG)) != 0; }
inline bool error() { return (g_sdkFlags & (LOG_VERBOSE | LOG_DEBUG | LOG_ERROR)) != 0; }
inline bool verbose() { return (g_sdkFlags & LOG_VERBOSE) != 0; }
inline bool trace() { return (g_sdkFlags & LOG_TRACE) != 0 && debug(); }
// Generic table dumps need both the table switch and the verbose level.
inline bool lutDump() { return (g_sdkFlags & (OPT_LOGLUT | LOG_VERBOSE)) == (OPT_LOGLUT | LOG_VERBOSE); }

}  // namespace halvec::pl_log
