/*
 * Holds the constant triple lists that CDranixECV4 sends in bulk requests: two readout modes, two
 * conversion-gain settings and the tuning. The tuning is assembled at compile time from a fixed
 * head, a generated curve and a fixed tail, and static assertions guard the list sizes. The
 * accessors return spans over static arrays, so callers may keep them without owning anything.
 * Several registers appear in both the mode and the gain lists, so the list sent last decides
 * their value.
 */
#include "models/c_dranix_ec_v4_tables.h"

#include <array>

namespace halvec {
namespace {

constexpr std::uint16_t S = kTripleSensorEC;
constexpr std::uint16_t C = kTripleController;

// The first triple sets the controller's mode word; the rest go to the sensor. Registers shared
// with kCgLow have the same values here, so this list also returns them to their low-gain state.
constexpr HwBulkTriple kMode0[] = {
    {C, 0x0400, 0x0000}, {S, 0x3018, 0x0014}, {S, 0x301B, 0x0000}, {S, 0x3022, 0x0002}, {S, 0x3023, 0x0001},
    {S, 0x3040, 0x0003}, {S, 0x30A4, 0x00A0}, {S, 0x30A6, 0x000F}, {S, 0x30D5, 0x0004}, {S, 0x3930, 0x000C},
    {S, 0x3931, 0x0001}, {S, 0x3A4C, 0x0039}, {S, 0x3A4D, 0x0001}, {S, 0x3A4E, 0x0014}, {S, 0x3A50, 0x0048},
    {S, 0x3A51, 0x0001}, {S, 0x3E10, 0x0010}, {S, 0x4231, 0x0008}, {S, 0x493C, 0x0023}, {S, 0x4940, 0x0023},
};
// One triple shorter than kMode0: 0x3A4E is absent, but the tuning sent after each mode list sets
// it.
constexpr HwBulkTriple kMode1[] = {
    {C, 0x0400, 0x0001}, {S, 0x3018, 0x0010}, {S, 0x301B, 0x0001}, {S, 0x3022, 0x0000}, {S, 0x3023, 0x0001},
    {S, 0x3040, 0x0003}, {S, 0x30A4, 0x00A0}, {S, 0x30A6, 0x000F}, {S, 0x30D5, 0x0002}, {S, 0x3930, 0x0066},
    {S, 0x3931, 0x0000}, {S, 0x3A4C, 0x0039}, {S, 0x3A4D, 0x0001}, {S, 0x3A50, 0x0048}, {S, 0x3A51, 0x0001},
    {S, 0x3E10, 0x0010}, {S, 0x4231, 0x0018}, {S, 0x493C, 0x0023}, {S, 0x4940, 0x0023},
};
static_assert(std::size(kMode0) == 20 && std::size(kMode1) == 19);

constexpr HwBulkTriple kCgLow[] = {
    {S, 0x301A, 0x0000}, {S, 0x3069, 0x0000}, {S, 0x306A, 0x0000}, {S, 0x3074, 0x0064}, {S, 0x3081, 0x0000},
    {S, 0x3930, 0x000C}, {S, 0x3931, 0x0001}, {S, 0x3A4C, 0x0039}, {S, 0x3A4D, 0x0001}, {S, 0x3A50, 0x0048},
    {S, 0x3A51, 0x0001}, {S, 0x3E10, 0x0010}, {S, 0x4231, 0x0008}, {S, 0x4940, 0x0023},
};
// Registers 0x3931 and 0x4940 occur twice with equal values, so the repeats change nothing. The
// entry for 0x3081 is only provisional: SetCG overwrites it after the list.
constexpr HwBulkTriple kCgHigh[] = {
    {S, 0x301A, 0x0010}, {S, 0x301C, 0x0000}, {S, 0x3024, 0x0000}, {S, 0x3069, 0x0002}, {S, 0x306A, 0x0000},
    {S, 0x3074, 0x0063}, {S, 0x3081, 0x0000}, {S, 0x36EF, 0x0000}, {S, 0x3930, 0x00E6}, {S, 0x3931, 0x0000},
    {S, 0x3A4C, 0x0061}, {S, 0x3A4D, 0x0002}, {S, 0x3A50, 0x0070}, {S, 0x3A51, 0x0002}, {S, 0x3E10, 0x0017},
    {S, 0x4231, 0x0008}, {S, 0x4940, 0x0041}, {S, 0x36D0, 0x0000}, {S, 0x36D1, 0x0008}, {S, 0x36D4, 0x0000},
    {S, 0x36D5, 0x0007}, {S, 0x36E2, 0x0005}, {S, 0x493C, 0x0041}, {S, 0x4940, 0x0041}, {S, 0x308C, 0x0004},
    {S, 0x308D, 0x0002}, {S, 0x3931, 0x0000}, {S, 0x30DC, 0x0000}, {S, 0x30DD, 0x0000},
};
static_assert(std::size(kCgLow) == 14 && std::size(kCgHigh) == 29);

// The tuning: its fixed head and tail, and between them the sensor's column-correction curve
// from 0x4000 on, flat at its mid value.
constexpr HwBulkTriple kTuningHead[] = {
    {S, 0x3460, 0x0021}, {S, 0x3478, 0x00A1}, {S, 0x347C, 0x0001}, {S, 0x3480, 0x0001}, {S, 0x3A4E, 0x0014}};
constexpr HwBulkTriple kTuningTail[] = {{S, 0x5220, 0x009B},
                                        {S, 0x5222, 0x0091},
                                        {S, 0x5224, 0x0087},
                                        {S, 0x5226, 0x0082}};
// Total of head, curve and tail. The curve fills what the 5 head and 4 tail entries leave, so
// adding an entry to either shortens the curve unless this count grows too.
constexpr std::size_t kTuningCount = 217;
constexpr std::uint16_t kCurveFirst = 0x4000;
constexpr std::uint16_t kCurveMid = 0x0080;

constexpr std::array<HwBulkTriple, kTuningCount> makeTuning()
{
    std::array<HwBulkTriple, kTuningCount> t{};
    std::size_t i = 0;
    for (const HwBulkTriple& h : kTuningHead)
        t[i++] = h;
    // 217 - 5 - 4 = 208 points. Addresses advance by two, so the curve runs from 0x4000 to 0x4000
    // + 2 * 207 = 0x419E.
    const std::size_t curve = kTuningCount - std::size(kTuningHead) - std::size(kTuningTail);
    for (std::size_t k = 0; k < curve; ++k)
        t[i++] = {S, static_cast<std::uint16_t>(kCurveFirst + 2 * k), kCurveMid};
    for (const HwBulkTriple& h : kTuningTail)
        t[i++] = h;
    return t;
}
// Evaluated by the compiler, so an index past the end of the array would stop the build.
constexpr std::array<HwBulkTriple, kTuningCount> kTuning = makeTuning();
// Index 212 is the last curve point. If the tail grew by an entry, its first address would land
// here and the check would fail.
static_assert(kTuning[kTuningCount - 5].address < 0x5220);

}  // namespace

// Never returns an empty list: each index other than 0 selects the binned mode.
std::span<const HwBulkTriple> DranixECV4Tables::mode(std::uint32_t resolution)
{
    if (resolution == 0)
        return kMode0;
    return kMode1;
}

std::span<const HwBulkTriple> DranixECV4Tables::tuning() { return kTuning; }
std::span<const HwBulkTriple> DranixECV4Tables::cgLow() { return kCgLow; }
std::span<const HwBulkTriple> DranixECV4Tables::cgHigh() { return kCgHigh; }

}  // namespace halvec
