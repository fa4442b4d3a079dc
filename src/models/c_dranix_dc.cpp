#include "models/c_dranix_dc.h"

#include <algorithm>

#include "models/c_vorkel_d_rules.h"
#include "models/c_vorkel_d_tables.h"
#include "models/model_control.h"
#include "transport/transport_clock.h"

namespace halvec {
namespace {

constexpr std::uint16_t P = kRegPause;
constexpr std::int64_t kClocksPerUs = 48;
constexpr std::uint32_t kModes = 3;
// The sensor's integration beyond its whole lines, in clocks, per mode.
constexpr std::int64_t kIntegrationOffset[kModes] = {209, 157, 135};
constexpr std::uint32_t kFrameLength[kModes] = {3728, 3713, 3744};
constexpr std::uint32_t kMinLines[kModes] = {4, 4, 8};
// The start's settling exposure and the pause of its first armed stream.
constexpr std::uint32_t kStartExposureUs = 1000;
constexpr std::uint32_t kStartStreamMs = 600;
constexpr std::uint16_t kSensorReset = 0x0003;

constexpr RegPair kStartTail[] = {
    {0x1000, 0x0800}, {0x1000, 0x0D00}, {0x1000, 0x0E00}, {0x1000, 0x0F00}, {0x1000, 0x1000}, {0x1000, 0x1100},
    {0x1000, 0x1A00}, {0x1000, 0x4501}, {0x1000, 0x6F00}, {0x1000, 0x7000}, {0x1000, 0x7100}, {0x1000, 0x7200},
    {0x1000, 0x0002}, {P, 0x000A},      {0x1000, 0x0000}, {P, 0x001E},      {0x1000, 0x0111}, {P, 0x0014},
};
// The sensor modes with their windows: 5440 x 3648, 2736 x 1824 binned 2, 1824 x 1216 binned 3.
constexpr RegPair kResMode[kModes][10] = {
    {{0x1000, 0x0300},
     {0x1000, 0x0400},
     {0x1000, 0x0503},
     {0x1000, 0x0610},
     {0x1000, 0x0700},
     {0xA200, 0x0220},
     {0xA400, 0x0E40},
     {0xA600, 0x000F},
     {0xA800, 0x0029},
     {0x2000, 0x0000}},
    {{0x1000, 0x0322},
     {0x1000, 0x0419},
     {0x1000, 0x0511},
     {0x1000, 0x0650},
     {0x1000, 0x0700},
     {0xA200, 0x01C8},
     {0xA400, 0x0720},
     {0xA600, 0x000B},
     {0xA800, 0x000F},
     {0x2000, 0x0001}},
    {{0x1000, 0x0333},
     {0x1000, 0x042E},
     {0x1000, 0x0518},
     {0x1000, 0x0610},
     {0x1000, 0x0700},
     {0xA200, 0x01C8},
     {0xA400, 0x04C0},
     {0xA600, 0x000B},
     {0xA800, 0x000F},
     {0x2000, 0x0002}},
};

// Line times by level and resolution: USB3 wide, USB3 8-bit, USB2.
struct LineTimes {
    std::uint32_t usb3Wide, usb3Narrow, usb2;
};
constexpr LineTimes kLineTimes[3][kModes] = {
    {{2944, 1472, 14716}, {860, 516, 3696}, {428, 428, 1632}},
    {{1988, 994, 9934}, {580, 348, 2494}, {288, 288, 1100}},
    {{1472, 736, 7358}, {430, 258, 1848}, {214, 214, 816}},
};

std::uint32_t modeOf(std::uint32_t resolution) { return resolution < kModes ? resolution : 0; }

}  // namespace

std::uint32_t CDranixDC::exposureLines(std::uint32_t microseconds, std::uint32_t lineTime, std::uint32_t resolution)
{
    const std::uint32_t m = modeOf(resolution);
    // Signed: an exposure shorter than the fixed integration gives no whole line, not a wrap.
    const std::int64_t clocks = std::int64_t(microseconds) * kClocksPerUs - kIntegrationOffset[m];
    const std::int64_t lines = lineTime != 0 && clocks > 0 ? clocks / lineTime : 0;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(lines, kMinLines[m], 0xFFFFFFFFll));
}

HRESULT CDranixDC::SetExpoTime(std::uint32_t microseconds)
{
    const std::uint32_t m = modeOf(mode());
    const vorkel_d::FrameTiming f = vorkel_d::fitFrame(exposureLines(microseconds, lineTime.load(), m),
                                                       kFrameLength[m]);
    return WriteExposureLines(f.shutter, f.frameLength);
}

HRESULT CDranixDC::SetSpeed(std::uint16_t level)
{
    const LineTimes& t = kLineTimes[level <= 2 ? level : 0][modeOf(mode())];
    // Stored as well as written: the exposure counts its lines in the line time in force.
    return WriteLineTime(SpeedLineTime(level, t.usb3Wide, t.usb3Narrow, t.usb2));
}

HRESULT CDranixDC::SetBitDepth()
{
    const HRESULT hr = WriteReg(kRegDepth, wide() ? 1 : 0);
    if (control)
        control->reapplySpeed(*this);
    return hr;
}

void CDranixDC::ApplyResolutionMode()
{
    WriteTable(kResMode[modeOf(mode())]);  // a failing entry ends the table only
    if (control)
        control->reapplySpeed(*this);
}

HRESULT CDranixDC::StartSensor()
{
    HRESULT hr = WriteTable(VorkelDTables::sensorInit());
    if (FAILED(hr))
        return hr;
    WriteReg(kRegDepth, wide() ? 1 : 0);
    WriteReg(kPort, 0x0200);
    ApplyResolutionMode();
    hr = WriteTable(kStartTail);
    if (FAILED(hr))
        return hr;
    SetExpoTime(kStartExposureUs);
    RearmTrigger(kContinuous);
    transport_clock::sleep(kStartStreamMs);
    RearmTrigger(0);
    if (triggerMode.load() == 0)
        RearmTrigger(kContinuous);
    return WriteReg(kRegFan, fanLevel() != 0 ? 1 : 0);
}

HRESULT CDranixDC::SwitchReadout(std::uint32_t resolution)
{
    // Already the readout in force (a still at the preview's resolution, and the way back from
    // it): the stream goes on untouched.
    if (!pCurRes || *pCurRes == resolution)
        return S_OK;
    *pCurRes = static_cast<std::uint8_t>(resolution);
    RearmTrigger(0);
    WriteReg(kPort, kSensorReset);
    ApplyResolutionMode();
    if (control)
        control->resendGain(*this);
    WriteTable(VorkelDTables::startTail());  // a failing entry ends the table only
    return RearmTrigger(kContinuous);
}

}  // namespace halvec
