/*
 * Converts exposure times both ways between microseconds and whole log2 seconds. Time to log2
 * searches the table upwards, while log2 to time shifts or divides one second, so the two agree at
 * the table's entries.
 */
#include "dshow/exposure_log2.h"

namespace halvec {

namespace {

constexpr long kLog2Offset = 19;  // entry 0 is 2^-19 s
constexpr std::uint32_t kOneSecondUs = 1000000;
constexpr long kLongestLog2 = 12;    // 10^6 x 2^12 still fits 32 bits
constexpr long kShortestLog2 = -31;  // the widest shift of a 32-bit value

}  // namespace

const std::array<std::uint32_t, 31> g_expoLog2Table = {1,         3,        7,         15,        30,        61,
                                                       122,       244,      488,       976,       1953,      3906,
                                                       7812,      15625,    31250,     62500,     125000,    250000,
                                                       500000,    1000000,  2000000,   4000000,   8000000,   16000000,
                                                       32000000,  64000000, 128000000, 256000000, 512000000, 1024000000,
                                                       2048000000};

long ExpoTimeToLog2(std::uint32_t timeUs)
{
    // 10000 us passes 7812 at entry 12 and stops at 15625, entry 13: 13 - 19 = -6. A time of 0
    // stops at entry 0 and gives -19.
    for (std::size_t i = 0; i < g_expoLog2Table.size(); ++i) {
        if (g_expoLog2Table[i] >= timeUs)
            return static_cast<long>(i) - kLog2Offset;
    }
    return static_cast<long>(g_expoLog2Table.size()) - 1 - kLog2Offset;
}

bool ExpoLog2ToTime(long log2Seconds, std::uint32_t* timeUs)
{
    // Checked before the shift: 12 gives 4096000000, which fits, while 13 would overflow. On
    // false, timeUs is left untouched.
    if (log2Seconds > kLongestLog2 || log2Seconds < kShortestLog2)
        return false;
    *timeUs = log2Seconds >= 0 ? kOneSecondUs << log2Seconds : kOneSecondUs / (std::uint32_t{1} << -log2Seconds);
    return true;
}

}  // namespace halvec
