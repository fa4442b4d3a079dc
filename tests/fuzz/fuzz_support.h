#pragma once
// What the fuzz targets share: every log level switched on with the lines discarded (so the
// format strings of the error paths run too), scratch files private to the process, and a
// failed invariant that libFuzzer reports as a finding.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "os/debug_output.h"
#include "runtime/globals.h"

namespace halvec::fuzz {

inline void quietFullLogging()
{
    static const bool done = [] {
        g_sdkFlags = LOG_ERROR | LOG_DEBUG | LOG_VERBOSE | LOG_TRACE;
        os::setDebugOutputSink([](std::string_view) {});
        return true;
    }();
    (void)done;
}

// A scratch file name of this process ("/tmp/halvec-fuzz-<pid>-<tag>").
inline std::string scratchPath(const std::string& tag)
{
    return "/tmp/halvec-fuzz-" + std::to_string(::getpid()) + "-" + tag;
}

inline void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline std::u16string widen(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// A broken invariant: a message and an abort, which libFuzzer records as a crash with its input.
[[noreturn]] inline void invariantFailed(const char* what)
{
    std::fprintf(stderr, "fuzz invariant failed: %s\n", what);
    std::abort();
}

#define HALVEC_FUZZ_CHECK(cond) \
    do { \
        if (!(cond)) \
            ::halvec::fuzz::invariantFailed(#cond); \
    } while (0)

}  // namespace halvec::fuzz
