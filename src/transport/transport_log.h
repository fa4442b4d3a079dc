#pragma once
// The log classes of the transport's lines, tested by the caller before log_print.

#include "runtime/globals.h"

namespace halvec::tlog {

// Bits of g_sdkFlags that open each class.
inline constexpr std::uint32_t kErrorMask = 0x8300;
inline constexpr std::uint32_t kDebugMask = 0x8200;

inline bool error() { return (g_sdkFlags & kErrorMask) != 0; }
inline bool debug() { return (g_sdkFlags & kDebugMask) != 0; }
inline bool verbose() { return (g_sdkFlags & LOG_VERBOSE) != 0; }
// The request trace: every vendor request and bulk register list.
inline bool trace() { return (g_sdkFlags & LOG_TRACE) != 0 && debug(); }

}  // namespace halvec::tlog
