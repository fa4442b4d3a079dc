/*
 * Drives the sensor and the V2 board through register writes: start, stop, window, line time and
 * exposure. StartSensor loads the init table and then the settings of the resolution;
 * ApplyResolutionMode ends in WriteWindowRegs, through which every window write here passes. At
 * full resolution that function records frameHeight, and it asks the control to reapply the speed.
 * SetExpoTime reads frameHeight and lineTime, so window and speed must be in place before an
 * exposure is computed. A change of bit depth repeats the whole start.
 */
#include "models/c_dranix_v2.h"

#include "models/c_vorkel_d_rules.h"
#include "models/c_vorkel_d_tables.h"
#include "models/model_control.h"
#include "models/roi_rule.h"

namespace halvec {
namespace {

constexpr std::uint32_t kClocksPerUs = 48;
// Full resolution in wide readout always reads this many lines a frame.
constexpr std::uint32_t kWideFullFrameLength = 3728;

// Line times by level and resolution: USB3 wide, USB3 8-bit, USB2.
struct LineTimes {
    // Counted in sensor clocks, kClocksPerUs to the microsecond: 2940 is 61.25 us a line.
    std::uint32_t usb3Wide, usb3Narrow, usb2;
};
constexpr LineTimes kLineTimes[3][4] = {
    {{2940, 1440, 14400}, {2100, 1050, 10260}, {870, 510, 4200}, {420, 420, 2400}},
    {{1920, 960, 9600}, {1380, 690, 6840}, {540, 360, 2700}, {270, 270, 1200}},
    {{1440, 720, 7200}, {1050, 526, 5400}, {450, 270, 1960}, {210, 210, 840}},
};

std::uint16_t u16(std::uint32_t v) { return static_cast<std::uint16_t>(v); }

}  // namespace

template <bool C>
std::uint32_t CDranixV2<C>::modeWidth(std::uint32_t resolution)
{
    // Each width divides evenly by its mode's unit in WriteWindowRegs: 5440 / 10 = 544, 4080 / 10
    // = 408, 2736 / 6 = 456, 1824 / 4 = 456.
    static constexpr std::uint32_t kWidths[4] = {5440, 4080, 2736, 1824};
    return kWidths[resolution <= 3 ? resolution : 0];
}

template <bool C>
std::uint32_t CDranixV2<C>::modeHeight(std::uint32_t resolution)
{
    static constexpr std::uint32_t kHeights[4] = {3648, 2160, 1824, 1216};
    return kHeights[resolution <= 3 ? resolution : 0];
}

template <bool C>
HRESULT CDranixV2<C>::StartSensor()
{
    HRESULT hr = WriteTable(VorkelDTables::init());
    if (FAILED(hr))
        return hr;
    WriteReg(kRegDepth, wide() ? 1 : 0);
    for (const std::uint16_t v : {0x0200, 0x0800, 0x1A00})
        WriteReg(kPort, v);
    ApplyResolutionMode();
    hr = WriteTable(VorkelDTables::startTail());
    if (FAILED(hr))
        return hr;
    // Only free running is armed here. With a trigger mode set, the start leaves the arming to a
    // later trigger.
    if (triggerMode.load() == 0)
        RearmTrigger(kContinuous);
    return WriteReg(kRegFan, fanLevel());
}

template <bool C>
HRESULT CDranixV2<C>::StopSensor()
{
    WriteReg(kRegFan, 0);
    return RearmTrigger(0);
}

template <bool C>
void CDranixV2<C>::ApplyResolutionMode()
{
    const std::uint32_t m = mode();
    if (m >= 1 && m <= 3) {
        WriteTable(VorkelDTables::mode(m));  // a failing entry ends the table only
        WriteWindowRegs(modeWidth(m), modeHeight(m), 0, 0);
        return;
    }
    // Resolution 0 and unknown indexes: three of these registers depend on the depth, so the list
    // is built on the spot. A port word holds the register above its value: 0x0503 writes 3 to
    // register 5.
    const bool w = wide();
    const RegPair list[6] = {{kPort, 0x0300},
                             {kPort, 0x0400},
                             {kPort, u16(w ? 0x0503 : 0x0501)},
                             {kPort, u16(w ? 0x0610 : 0x0620)},
                             {kPort, u16(w ? 0x0700 : 0x0750)},
                             {0x2000, 0}};
    WriteTable(list);
    WriteWindowRegs(modeWidth(0), modeHeight(0), 0, 0);
}

template <bool C>
void CDranixV2<C>::WriteWindowRegs(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y)
{
    // Width units and the sensor's column and row offsets of each mode.
    const std::uint32_t m = mode() <= 3 ? mode() : 0;
    // In 8-bit full resolution the row offset goes to the sensor port and the board's own offset
    // stays at 40. For example y = 300 (0x12C) is sent as 0x6F2C and 0x7001.
    if (m == 0 && !wide()) {
        const std::uint32_t margin = (vorkel_d::kFullHeight - h) / 2;
        const RegPair list[8] = {
            {kPort, u16(0x6F00 | (y & 0xFF))},
            {kPort, u16(0x7000 | ((y >> 8) & 0xF))},
            {kPort, u16(0x7100 | (margin & 0xFF))},
            {kPort, u16(0x7200 | ((margin >> 8) & 7))},
            {0xA200, u16(w / 10)},
            {0xA400, u16(h)},
            {0xA600, u16((x + 110) / 10)},
            {0xA800, 40},
        };
        WriteTable(list);
    } else {
        // Here the row offset goes to the board instead, as y + kY. The column offset comes to 11
        // units in each mode, so x = 96 in mode 2 gives (96 + 66) / 6 = 27.
        static constexpr std::uint32_t kUnit[4] = {10, 10, 6, 4}, kX[4] = {110, 110, 66, 44}, kY[4] = {40, 16, 14, 14};
        WriteReg(0xA200, u16(w / kUnit[m]));
        WriteReg(0xA400, u16(h));
        WriteReg(0xA600, u16((x + kX[m]) / kUnit[m]));
        WriteReg(0xA800, u16(y + kY[m]));
    }
    // Stored before the speed is reapplied, so that an exposure computed from then on sees the new
    // height. Binned modes leave the last full-resolution height in place.
    if (m == 0)
        frameHeight = u16(h);
    if (control)
        control->reapplySpeed(*this);
}

template <bool C>
void CDranixV2<C>::WriteWindow(const CamRect& window)
{
    const std::uint32_t m = mode();
    const WindowArgs a = windowArgs(window, static_cast<std::int32_t>(modeWidth(m)),
                                    static_cast<std::int32_t>(modeHeight(m)));
    WriteWindowRegs(a.width, a.height, a.x, a.y);
}

template <bool C>
CamRect* CDranixV2<C>::AdjustRoi(CamRect* out, const CamRect* in)
{
    const std::uint32_t m = mode() <= 3 ? mode() : 0;
    // A multiple of the width unit, so aligned values lose nothing in the register divisions: 80 /
    // 10 = 8, 48 / 6 = 8, 48 / 4 = 12.
    const std::int32_t step = m <= 1 ? 80 : 48;
    const RoiRule rule = m == 0 ? RoiRule{step, 4, 240, 1800, true} : RoiRule{step, 4, 0, 0, false};
    *out = alignRoi(in ? *in : CamRect{}, rule, static_cast<std::int32_t>(modeWidth(m)),
                    static_cast<std::int32_t>(modeHeight(m)));
    return out;
}

template <bool C>
HRESULT CDranixV2<C>::SetExpoTime(std::uint32_t microseconds)
{
    const std::uint32_t m = mode();
    // In wide full resolution a smaller window does not shorten the frame, so frameHeight is left
    // out of the calculation.
    const std::uint32_t frameLength = m == 0 && wide() ? kWideFullFrameLength
                                                       : vorkel_d::frameLengthOf(m, frameHeight.load());
    const vorkel_d::FrameTiming f = vorkel_d::frameTiming(microseconds, kClocksPerUs, lineTime.load(), frameLength,
                                                          m == 3 ? 8 : 4);
    return WriteExposureLines(f.shutter, f.frameLength);
}

template <bool C>
HRESULT CDranixV2<C>::SetSpeed(std::uint16_t level)
{
    const std::uint32_t m = mode() <= 3 ? mode() : 0;
    // Level 1 in mode 2 hands over 540, 360 and 2700; a level above 2 takes the values of level 0.
    const LineTimes& t = kLineTimes[level <= 2 ? level : 0][m];
    return WriteLineTime(SpeedLineTime(level, t.usb3Wide, t.usb3Narrow, t.usb2));
}

template <bool C>
HRESULT CDranixV2<C>::SetBitDepth()
{
    // The readout follows the pixel format in force: the whole start runs again, paused.
    bLegacyInit(0);
    // The result is not checked, so the closing bLegacyInit(3) is reached even after a failed
    // start. Gain and exposure are sent again because the init table has been written anew.
    StartSensor();
    if (control) {
        control->resendGain(*this);
        control->resendExposure(*this);
    }
    FifoFlush();
    return bLegacyInit(3);
}

template class CDranixV2<false>;
template class CDranixV2<true>;

}  // namespace halvec
