/*
 * Implements the runtime's platform services for POSIX systems: calendar time, text files, the
 * kernel version, CPU times, a tick counter and a thread yield. The functions share no state and
 * can be called in any order. A difference of two perfCounter readings becomes seconds when
 * divided by perfFrequency. Pinning the module does nothing here.
 */
#include "runtime/runtime_platform.h"

#include <sched.h>
#include <sys/utsname.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "runtime/log.h"

namespace halvec {

// Nanoseconds of the steady clock stand in for the performance counter.
constexpr std::int64_t kSteadyTicksPerSecond = 1000000000;

LogLocalTime platformLocalTime()
{
    using namespace std::chrono;
    // The calendar fields and the milliseconds both come from this one reading; two readings could
    // fall on either side of a second boundary.
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    // tm_mon counts from 0, so January becomes 1 here.
    return LogLocalTime{static_cast<std::uint16_t>(tm.tm_mon + 1), static_cast<std::uint16_t>(tm.tm_mday),
                        static_cast<std::uint16_t>(tm.tm_hour),    static_cast<std::uint16_t>(tm.tm_min),
                        static_cast<std::uint16_t>(tm.tm_sec),     static_cast<std::uint16_t>(ms)};
}

std::FILE* openSharedTextForWrite(const std::string& path) { return std::fopen(path.c_str(), "w"); }

OsVersion osVersion()
{
    OsVersion v;
    utsname u{};
    // Parsing stops at the first mismatch: "6.8.0-45-generic" gives 6, 8 and 0, and fields not
    // reached keep their zero.
    if (uname(&u) == 0)
        std::sscanf(u.release, "%u.%u.%u", &v.major, &v.minor, &v.build);
    return v;
}

bool systemTimes(std::uint64_t& idle, std::uint64_t& kernel, std::uint64_t& user)
{
    // /proc/stat "cpu" line: user nice system idle iowait irq softirq ...
    std::ifstream in("/proc/stat");
    std::string label;
    std::uint64_t u = 0, n = 0, s = 0, i = 0, w = 0, irq = 0, soft = 0;
    if (!(in >> label >> u >> n >> s >> i >> w >> irq >> soft) || label != "cpu")
        return false;
    idle = i + w;
    // With system 50, irq 3, softirq 2 and idle 900, kernel is 955; busy time is therefore kernel
    // + user - idle.
    kernel = s + irq + soft + idle;  // kernel time includes idle time, as the system reports it
    user = u + n;
    return true;
}

std::int64_t perfCounter()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t perfFrequency() { return kSteadyTicksPerSecond; }

void yieldSlice() { sched_yield(); }

void pinModule() {}
void unpinModule() {}

}  // namespace halvec
