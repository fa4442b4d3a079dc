/*
 * Drives the camera with controller registers through WriteReg and sensor registers through
 * WriteSensorReg or whole tables. RunAfterReady reads the controller version that later selects
 * the clock, StartSensor loads and wakes the sensor, and FirstPush opens the frame count and
 * starts the stream. Window, speed and exposure form a chain: WriteWindowRegs stores the size,
 * SetSpeed derives the frame's transfer counts and the line time, and SetExpoTime converts
 * microseconds to lines with that line time. A change early in the chain leaves the later values
 * stale until they are sent again.
 */
#include "models/c_dranix_ec.h"

#include <algorithm>
#include <cmath>

#include "models/board_bodies.h"
#include "models/c_dranix_ec_tables.h"
#include "models/model_control.h"
#include "models/roi_rule.h"
#include "transport/model_info.h"
#include "transport/transport_clock.h"

namespace halvec {
namespace {

constexpr std::uint16_t kRegDepth = 0x0200, kRegCount = 0x0A00, kRegFan = 0x0C00, kRegMode = 0x2000;
constexpr std::uint16_t kRegLineTime = 0x8000, kRegAfterLineTime = 0x1D00, kRegStart = 0xEE00;
constexpr std::uint16_t kSensorStandby = 0x3000, kSensorHold = 0x3001;
constexpr std::uint16_t kContinuous = 0xFFFF;
constexpr std::uint32_t kFullWidth = 3840, kFullHeight = 2160;
// Lowest value the shutter register is given. When an exposure would need less, SetExpoTime
// lengthens the frame instead.
constexpr std::uint32_t kShutterMargin = 6;
constexpr std::uint16_t kAfterLineTimeValue = 3000;
constexpr std::uint32_t kPowerPauseMs = 100, kResetPauseMs = 10, kWakePauseMs = 20, kTriggerPauseMs = 20;
constexpr std::uint32_t kFirstTriggerPauseMs = 5;
constexpr std::uint32_t kTriggerModeFirstExposureUs = 100;

// USB3 line times by level: newer controller full resolution wide / 8-bit, binned; then the
// older controller's. USB2: full resolution and binned, doubled in wide readout.
constexpr std::uint32_t kUsb3[3][6] = {{1368, 676, 468, 1432, 716, 468},
                                       {888, 444, 312, 952, 476, 312},
                                       {652, 326, 234, 716, 358, 234}};
constexpr std::uint32_t kUsb2[3][2] = {{15040, 3520}, {10120, 2352}, {6800, 1760}};
constexpr std::uint32_t kOtherLevels = 500;

std::uint16_t low8(std::uint32_t v) { return static_cast<std::uint16_t>(v & 0xFF); }

}  // namespace

CDranixEC::CDranixEC(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store, const char16_t* deviceId)
    : CSonyCmos(curRes, modelInfo, store, deviceId)
{
}

// The close has to run in this body: once it ends, virtual calls no longer reach this class's
// overrides.
CDranixEC::~CDranixEC() { CloseBeforeDestruction(); }

// Without a control object the readout counts as 8-bit.
bool CDranixEC::wide() const { return control && control->usesPipeline16(); }

HRESULT CDranixEC::RunAfterReady(const ReadyRule& rule)
{
    if (rule.after != AfterReady::IspVersionAndFpga)
        return CSonyCmos::RunAfterReady(rule);
    std::uint8_t version = 0;
    // This version is optional: a failed request leaves DeviceIspVersion as it was and does not
    // affect the result.
    if (SUCCEEDED(VenReq(VenReqHeader{kVenReqIn, 0x10, 0, 0}, &version, 1, nullptr, true)))
        DeviceIspVersion = version;
    std::uint16_t word = 0;
    // Only this read decides the result. If it fails, fpgaWord keeps its previous value; the
    // initial 0xFFFF is above kNewClockFpga, so newClock() is then true.
    const HRESULT hr = ReadReg(0xFEFF, &word);
    if (SUCCEEDED(hr))
        fpgaWord = word;
    return hr;
}

std::uint32_t CDranixEC::lineTimeOf(std::uint16_t level, std::uint32_t resolution, bool wide, bool usb3, bool newClock)
{
    const bool binned = resolution == 1;
    if (usb3) {
        if (level > 2)
            return kOtherLevels;
        // The older clock uses the last three columns. For example, level 0 at full resolution in
        // 8-bit gives 676 with the new clock and 716 with the old one. Binned USB3 readout has one
        // value for both depths.
        const std::uint32_t* row = kUsb3[level] + (newClock ? 0 : 3);
        return binned ? row[2] : row[wide ? 0 : 1];
    }
    const std::uint32_t base = level > 2 ? kOtherLevels : kUsb2[level][binned ? 1 : 0];
    return wide ? 2 * base : base;
}

HRESULT CDranixEC::StartSensor()
{
    transport_clock::sleep(kPowerPauseMs);
    HRESULT hr = WriteReg(kRegMode, 0);
    if (FAILED(hr))
        return hr;
    transport_clock::sleep(kResetPauseMs);
    hr = WriteSensorTable(DranixECTables::pre(mode()));
    if (SUCCEEDED(hr))
        hr = WriteSensorTable(DranixECTables::sensorInit());
    if (FAILED(hr))
        return hr;
    // From here on results are dropped, so S_OK means only that the reset and the two set-up
    // tables went through. Depth, mode and window are written while the sensor is still in
    // standby; it is woken last and given time to settle.
    WriteReg(kRegDepth, wide() ? 1 : 0);
    ApplyResolutionMode();
    WriteSensorReg(kSensorStandby, 0);
    transport_clock::sleep(kWakePauseMs);
    return S_OK;
}

// Returns 1 on success or the failed HRESULT. The start register is written only after the frame
// count, or in trigger mode the flush, has succeeded.
int CDranixEC::FirstPush()
{
    HRESULT hr;
    if (triggerMode.load() != 0) {
        // In trigger mode the count goes 0, 1, 0 at a short exposure, so the wait stays brief even
        // if the user's exposure is long. The real exposure and gain are sent afterwards, and the
        // flush comes last, before the stream starts.
        SetExpoTime(kTriggerModeFirstExposureUs);
        for (const std::uint16_t v : {0, 1, 0})
            WriteReg(kRegCount, v);
        if (control) {
            control->resendExposure(*this);
            control->resendGain(*this);
        }
        transport_clock::sleep(kFirstTriggerPauseMs);
        hr = DdrFlush();
    } else {
        hr = WriteReg(kRegCount, kContinuous);
    }
    if (FAILED(hr))
        return hr;
    WriteReg(kRegStart, 1);
    return 1;
}

HRESULT CDranixEC::StopSensor()
{
    const HRESULT hr = WriteSensorReg(kSensorStandby, 1);
    transport_clock::sleep(kWakePauseMs);
    return hr;
}

void CDranixEC::ApplyResolutionMode()
{
    const std::uint32_t m = mode();
    // Only resolutions 0 and 1 have tables; for others the registers and the stored window size
    // stay unchanged.
    if (m > 1)
        return;
    WriteSensorTable(DranixECTables::mode(m));  // a failing entry ends the table only
    WriteReg(kRegMode, static_cast<std::uint16_t>(m));
    WriteWindowRegs(m == 0 ? kFullWidth : kFullWidth / 2, m == 0 ? kFullHeight : kFullHeight / 2, 0, 0);
}

HRESULT CDranixEC::WriteWindowRegs(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y)
{
    // Stored before reapplySpeed below, because SetSpeed and SetExpoTime work from these members
    // and not from arguments.
    winWidth = w;
    winHeight = h;
    const auto u16 = [](std::uint32_t v) { return static_cast<std::uint16_t>(v); };
    if (mode() == 0) {
        // Each value is split into a low byte and five high bits. The size carries 48 extra: a
        // width of 3840 is sent as 3888 (0x0F30), so 0x30 and 0x0F.
        const RegPair list[8] = {
            {0x303C, low8(x)},      {0x303D, u16((x >> 8) & 0x1F)},
            {0x303E, low8(w + 48)}, {0x303F, u16(((w + 48) >> 8) & 0x1F)},
            {0x3044, low8(y)},      {0x3045, u16((y >> 8) & 0x1F)},
            {0x3046, low8(h + 48)}, {0x3047, u16(((h + 48) >> 8) & 0x1F)},
        };
        WriteSensorTable(list);
        WriteReg(0xA200, u16(w >> 2));
        WriteReg(0xA400, u16(h));
        WriteReg(0xA600, 9);
        WriteReg(0xA800, 14);
    } else if (mode() == 1) {
        // When binned, the sensor window is left alone and the controller does the cropping, so
        // the origin goes into 0xA600 and 0xA800, which hold constants at full resolution.
        WriteReg(0xA200, u16(w >> 2));
        WriteReg(0xA400, u16(h));
        WriteReg(0xA600, u16((x + 4) >> 2));
        WriteReg(0xA800, u16(y + 6));
    }
    if (!control)
        return S_OK;
    control->reapplySpeed(*this);
    return S_OK;
}

// At full resolution a window with x 100 and width 1000 becomes x 3840 - 1100 = 2740; binned
// windows keep their x. CDranixECV4 uses this function too.
WindowArgs CDranixEC::sensorWindow(const CamRect& window, std::uint32_t resolution)
{
    const bool full = resolution == 0;
    WindowArgs a = windowArgs(window, full ? kFullWidth : kFullWidth / 2, full ? kFullHeight : kFullHeight / 2);
    // The sensor counts its full-resolution columns from the right edge.
    if (full)
        a.x = static_cast<std::uint16_t>(kFullWidth - (a.x + a.width));
    return a;
}

void CDranixEC::WriteWindow(const CamRect& window)
{
    const WindowArgs a = sensorWindow(window, mode());
    WriteWindowRegs(a.width, a.height, a.x, a.y);
}

CamRect* CDranixEC::AdjustRoi(CamRect* out, const CamRect* in)
{
    const bool full = mode() == 0;
    const RoiRule rule = full ? RoiRule{24, 4, 312, 372, true} : RoiRule{24, 4, 0, 0, false};
    *out = alignRoi(in ? *in : CamRect{}, rule, full ? kFullWidth : kFullWidth / 2,
                    full ? kFullHeight : kFullHeight / 2);
    return out;
}

HRESULT CDranixEC::SetExpoTime(std::uint32_t microseconds)
{
    // Sensor clocks per microsecond. With the new clock and a line time of 676, 10000 us is 320000
    // / 676 = 473.4, rounded to 473 lines. A line time of zero gives the minimum of one line
    // instead of a division by zero.
    const double k = newClock() ? 32.0 : 34.783;
    const std::uint32_t lt = lineTime.load();
    const double exact = lt ? std::trunc(double(microseconds) * k / lt + 0.5) : 0.0;
    std::uint64_t lines = exact >= 4294967296.0 ? 0 : static_cast<std::uint64_t>(exact);
    lines = std::max<std::uint64_t>(lines, 1);
    // The shortest frame: 90 lines more than the window at full resolution, and 2250 when binned
    // whatever the window height.
    std::uint64_t F = mode() == 1 ? 2250 : std::uint64_t(winHeight.load()) + 90;
    std::uint64_t S;
    // The shutter register counts from the frame's start to the start of exposure, so it is the
    // frame minus the lines: 473 lines in a 2250-line frame give 1777. An exposure of 4734 lines
    // no longer fits, so the frame grows to 4740 and the shutter stays at 6.
    if (lines + kShutterMargin < F) {
        S = F - lines;
    } else {
        S = kShutterMargin;
        F = std::min<std::uint64_t>(lines + kShutterMargin, 0xFFFFFFFFull);
    }
    // The hold makes the three shutter parts take effect together. The frame length belongs to the
    // controller and follows as two 16-bit halves.
    const RegPair list[5] = {{kSensorHold, 1},
                             {0x3050, low8(S)},
                             {0x3051, low8(S >> 8)},
                             {0x3052, static_cast<std::uint16_t>((S >> 16) & 0x0F)},
                             {kSensorHold, 0}};
    WriteSensorTable(list);
    WriteReg(0x4000, static_cast<std::uint16_t>(F >> 16));
    return WriteReg(0x5000, static_cast<std::uint16_t>(F & 0xFFFF));
}

// Zero is refused because it has no logarithm. 100 percent gives code 0, and 200 percent gives
// 20.07, cut to 20, which is 6 dB.
HRESULT CDranixEC::SetExpoGain(std::uint16_t percent)
{
    if (percent == 0)
        return E_INVALIDARG;
    // Steps of 0.3 dB.
    const auto code = static_cast<std::uint32_t>(std::trunc(std::log10(percent * 0.01) * (200.0 / 3.0)));
    const RegPair list[4] = {{kSensorHold, 1},
                             {0x3084, low8(code)},
                             {0x3085, static_cast<std::uint16_t>((code >> 8) & 7)},
                             {kSensorHold, 0}};
    return WriteSensorTable(list);
}

HRESULT CDranixEC::SetSpeed(std::uint16_t level)
{
    const std::uint32_t A = winWidth.load() * winHeight.load();
    const bool w = wide();
    // The frame is counted in units of 512 pixels in 8-bit and 256 in wide readout, with the rest
    // in smaller steps. 3840 x 2160 in 8-bit is 8294400 + 64 pixels: N = 16200 and R = 64 / 8 = 8.
    const std::uint32_t unit = w ? 256 : 512, padding = w ? 32 : 64, step = w ? 4 : 8;
    const std::uint32_t N = (A + padding) / unit, R = ((A + padding) % unit) / step;
    WriteReg(0x5A00, static_cast<std::uint16_t>(R));
    WriteReg(0x5C00, static_cast<std::uint16_t>(N & 0xFFFF));
    WriteReg(0x5E00, static_cast<std::uint16_t>(N >> 16));
    const std::uint32_t lt = lineTimeOf(level, mode(), w, HasFlag(MF_USB30), newClock());
    // SetExpoTime reads this, so an exposure sent earlier was computed with the old line time.
    lineTime = lt;
    WriteReg(kRegLineTime, static_cast<std::uint16_t>(lt));
    return WriteReg(kRegAfterLineTime, kAfterLineTimeValue);
}

HRESULT CDranixEC::SetBitDepth()
{
    // The depth goes first; the speed follows because both the line time and the transfer counts
    // depend on it.
    WriteReg(kRegDepth, wide() ? 1 : 0);
    if (control)
        control->reapplySpeed(*this);
    return S_OK;
}

HRESULT CDranixEC::ApplyTrigger()
{
    // In trigger mode the count stays at zero until Trigger is called with a number of frames. The
    // result is that of the count write; the flush's result is dropped.
    const HRESULT hr = Trigger(triggerMode.load() != 0 ? 0 : kContinuous);
    transport_clock::sleep(kTriggerPauseMs);
    DdrFlush();
    return hr;
}

HRESULT CDranixEC::Trigger(std::uint16_t frames)
{
    // The count passes through zero before each new value; if that write fails, the new count is
    // not sent.
    const HRESULT hr = WriteReg(kRegCount, 0);
    if (FAILED(hr))
        return hr;
    return WriteReg(kRegCount, frames);
}

HRESULT CDranixEC::SetFan(std::uint16_t level) { return WriteReg(kRegFan, level); }

HRESULT CDranixEC::SetCG(std::uint8_t cg) { return WriteSensorReg(0x3034, cg ? 1 : 0); }

HRESULT CDranixEC::SetBlackLevel(std::uint16_t level)
{
    // The level is scaled to the readout depth: 31 becomes 248 in 8-bit and 15 in wide readout.
    // The registers take ten bits, so 127 (1016) is the largest 8-bit level that fits.
    const std::uint32_t v = wide() ? level >> 1 : std::uint32_t(level) << 3;
    WriteSensorReg(0x30DC, low8(v));
    return WriteSensorReg(0x30DD, static_cast<std::uint16_t>((v >> 8) & 3));
}

HRESULT CDranixEC::GetTemperature(std::int16_t* tenthsCelsius) { return readTemperatureRequest(*this, tenthsCelsius); }

HRESULT CDranixEC::DdrRealtime(std::uint8_t on) { return WriteReg(0xB600, on); }

HRESULT CDranixEC::GetFpgaWord(std::uint16_t* word)
{
    if (word)
        *word = fpgaWord.load();
    return S_OK;
}

}  // namespace halvec
