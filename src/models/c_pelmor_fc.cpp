/*
 * Runs the sensor behind the board's paged port: start, readout mode, window, exposure, gain and
 * trigger. InitSensor writes the setup table and the depth, then ApplyResolutionMode loads the
 * mode table and opens the full window. Window size and line time are shared state:
 * WriteWindowRegs stores the first, SetSpeed the second, and SetExpoTime turns microseconds into
 * lines from both. A change of window, speed or low noise therefore makes an earlier exposure
 * calculation out of date.
 */
#include "models/c_pelmor_fc.h"

#include <algorithm>
#include <cmath>

#include "models/c_pelmor_fc_tables.h"
#include "models/model_control.h"
#include "models/roi_rule.h"
#include "transport/transport_clock.h"

namespace halvec {
namespace {

// The ports are pages 0, 4 and 5 of the sensor. A word written to one carries the register number
// in its high byte and the value in its low byte.
constexpr std::uint16_t kPort = 0x1000;
constexpr std::uint16_t kPort4 = 0x1004;
constexpr std::uint16_t kPort5 = 0x1005;
constexpr std::uint16_t kRegLowNoise = 0xDF00;

// The mask keeps a wider value from spilling into the register number: portValue(0x22, 0x105) is
// 0x2205.
constexpr std::uint16_t portValue(std::uint8_t reg, std::uint32_t value)
{
    return static_cast<std::uint16_t>(reg << 8 | (value & 0xFF));
}

constexpr CPelmorFC::ModeSize kModes[3] = {{6064, 4040}, {3024, 2012}, {2016, 1342}};

// Line times by speed level, per resolution wide and 8-bit.
constexpr std::uint32_t kUsb3[3][6] = {
    {4400, 2200, 3000, 1500, 1600, 800},
    {3300, 1650, 2400, 1200, 1200, 600},
    {1900, 950, 1800, 900, 800, 450},
};
// The column is twice the resolution, plus one for 8-bit: level 1 at resolution 2 in 8-bit reads
// column 5, which is 2972 here and 600 over USB3.
constexpr std::uint32_t kUsb2[3][6] = {
    {28320, 14160, 14160, 7080, 8880, 4440},
    {18960, 9480, 9480, 4740, 5944, 2972},
    {14160, 7080, 7080, 3540, 4440, 2220},
};

constexpr RegPair kSetup[] = {
    {kPort, 0x5C00}, {kPort, 0x5D00}, {kPort, 0xE980}, {kPort, 0xD960}, {kPort4, 0xE600},
    {kPort, 0xC500}, {kPort, 0xC600}, {kPort, 0x0004}, {kPort, 0xCA01}, {kPort, 0x0200},
    {kPort, 0x0301}, {kPort, 0x4302}, {kPort, 0xCE00},
};
static_assert(std::size(kSetup) == 13);
constexpr RegPair kTriggerPreamble[] = {{kPort, 0x0004}, {kPort, 0xC500}, {kPort, 0xC600}, {kPort, 0xCA01}};
// A kRegPause entry waits for that many milliseconds at its place in the sequence, so the order of
// the entries is also their timing.
constexpr RegPair kLongStart[] = {{kPort, 0x0200}, {0x0A00, 0},     {0x0A00, 1}, {kRegPause, 10},
                                  {0x0A00, 0},     {kPort, 0x0201}, {0xB600, 1}, {kRegPause, 1}};
constexpr RegPair kLongEnd[] = {{kRegPause, 10}, {0x0A00, 1},     {kRegPause, 5},  {kPort, 0xCA00}, {kRegPause, 1},
                                {kPort, 0xC503}, {kPort, 0xC601}, {kPort, 0x0006}, {0xB600, 1}};

// Sensor clocks per microsecond: 72, or 36 with low noise.
constexpr std::uint32_t kClockPerUs = 72;
constexpr std::uint32_t kClockPerUsLowNoise = 36;
// The exposure timer leaves out 300 ms of the frame.
constexpr std::int64_t kTimerOffsetUs = 300000;
constexpr std::uint32_t kFrameExtraRows = 56;
// Gain code from which the sensor switches to its high-gain step.
constexpr std::uint16_t kCodeHighGain = 3580;
constexpr std::uint32_t kLongExposureUs = 5000000;
constexpr std::uint32_t kExposureWithoutControlUs = 100;
constexpr std::uint32_t kModeSettleMs = 10;
constexpr std::uint32_t kTriggerArmPauseMs = 1;
constexpr std::uint32_t kLowNoisePauseMs = 100;
constexpr std::uint16_t kAfterLineTimeWide = 2000;
constexpr std::uint16_t kAfterLineTime8Bit = 400;

}  // namespace

CPelmorFC::CPelmorFC(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store, const char16_t* deviceId)
    : Board(curRes, modelInfo, store, deviceId)
{
    // Gives SetExpoTime a line time and a window height to work with before the first speed or
    // window write.
    lineTime = kInitialLineTime;
    winWidth = 6064;
    winHeight = 4040;
}

CPelmorFC::ModeSize CPelmorFC::modeSize(std::uint32_t resolution) { return kModes[resolution <= 2 ? resolution : 0]; }

std::uint32_t CPelmorFC::lineTimeOf(std::uint16_t level, std::uint32_t resolution, bool wide, bool usb3)
{
    const unsigned row = std::min<unsigned>(level, 2);
    const unsigned col = (resolution <= 2 ? resolution : 0) * 2 + (wide ? 0 : 1);
    return usb3 ? kUsb3[row][col] : kUsb2[row][col];
}

// The low-noise switch comes first, ahead of the sensor's setup. A failure of the setup table or
// the depth write ends the start; failures inside ApplyResolutionMode do not.
HRESULT CPelmorFC::InitSensor()
{
    WriteReg(kRegLowNoise, lowNoise() ? 1 : 0);
    HRESULT hr = WriteTable(kSetup, std::size(kSetup));
    if (FAILED(hr))
        return hr;
    hr = WriteReg(kRegDepth, wide() ? 1 : 0);
    if (FAILED(hr))
        return hr;
    ApplyResolutionMode();
    transport_clock::sleep(kModeSettleMs);
    // With a trigger mode set the frame count is left alone, and Trigger arms the frames later.
    if (triggerMode.load() == 0)
        WriteReg(kRegCount, 0xFFFF);
    return WriteReg(kRegStart, 1);
}

void CPelmorFC::ApplyResolutionMode()
{
    const std::uint32_t m = mode() <= 2 ? mode() : 0;
    WriteReg(kRegMode, static_cast<std::uint16_t>(m));
    // The full resolution reads the same format in both depths.
    if (m == 0)
        WriteReg(kRegFullFormat, 2);
    // One request per entry; a failing entry ends the table, not the start.
    const auto table = PelmorFCTables::mode(m);
    WriteTable(table.data(), static_cast<std::uint32_t>(table.size()));
    const ModeSize size = kModes[m];
    // This opens the full frame of the mode, so a smaller window set earlier is lost and has to be
    // written again.
    WriteWindowRegs(size.width, size.height, 0, 0);
}

void CPelmorFC::WriteWindowRegs(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y)
{
    // Stored before reapplySpeed, because SetSpeed frames with both values and SetExpoTime derives
    // the frame length from the height.
    winWidth = w;
    winHeight = h;
    struct Terms {
        std::uint32_t k, j, a;
        std::uint16_t n;
    };
    static constexpr Terms kTerms[3] = {{1, 59, 8, 0x33}, {2, 61, 12, 0x2F}, {3, 63, 10, 0x21}};
    const Terms& t = kTerms[mode() <= 2 ? mode() : 0];
    // The first row in sensor rows, k of them to each output row. At resolution 1, y = 100 gives 2
    // * 100 + 61 = 261 (0x105), sent as 0x2205 and 0x2301.
    const std::uint32_t r = t.k * y + t.j;
    // Half the height plus 20: 2012 rows give 1026 (0x402), sent as 0x2402 and 0x2504.
    const std::uint32_t q = h / 2 + 20;
    const RegPair pairs[8] = {
        {kPort, portValue(0x22, r & 0xFF)},
        {kPort, portValue(0x23, (r >> 8) & 0x3F)},
        {kPort, portValue(0x24, q & 0xFF)},
        {kPort, portValue(0x25, (q >> 8) & 0x3F)},
        {0xA200, static_cast<std::uint16_t>(w / 4)},
        {0xA400, static_cast<std::uint16_t>(h)},
        {0xA600, static_cast<std::uint16_t>((x + t.a) / 4)},
        {0xA800, t.n},
    };
    WriteTable(pairs, 8);
    reapplySpeed();
}

void CPelmorFC::WriteWindow(const CamRect& window)
{
    const ModeSize size = modeSize(mode());
    const WindowArgs a = windowArgs(window, size.width, size.height);
    WriteWindowRegs(a.width, a.height, a.x, a.y);
}

CamRect* CPelmorFC::AdjustRoi(CamRect* out, const CamRect* in)
{
    // The column step of 16 is a multiple of the board's 4-pixel unit, so an aligned x moves the
    // offset register by whole steps: 16 pixels are 4 units.
    const ModeSize size = modeSize(mode());
    *out = alignRoi(in ? *in : CamRect{}, RoiRule{16, 4, 96, 32, true}, size.width, size.height);
    return out;
}

// Rounds the exposure to whole lines and fits them into the frame. A short exposure keeps the
// frame at window height plus 56 and moves the shutter; a long one stretches the frame. One second
// at full resolution, wide, level 0, is 72000000 / 4400 = 16364 lines, so V = 16366 and S = 2. The
// timer T is then 4400 * 16366 - 21600000 = 50410400, sent as 0, 0x0301 and 0x33A0.
HRESULT CPelmorFC::SetExpoTime(std::uint32_t microseconds)
{
    const std::uint32_t m = lowNoise() ? kClockPerUsLowNoise : kClockPerUs;
    const std::uint32_t lt = lineTime.load();
    std::uint64_t lines = 0;
    if (lt != 0) {
        const double exact = double(microseconds) * m / lt + 0.5;
        lines = exact > double(0xFFFFFFFFu) ? 0 : static_cast<std::uint64_t>(exact);
    }
    // At least one line is exposed; a line time of zero, which skips the division, ends here too.
    lines = std::max<std::uint64_t>(lines, 1);
    std::uint64_t V = std::uint64_t(winHeight.load()) + kFrameExtraRows;
    // Resolutions 0 and 2 keep two rows below the frame length, the others three.
    const std::uint64_t margin = (mode() == 0 || mode() == 2) ? 2 : 3;
    std::uint64_t S;
    if (lines + margin < V) {
        // 10 ms in the same mode is 164 lines in a frame of 4096, so S = (4096 - 164) / 2 = 1966.
        S = (V - lines) / 2;
    } else {
        // The cap keeps the frame length within the two 16-bit registers that carry it.
        V = std::min<std::uint64_t>(lines + margin, 0xFFFFFFFFull - margin);
        S = margin;
    }
    const auto T = static_cast<std::uint64_t>(std::int64_t(lt) * std::int64_t(V) - std::int64_t(m) * kTimerOffsetUs);
    const RegPair pairs[7] = {
        {kPort, portValue(0x05, S & 0xFF)},
        {kPort, portValue(0x06, (S >> 8) & 0x7F)},
        {kRegFrameHigh, static_cast<std::uint16_t>(V >> 16)},
        {kRegFrameLow, static_cast<std::uint16_t>(V & 0xFFFF)},
        {0x4400, static_cast<std::uint16_t>(T >> 32)},
        {0x4500, static_cast<std::uint16_t>(T >> 16)},
        {0x4600, static_cast<std::uint16_t>(T)},
    };
    return bWriteRegBulk(pairs, 7);
}

HRESULT CPelmorFC::SetExpoGain(std::uint16_t percent)
{
    if (percent == 0)
        return E_INVALIDARG;
    // The code rises with the inverse of the gain: 100 percent gives 0, 200 gives 2048, and 794 is
    // the first to reach 3580 and the high-gain step.
    const auto v = static_cast<std::uint16_t>(4095 - 409500 / percent);
    const bool high = v >= kCodeHighGain;
    const bool cg = control && control->conversionGain() != 0;
    // Conversion gain counts only in the high-gain step. SetCG does not write this register, so
    // after a change of conversion gain the gain has to be sent again.
    const std::uint16_t H = high ? (cg ? 0x1F1D : 0x1F0E) : 0x1F00;
    const std::uint16_t K = high ? 0xE201 : 0xE200;
    const RegPair pairs[6] = {
        {kPort, portValue(0x3D, v & 0xFF)},
        {kPort, portValue(0x3E, (v >> 8) & 0x0F)},
        {kPort, portValue(0x3F, v & 0xFF)},
        {kPort, portValue(0x40, (v >> 8) & 0x0F)},
        {kPort4, H},
        {kPort5, K},
    };
    return bWriteRegBulk(pairs, 6);
}

HRESULT CPelmorFC::SetSpeed(std::uint16_t level)
{
    // Framing uses the stored window, so a speed change keeps the current size. An exposure set
    // earlier was computed with the old line time.
    WriteFraming(winWidth.load(), winHeight.load());
    const std::uint32_t lt = lineTimeOf(level, mode(), wide(), usb3());
    lineTime = lt;
    WriteReg(kRegLineTime, static_cast<std::uint16_t>(lt));
    return WriteReg(kRegAfterLineTime, wide() ? kAfterLineTimeWide : kAfterLineTime8Bit);
}

HRESULT CPelmorFC::SetCG(std::uint8_t cg)
{
    const bool on = cg != 0;
    WriteReg(kPort5, on ? 0xE101 : 0xE100);
    WriteReg(kPort5, on ? 0xA62A : 0xA629);
    return WriteReg(kPort5, on ? 0xA829 : 0xA827);
}

HRESULT CPelmorFC::SetBlackLevel(std::uint16_t b)
{
    RegPair pairs[2];
    // Wide takes a 14-bit level as it is. In 8-bit the level moves up six bits with 32 added: b =
    // 10 is sent as 0x5CA0 and 0x5D02, together 10 * 64 + 32 = 672.
    if (wide()) {
        pairs[0] = {kPort, portValue(0x5C, b & 0xFF)};
        pairs[1] = {kPort, portValue(0x5D, (b >> 8) & 0x3F)};
    } else {
        pairs[0] = {kPort, static_cast<std::uint16_t>(0x5C20 + (b & 3) * 64)};
        pairs[1] = {kPort, portValue(0x5D, (b >> 2) & 0x3F)};
    }
    return bWriteRegBulk(pairs, 2);
}

HRESULT CPelmorFC::SetBitDepth()
{
    // At full resolution this also resets the window to the full frame, and the framing below then
    // uses that size.
    if (mode() == 0)
        ApplyResolutionMode();
    WriteReg(kRegDepth, wide() ? 1 : 0);
    WriteFraming(winWidth.load(), winHeight.load());
    // Wide and 8-bit have separate line times, so the old one no longer fits the new depth.
    reapplySpeed();
    return S_OK;
}

HRESULT CPelmorFC::SetLowNoise()
{
    // The stream is stopped and the frame memory flushed before the readout is switched, with a
    // pause on either side of the switch. InitSensor then rebuilds the sensor state, and
    // conversion gain and gain are put back on top of it, in that order, because the gain
    // registers depend on the conversion gain.
    WriteReg(kRegCount, 0);
    WriteReg(kPort, 0x0001);
    DdrFlush();
    transport_clock::sleep(kLowNoisePauseMs);
    WriteReg(kRegLowNoise, lowNoise() ? 1 : 0);
    transport_clock::sleep(kLowNoisePauseMs);
    InitSensor();
    if (control) {
        SetCG(control->conversionGain());
        control->resendGain(*this);
    }
    return S_OK;
}

HRESULT CPelmorFC::Trigger(std::uint16_t frames)
{
    const std::uint32_t expo = control ? control->expoTime() : kExposureWithoutControlUs;
    HRESULT hr = WriteTable(kTriggerPreamble, std::size(kTriggerPreamble));
    if (FAILED(hr))
        return hr;
    // Sets the frame count to zero and pauses before the new count is armed; a single frame gets
    // its own start value, 0x0201.
    const RegPair arm[] = {{0xB600, 0},
                           {kPort, static_cast<std::uint16_t>(frames == 1 ? 0x0201 : 0x0200)},
                           {kRegCount, 0},
                           {kRegPause, kTriggerArmPauseMs}};
    // The long sequences are chosen strictly above five seconds; exactly 5000000 us still counts
    // as short.
    return RunTrigger(kLongStart, kLongEnd, arm, frames, expo > kLongExposureUs);
}

}  // namespace halvec
