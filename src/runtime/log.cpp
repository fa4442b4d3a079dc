#include "runtime/log.h"

#include <cstdarg>
#include <cstdio>

#include "os/debug_output.h"

namespace halvec {

void log_print(const char* format, ...)
{
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    os::debugOutput(line);
}

void log_api(const char*, const char*, ...) {}

}  // namespace halvec
