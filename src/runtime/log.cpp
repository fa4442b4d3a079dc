#include "runtime/log.h"

#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>

#include "os/debug_output.h"
#include "os/thread.h"
#include "os/tick.h"

namespace halvec {

std::FILE* g_logFile = nullptr;

LogLocalTime platformLocalTime();  // posix/ or win32/

namespace {

constexpr std::uint32_t kMsPerHour = 3600000;
constexpr std::uint32_t kSecondsPerHour = 3600;

std::mutex g_timeSourceLock;
std::shared_ptr<std::function<LogLocalTime()>> g_timeSource;

}  // namespace

LogLocalTime localTimeNow()
{
    std::shared_ptr<std::function<LogLocalTime()>> source;
    {
        std::lock_guard<std::mutex> guard(g_timeSourceLock);
        source = g_timeSource;
    }
    return source ? (*source)() : platformLocalTime();
}

void setLocalTimeSource(std::function<LogLocalTime()> source)
{
    std::lock_guard<std::mutex> guard(g_timeSourceLock);
    if (source)
        g_timeSource = std::make_shared<std::function<LogLocalTime()>>(std::move(source));
    else
        g_timeSource.reset();
}

void log_write(const char* message)
{
    std::FILE* file = g_logFile;
    if (!file)
        return;
    const std::uint32_t thread = os::currentThreadId();
    // One formatted write per line: the stream's own lock keeps the line whole.
    if (g_sdkFlags & LOG_LOCALTIME) {
        const LogLocalTime t = localTimeNow();
        std::fprintf(file, "[%02hu%02huT%02hu:%02hu:%02hu.%03hu][%u]%s\n", t.month, t.day, t.hour, t.minute, t.second,
                     t.millisecond, thread, message);
    } else {
        const std::uint32_t t = os::tickCount();
        std::fprintf(file, "[%u:%02u:%02u.%03u][%u]%s\n", t / kMsPerHour, (t / 1000 % kSecondsPerHour) / 60,
                     t / 1000 % 60, t % 1000, thread, message);
    }
    std::fflush(file);
}

void log_print(const char* format, ...)
{
    // The debugger stamp is the time of the call, taken before the message is formatted.
    const bool toFile = g_logFile != nullptr;
    const std::uint32_t t = toFile ? 0 : os::tickCount();
    char message[kLogBufferSize];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (n < 0)
        message[0] = '\0';
    if (toFile) {
        log_write(message);
        return;
    }
    char line[kLogBufferSize];
    std::snprintf(line, sizeof line, "#:[%u:%02u:%02u.%03u][%u]%s\n", t / kMsPerHour, (t / 1000 % kSecondsPerHour) / 60,
                  t / 1000 % 60, t % 1000, os::currentThreadId(), message);
    os::debugOutput(line);
}

void log_api(const char* name, const char* format, ...)
{
    const char* tail = name ? std::strchr(name, '_') : nullptr;
    if (!tail)
        return;
    char args[kLogBufferSize];
    va_list list;
    va_start(list, format);
    const int n = std::vsnprintf(args, sizeof args, format, list);
    va_end(list);
    if (n < 0)
        args[0] = '\0';
    log_print("%s%s: arg = (%s)", "Ferrux", tail, args);
}

void closeLogFileForTests()
{
    if (g_logFile)
        std::fclose(g_logFile);
    g_logFile = nullptr;
}

}  // namespace halvec
