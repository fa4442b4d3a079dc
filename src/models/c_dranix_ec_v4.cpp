/*
 * Runs the same sensor behind a different controller, sending most settings as lists of triples in
 * which sensor and controller writes share one request. StartSensor does the whole start,
 * including the frame count and the start register, so FirstPush has nothing left to do. Exposure
 * and gain depend on the conversion-gain level, which cgLevel reads from control each time.
 * WriteWindowRegs stores the frame size, SetSpeed derives the frame memory layout and line time
 * from it, and SetExpoTime uses that line time, so they have to run in this order.
 */
#include "models/c_dranix_ec_v4.h"

#include <algorithm>
#include <cmath>

#include "models/board_bodies.h"
#include "models/c_dranix_ec.h"
#include "models/c_dranix_ec_v4_tables.h"
#include "models/model_control.h"
#include "models/roi_rule.h"
#include "transport/model_info.h"
#include "transport/transport_clock.h"

namespace halvec {
namespace {

constexpr std::uint16_t kSensorStandby = 0x3000, kSensorHold = 0x3001;
constexpr std::uint16_t kRegCgMode = 0x0C00;
constexpr std::uint16_t kContinuous = 0xFFFF;
constexpr std::uint32_t kFullWidth = 3840, kFullHeight = 2160;
constexpr double kClocksPerUs = 74.25;
constexpr std::uint32_t kShutterMargin = 6;
// The high conversion gain reads a longer frame and keeps a longer shutter at its end.
constexpr std::uint32_t kFrameLength = 2280, kFrameLengthHighCg = 4500;
// Shutter value at high conversion gain once the exposure no longer fits the fixed frame; the
// other levels use kShutterMargin.
constexpr std::uint32_t kFallbackShutterHighCg = 16;
constexpr std::uint32_t kHighCgGainCode = 13;
constexpr double kMidCgGainFactor = 1.67;
constexpr std::uint8_t kHighCg = 2;
constexpr std::uint32_t kWakePauseMs = 10;

// USB3 line times by level: full resolution wide / 8-bit, binned; USB2: full, binned (doubled
// in wide readout).
constexpr std::uint32_t kUsb3[3][3] = {{1800, 900, 800}, {1400, 700, 600}, {1000, 510, 350}};
constexpr std::uint32_t kUsb2[3][2] = {{11000, 3706}, {8200, 2470}, {7300, 2174}};
constexpr std::uint32_t kOtherLevels = 500;

// Pairs an address with its target; the value is cut to 16 bits, so wider values have to be split
// by the caller.
constexpr HwBulkTriple sensor(std::uint16_t address, std::uint32_t value)
{
    return HwBulkTriple{kTripleSensorEC, address, static_cast<std::uint16_t>(value)};
}
constexpr HwBulkTriple board(std::uint16_t address, std::uint32_t value)
{
    return HwBulkTriple{kTripleController, address, static_cast<std::uint16_t>(value)};
}

}  // namespace

CDranixECV4::CDranixECV4(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store, const char16_t* deviceId)
    : Board(curRes, modelInfo, store, deviceId)
{
    // These members belong to the base class, so they are assigned here and not in the initialiser
    // list. They give SetExpoTime a usable line time before the first SetSpeed.
    lineTime = kInitialLineTime;
    winWidth = kFullWidth;
    winHeight = kFullHeight;
}

std::uint8_t CDranixECV4::cgLevel() const { return control ? control->conversionGain() : 0; }

HRESULT CDranixECV4::StartSensor()
{
    // Counting is stopped and the sensor put in standby before anything is reconfigured. Of the
    // set-up writes only a failed depth write ends the start early.
    WriteReg(kRegCount, 0);
    WriteSensorReg(kSensorStandby, 1);
    HRESULT hr = WriteReg(kRegDepth, wide() ? 1 : 0);
    if (FAILED(hr))
        return hr;
    WriteSensorReg(0x3014, 4);
    WriteSensorReg(0x3015, 3);
    ApplyResolutionMode();
    WriteSensorReg(kSensorStandby, 0);
    transport_clock::sleep(kWakePauseMs);
    // The count is opened only after the sensor has woken. In trigger mode it stays at zero until
    // Trigger sets it.
    if (triggerMode.load() == 0)
        WriteReg(kRegCount, kContinuous);
    return WriteReg(kRegStart, 1);
}

HRESULT CDranixECV4::StopSensor()
{
    WriteReg(kRegCount, 0);
    return WriteSensorReg(kSensorStandby, 1);
}

HRESULT CDranixECV4::ApplyResolutionMode()
{
    const bool full = mode() == 0;
    // The mode table rewrites registers that the conversion-gain lists also set, such as 0x3930
    // and 0x4940, so the high-gain values are lost here until SetCG sends them again.
    WriteBulk(DranixECV4Tables::mode(mode()));
    WriteWindowRegs(full ? kFullWidth : kFullWidth / 2, full ? kFullHeight : kFullHeight / 2, 0, 0);
    // One request of its own, longer than the lists that share requests: the board takes it whole.
    return WriteBulk(DranixECV4Tables::tuning());
}

HRESULT CDranixECV4::WriteWindowRegs(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y)
{
    // Has to precede reapplySpeed, since SetSpeed sizes the frame memory from these members.
    winWidth = w;
    winHeight = h;
    const bool full = mode() == 0;
    const auto low8 = [](std::uint32_t v) { return v & 0xFF; };
    // The sensor window is written in both resolutions, unlike on the first board. The
    // controller's origin is fixed at full resolution and follows the window when binned: x 400
    // gives 404 >> 2 = 101.
    const HwBulkTriple list[12] = {
        sensor(0x303C, low8(x)),
        sensor(0x303D, (x >> 8) & 0x1F),
        sensor(0x303E, low8(w + 48)),
        sensor(0x303F, ((w + 48) >> 8) & 0x1F),
        sensor(0x3044, low8(y)),
        sensor(0x3045, (y >> 8) & 0x1F),
        sensor(0x3046, low8(h + 48)),
        sensor(0x3047, ((h + 48) >> 8) & 0x1F),
        board(0x0800, w >> 2),
        board(0x0900, h),
        board(0x0A00, full ? 11 : (x + 4) >> 2),
        board(0x0B00, full ? 30 : y + 8),
    };
    WriteBulk(list);
    if (control)
        control->reapplySpeed(*this);
    return S_OK;
}

void CDranixECV4::WriteWindow(const CamRect& window)
{
    const WindowArgs a = CDranixEC::sensorWindow(window, mode());
    WriteWindowRegs(a.width, a.height, a.x, a.y);
}

CamRect* CDranixECV4::AdjustRoi(CamRect* out, const CamRect* in)
{
    const bool full = mode() == 0;
    const RoiRule rule = full ? RoiRule{16, 4, 256, 372, true} : RoiRule{4, 4, 0, 0, false};
    *out = alignRoi(in ? *in : CamRect{}, rule, full ? kFullWidth : kFullWidth / 2,
                    full ? kFullHeight : kFullHeight / 2);
    return out;
}

CDranixECV4::Frame CDranixECV4::frameOf(std::uint32_t microseconds, std::uint32_t lt, std::uint8_t cg)
{
    // At a line time of 900, 10000 us is 742500 / 900 = 825 lines. A zero line time yields one
    // line.
    const double exact = lt ? std::trunc(double(microseconds) * kClocksPerUs / lt + 0.5) : 0.0;
    std::uint64_t lines = exact >= 4294967296.0 ? 0 : static_cast<std::uint64_t>(exact);
    lines = std::max<std::uint64_t>(lines, 1);
    const bool high = cg == kHighCg;
    // The frame does not depend on the window height. 825 lines give a shutter of 2280 - 825 =
    // 1455, or 4500 - 825 = 3675 at high gain.
    const std::uint64_t F = high ? kFrameLengthHighCg : kFrameLength;
    if (lines + kShutterMargin < F)
        return {static_cast<std::uint32_t>(F), static_cast<std::uint32_t>(F - lines)};
    // The switch is seamless below high gain: 2273 lines still fit with a shutter of 7, and 2274
    // lines give a frame of 2280 with a shutter of 6. From there the frame grows line by line.
    return {static_cast<std::uint32_t>(std::min<std::uint64_t>(lines + kShutterMargin, 0xFFFFFFFFull)),
            high ? kFallbackShutterHighCg : kShutterMargin};
}

HRESULT CDranixECV4::SetExpoTime(std::uint32_t microseconds)
{
    const Frame f = frameOf(microseconds, lineTime.load(), cgLevel());
    const std::uint32_t S = f.shutter;
    // The frame length goes to the controller in two halves; the hold covers only the sensor's
    // shutter registers. Both travel in one request.
    const HwBulkTriple list[7] = {board(kRegFrameHigh, f.frameLength >> 16),
                                  board(kRegFrameLow, f.frameLength & 0xFFFF),
                                  sensor(kSensorHold, 1),
                                  sensor(0x3050, S & 0xFF),
                                  sensor(0x3051, (S >> 8) & 0xFF),
                                  sensor(0x3052, (S >> 16) & 0x0F),
                                  sensor(kSensorHold, 0)};
    return WriteBulk(list);
}

std::uint32_t CDranixECV4::gainCodeOf(std::uint16_t percent, std::uint8_t cg)
{
    // At this level the gain in percent has no effect on the code.
    if (cg == kHighCg)
        return kHighCgGainCode;
    // Level 1 scales the gain first: 150 percent becomes 250 and gives code 26, whereas level 0
    // gives 11 for the same request.
    const auto g = static_cast<std::uint16_t>(cg == 1 ? std::trunc(percent * kMidCgGainFactor) : percent);
    // Steps of 0.3 dB; the ratio in double precision, so gains between whole multiples count.
    const double code = std::trunc(std::log10(g / 100.0) * 20.0 * 10.0 / 3.0);
    // Gains below 100 percent have a negative logarithm and end at code 0.
    return code > 0 ? static_cast<std::uint32_t>(code) : 0;
}

HRESULT CDranixECV4::SetExpoGain(std::uint16_t percent)
{
    if (percent == 0)
        return E_INVALIDARG;
    const std::uint32_t code = gainCodeOf(percent, cgLevel());
    const HwBulkTriple list[4] = {sensor(kSensorHold, 1), sensor(0x306C, code & 0xFF), sensor(0x306D, (code >> 8) & 7),
                                  sensor(kSensorHold, 0)};
    return WriteBulk(list);
}

std::uint32_t CDranixECV4::lineTimeOf(std::uint16_t level, std::uint32_t resolution, bool w, bool usb3)
{
    // Any resolution other than 0 counts as binned, matching the choice in DranixECV4Tables::mode.
    const bool binned = resolution != 0;
    if (usb3) {
        if (level > 2)
            return kOtherLevels;
        return binned ? kUsb3[level][2] : kUsb3[level][w ? 0 : 1];
    }
    const std::uint32_t base = level > 2 ? kOtherLevels : kUsb2[level][binned ? 1 : 0];
    return w ? 2 * base : base;
}

HRESULT CDranixECV4::SetSpeed(std::uint16_t level)
{
    // Computed anew on each speed change, because both the window and the readout depth alter the
    // frame's size in memory.
    ddrFrames = writeV4FrameMemoryGeometry(*this, winWidth.load(), winHeight.load(), wide());
    const std::uint32_t lt = lineTimeOf(level, mode(), wide(), usb3());
    lineTime = lt;
    // The hold stays on across three requests, so the sensor's new line time takes effect only
    // after the controller has received the same value. The largest, 22000 for wide USB2 at level
    // 0, still fits the two bytes.
    const HwBulkTriple hold[3] = {sensor(kSensorHold, 1), sensor(0x302C, lt & 0xFF), sensor(0x302D, lt >> 8)};
    WriteBulk(hold);
    WriteReg(kRegLineTime, static_cast<std::uint16_t>(lt));
    const HwBulkTriple release[1] = {sensor(kSensorHold, 0)};
    return WriteBulk(release);
}

HRESULT CDranixECV4::SetBitDepth()
{
    // The speed is reapplied even if this write fails, but the failure is what the caller gets
    // back.
    const HRESULT hr = WriteReg(kRegDepth, wide() ? 1 : 0);
    if (control)
        control->reapplySpeed(*this);
    return hr;
}

HRESULT CDranixECV4::Trigger(std::uint16_t frames) { return writeCountThroughZero(*this, kRegCount, frames); }

HRESULT CDranixECV4::SetFan(std::uint16_t level)
{
    // Only zero and non-zero are told apart; the level itself is not sent.
    if (level != 0)
        return WriteReg(0x4900, 0);
    tecState = 0;
    WriteReg(0x4200, 0);
    return WriteReg(0x4A00, 0);
}

HRESULT CDranixECV4::SetCG(std::uint8_t cg)
{
    const std::uint8_t level = cg & 0xFF;
    if (level > kHighCg)
        return E_INVALIDARG;
    // The frame length comes from cgLevel(), not from the argument, so control must already hold
    // the new level for this exposure to match it.
    if (control)
        control->resendExposure(*this);
    if (level == kHighCg) {
        // The list also writes 0x3081, with 0, so the final value has to follow it. It clears
        // 0x30DC and 0x30DD as well, the black level registers, so SetBlackLevel has to run again
        // afterwards.
        WriteBulk(DranixECV4Tables::cgHigh());
        WriteReg(kRegCgMode, 2);
        const HwBulkTriple analog[1] = {sensor(0x3081, 3)};
        return WriteBulk(analog);
    }
    WriteBulk(DranixECV4Tables::cgLow());
    WriteReg(kRegCgMode, 0);
    // Levels 0 and 1 share the list and differ only in these two registers: 0x3081 ends at 2 for
    // level 0 and at 0 for level 1.
    const HwBulkTriple list[2] = {sensor(0x3030, level), sensor(0x3081, level == 0 ? 2 : 0)};
    return WriteBulk(list);
}

HRESULT CDranixECV4::SetBlackLevel(std::uint16_t level)
{
    // A level of 100 becomes 400 in 8-bit and 25 in wide readout; ten bits are written.
    const std::uint32_t v = wide() ? level >> 2 : std::uint32_t(level) << 2;
    WriteSensorReg(0x30DC, static_cast<std::uint16_t>(v & 0xFF));
    return WriteSensorReg(0x30DD, static_cast<std::uint16_t>((v >> 8) & 3));
}

HRESULT CDranixECV4::GetTemperature(std::int16_t* tenthsCelsius)
{
    // The sensor's temperature through the temperature request, as on the first board.
    return readTemperatureRequest(*this, tenthsCelsius);
}

}  // namespace halvec
