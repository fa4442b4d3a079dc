/*
 * Computes timing, gain, black level and window values purely from its arguments, with no stored
 * state and no device access. Exposure passes through two steps: frameTiming converts microseconds
 * to lines, using a line time such as lineTimeOf yields, and fitFrame places those lines in a
 * frame whose length comes from frameLengthOf.
 */
#include "models/c_vorkel_d_rules.h"

#include <algorithm>

#include "models/roi_rule.h"

namespace halvec::vorkel_d {
namespace {

constexpr std::uint32_t kMinLines = 4;
constexpr std::uint32_t kShutterMargin = 15;
constexpr std::uint32_t kFrameExtraRows = 80;

// Line times by level (rows), resolution, then wide and 8-bit; the USB2 entries read out ten
// times slower at full frame and scale less in the binned modes.
constexpr std::uint32_t kUsb3[4][4][2] = {
    {{4320, 2160}, {3150, 1560}, {1260, 750}, {600, 600}},
    {{2880, 1440}, {2100, 1040}, {840, 500}, {400, 400}},
    {{2160, 1080}, {1400, 690}, {630, 380}, {300, 300}},
    {{1440, 720}, {1050, 520}, {420, 250}, {200, 200}},
};
constexpr std::uint32_t kUsb2[4][4][2] = {
    {{43200, 21600}, {31500, 15600}, {12000, 6000}, {4800, 2400}},
    {{28800, 14400}, {21000, 10400}, {8000, 4000}, {3200, 1600}},
    {{21600, 10800}, {14000, 6900}, {6000, 3000}, {2400, 1200}},
    {{14400, 7200}, {10500, 5200}, {4000, 2000}, {1600, 800}},
};
constexpr std::uint32_t kLineTimeAboveTop = 2160;
constexpr std::uint32_t kScaledOffset = 32;
constexpr std::uint32_t kScaledFloorUsb3 = 720, kScaledFloorUsb2 = 7200;

}  // namespace

ModeSize modeSize(std::uint32_t resolution)
{
    static constexpr ModeSize kModes[4] = {{kFullWidth, kFullHeight}, {4096, 2160}, {2736, 1824}, {1824, 1216}};
    return kModes[resolution <= 3 ? resolution : 0];
}

FrameTiming frameTiming(std::uint32_t microseconds, std::uint32_t clocksPerUs, std::uint32_t lineTime,
                        std::uint32_t frameLength, std::uint32_t minLines)
{
    // The product needs 64 bits: one hour at 48 clocks is 172800000000. Adding half a line time
    // rounds to the nearest line.
    std::uint64_t lines = lineTime ? (std::uint64_t(microseconds) * clocksPerUs + lineTime / 2) / lineTime : 0;
    // Short exposures are raised to 4 lines: 100 us at a line time of 2320 is 2 lines and becomes
    // 4. A zero line time or a count beyond 32 bits also ends at 4.
    if (lineTime == 0 || lines > 0xFFFFFFFFull || lines < kMinLines)
        lines = kMinLines;
    return fitFrame(std::max<std::uint64_t>(lines, minLines), frameLength);
}

FrameTiming fitFrame(std::uint64_t lines, std::uint32_t frameLength)
{
    // The two branches meet without a jump. With a frame of 3728 lines, 3712 lines of exposure
    // leave a shutter of 16 and 3713 leave 15; from there the frame grows, so 5000 lines give a
    // frame of 5015.
    if (lines + kShutterMargin < frameLength)
        return {frameLength, static_cast<std::uint32_t>(frameLength - lines)};
    return {static_cast<std::uint32_t>(std::min<std::uint64_t>(lines + kShutterMargin, 0xFFFFFFFFull)), kShutterMargin};
}

// Only resolution 0 follows the window height, 3648 rows giving 3728 lines; elsewhere a smaller
// window does not shorten the frame.
std::uint32_t frameLengthOf(std::uint32_t resolution, std::uint32_t windowHeight)
{
    switch (resolution) {
    case 0:
        return windowHeight + kFrameExtraRows;
    case 1:
        return 2240;
    case 2:
        return 3713;
    default:
        return 3744;
    }
}

// The percentage must not be 0. The division truncates, so 150 % gives 2048 - 1365 = 683.
std::uint16_t gainCode(std::uint16_t percent) { return static_cast<std::uint16_t>((2048 - 204800 / percent) & 0x7FF); }

std::uint32_t lineTimeOf(std::uint16_t level, std::uint32_t resolution, bool wide, bool usb3, std::uint32_t winWidth)
{
    if (resolution > 3)
        resolution = 0;
    // Levels above 3 share one base, whatever the bus, resolution or depth.
    const std::uint32_t base = level > 3 ? kLineTimeAboveTop : (usb3 ? kUsb3 : kUsb2)[level][resolution][wide ? 0 : 1];
    if (resolution != 0)
        return base;
    // At level 0, wide, on USB3, a width of 2720 gives half of 4320 plus 32 = 2192. A width of 400
    // gives only 349 and is lifted to the floor of 720.
    const auto scaled = static_cast<std::uint32_t>(kScaledOffset + std::uint32_t(double(winWidth) / kFullWidth * base));
    return std::max(scaled, usb3 ? kScaledFloorUsb3 : kScaledFloorUsb2);
}

// Level 40 becomes 10 in wide mode and 160 in 8-bit mode. The single byte holds wide levels up to
// 1023 and 8-bit levels up to 63.
std::uint16_t blackLevelValue(std::uint16_t level, bool wide)
{
    return static_cast<std::uint16_t>((wide ? level >> 2 : level << 2) & 0xFF);
}

CamRect adjustRoiFirst(const CamRect& in, std::uint32_t resolution, std::int32_t minHeight)
{
    const ModeSize size = modeSize(resolution);
    // minHeight takes effect only at full resolution; the other modes use a rule without it.
    const RoiRule rule = resolution == 0 ? RoiRule{8, 4, 240, minHeight, true} : RoiRule{8, 4, 0, 0, false};
    return alignRoi(in, rule, static_cast<std::int32_t>(size.width), static_cast<std::int32_t>(size.height));
}

CamRect adjustRoiV4(const CamRect& in, std::uint32_t resolution)
{
    const ModeSize size = modeSize(resolution);
    return alignRoi(in, RoiRule{16, 16, 256, 32, true}, static_cast<std::int32_t>(size.width),
                    static_cast<std::int32_t>(size.height));
}

}  // namespace halvec::vorkel_d
