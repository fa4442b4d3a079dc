/*
 * Runs the camera by turning exposure, gain, window, depth and trigger requests into writes to
 * board registers and to the sensor behind the paged port. Starting writes the set-up table,
 * depth, resolution mode, window and start tail in that order, then begins streaming unless
 * trigger mode is on. A window change stops the stream, flushes, reprograms crop and transfer
 * geometry, and restarts it. The atomics carry state between these steps: the window code and
 * SetSpeed leave behind the frame height and line time from which the exposure registers are
 * computed, so exposure has to be written after them.
 */
#include "models/c_vorkel_d.h"

#include <vector>

#include "models/board_bodies.h"
#include "models/c_vorkel_b_tables.h"
#include "models/c_vorkel_d_rules.h"
#include "models/c_vorkel_d_tables.h"
#include "models/model_control.h"
#include "models/roi_rule.h"
#include "transport/model_info.h"
#include "transport/transport_clock.h"

namespace halvec {
namespace {

constexpr std::uint32_t kClocksPerUs = 48;
constexpr std::uint16_t kPort = 0x1000;
constexpr std::uint16_t kRegDepth = 0x0200, kRegCount = 0x0A00, kRegMode = 0x2000;
constexpr std::uint16_t kRegFrameHigh = 0x4000, kRegFrameLow = 0x5000, kRegLineTime = 0x8000;
constexpr std::uint16_t kRegLatch = 0xE800, kRegStart = 0xEE00, kRegRealtime = 0xEA00;
constexpr std::uint16_t kContinuous = 0xFFFF;
// A single triggered frame longer than this runs through the long-exposure lists.
constexpr std::uint32_t kLongExposureUs = 5000000;
constexpr std::uint32_t kExposureWithoutControlUs = 100;
constexpr std::uint32_t kTriggerPauseMs = 20, kFlushPauseMs = 30, kStrobeMs = 1;
constexpr std::uint32_t kTecTargetPauseMs = 20;

}  // namespace

CVorkelDM::CVorkelDM(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store, const char16_t* deviceId)
    : CSonyCmos(curRes, modelInfo, store, deviceId)
{
}

CVorkelDM::~CVorkelDM()
{
    // The protocol close switches cooler and fan off through this class's slots.
    CloseBeforeDestruction();
}

// Without a control object the depth counts as 8-bit.
bool CVorkelDM::wide() const { return control && control->usesPipeline16(); }

void CVorkelDM::reapplySpeed()
{
    if (control)
        control->reapplySpeed(*this);
}

HRESULT CVorkelDM::RunAfterReady(const ReadyRule& rule)
{
    if (rule.after != AfterReady::ReadFpga)
        return CSonyCmos::RunAfterReady(rule);
    // Starts at 0, so if the read stores nothing, fpgaWord becomes 0 and trailerRule picks the
    // kTrailer20 layout. The word is kept even when the read fails; the caller learns of that
    // through hr.
    std::uint16_t word = 0;
    const HRESULT hr = ReadReg(0xFEFF, &word);
    fpgaWord = word;
    return hr;
}

const TrailerRule& CVorkelDM::trailerRule() const
{
    return fpgaWord.load() >= kStampedFpga ? kTrailer68Tick118 : kTrailer20;
}

// Fills exactly three pairs, so the caller's buffer must have room for them from out onward.
void CVorkelDM::FullResolutionDepthPairs(RegPair* out) const
{
    const bool w = wide();
    out[0] = {kPort, static_cast<std::uint16_t>(w ? 0x0503 : 0x0501)};
    out[1] = {kPort, static_cast<std::uint16_t>(w ? 0x0630 : 0x0620)};
    out[2] = {kPort, 0x0750};
}

HRESULT CVorkelDM::InitSensor()
{
    const HRESULT hr = StartSequence();
    return FAILED(hr) ? hr : WriteReg(kRegStart, 1);
}

// The answer comes from the init table, the start tail or the continuous trigger. In trigger mode
// the sequence ends after the tail and leaves the sensor waiting for a Trigger call.
HRESULT CVorkelDM::StartSequence()
{
    HRESULT hr = WriteTable(VorkelDTables::init());
    if (FAILED(hr))
        return hr;
    WriteReg(kRegDepth, wide() ? 1 : 0);
    for (const std::uint16_t v : {0x0200, 0x0800, 0x1A00})
        WriteReg(kPort, v);
    ApplyResolutionMode();
    hr = WriteTable(VorkelDTables::startTail());
    if (FAILED(hr) || triggerMode.load() != 0)
        return hr;
    return Trigger(kContinuous);
}

void CVorkelDM::ApplyResolutionMode()
{
    const std::uint32_t m = mode();
    if (m >= 1 && m <= 3) {
        WriteTable(VorkelDTables::mode(m));  // a failing entry ends the table only
        WriteReg(kRegDepth, wide() ? 1 : 0);
        const vorkel_d::ModeSize size = vorkel_d::modeSize(m);
        WriteWindowRegs(size.width, size.height, 0, 0);
    } else if (m == 0) {
        RegPair list[7] = {{kPort, 0x0300}, {kPort, 0x0400}};
        // Fills slots 2 to 4, between the two fixed pairs and the two board registers below.
        FullResolutionDepthPairs(list + 2);
        list[5] = {kRegMode, 0};
        list[6] = {kRegDepth, static_cast<std::uint16_t>(wide() ? 1 : 0)};
        WriteTable(list);
        WriteWindowRegs(vorkel_d::kFullWidth, vorkel_d::kFullHeight, 0, 0);
    }
    reapplySpeed();
}

// Programs a window in the pixels of the current resolution. Widths and x offsets go to the board
// in units of four pixels, hence the shifts by 2, and fixed offsets are added to the start
// position: x = 400 at full resolution is written as 100 + 30 = 130.
void CVorkelDM::WriteWindowRegs(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y)
{
    // Stored before anything is written, because SetSpeed scales the line time by winWidth and
    // SetBitDepth replays all four values.
    winWidth = static_cast<std::uint16_t>(w);
    winHeight = static_cast<std::uint16_t>(h);
    winX = static_cast<std::uint16_t>(x);
    winY = static_cast<std::uint16_t>(y);
    Trigger(0);
    transport_clock::sleep(kStrobeMs);
    FifoFlush();
    transport_clock::sleep(kStrobeMs);
    const std::uint32_t m = mode();
    const auto u16 = [](std::uint32_t v) { return static_cast<std::uint16_t>(v); };
    if (m == 0 && wide() && BoardCropsWideFullFrame()) {
        WriteReg(0xA200, u16(w >> 2));
        WriteReg(0xA400, u16(h));
        WriteReg(0xA600, u16((x >> 2) + 30));
        WriteReg(0xA800, u16(y + 41));
        frameHeight = u16(h);
    } else if (m == 0) {
        // Here the sensor gets the vertical position, so the board's row offset stays at 41. The
        // margin is half the unused rows: a height of 2000 gives 824 = 0x338, sent as 0x7138 and
        // 0x7203.
        const std::uint32_t margin = (vorkel_d::kFullHeight - h) / 2;
        const RegPair list[8] = {
            {kPort, u16(0x6F00 | (y & 0xFF))},
            {kPort, u16(0x7000 | ((y >> 8) & 0xF))},
            {kPort, u16(0x7100 | (margin & 0xFF))},
            {kPort, u16(0x7200 | ((margin >> 8) & 7))},
            {0xA200, u16(w >> 2)},
            {0xA400, u16(h)},
            {0xA600, u16((x >> 2) + 30)},
            {0xA800, 41},
        };
        WriteTable(list);
        // Kept only at full resolution, since frameLengthOf uses fixed lengths for the other
        // modes.
        frameHeight = u16(h);
    } else if (m <= 3) {
        // Column and row offsets of the binned and cropped modes.
        static constexpr std::uint16_t kX[4] = {0, 20, 17, 11}, kY[4] = {0, 17, 15, 15};
        WriteReg(0xA200, u16(w >> 2));
        WriteReg(0xA400, u16(h));
        WriteReg(0xA600, u16((x >> 2) + kX[m]));
        WriteReg(0xA800, u16(y + kY[m]));
    }
    // Has to follow the updates of winWidth and frameHeight, on which line time and frame length
    // depend.
    reapplySpeed();
    // The transfer geometry: packets of 256 (wide) or 512 (8-bit) pixels a line.
    WriteReg(kRegLatch, 0);
    const unsigned shift = wide() ? 8 : 9;
    // The part of a line left after the full packets, in 1/64 packet. A wide line of 5440 pixels
    // is 21 packets of 256 plus 64 pixels, so rest is 16 and 0x5A00 gets 0x1015. The remainder
    // costs a packet of its own: 22 x 3648 = 80256 packets, split into 0x3980 and 1.
    const std::uint32_t rest = (w >> (shift - 6)) & 0x3F;
    const std::uint32_t packets = ((w >> shift) + (rest != 0 ? 1 : 0)) * h;
    WriteReg(0x5A00, u16(rest << 8 | (w >> shift)));
    WriteReg(0x5C00, u16(packets & 0xFFFF));
    WriteReg(0x5E00, u16(packets >> 16));
    WriteReg(kRegLatch, 1);
    // In trigger mode the stream stays stopped by the Trigger(0) above until the next trigger
    // request.
    if (triggerMode.load() == 0)
        Trigger(kContinuous);
}

void CVorkelDM::WriteWindow(const CamRect& window)
{
    const vorkel_d::ModeSize size = vorkel_d::modeSize(mode());
    const WindowArgs a = windowArgs(window, static_cast<std::int32_t>(size.width),
                                    static_cast<std::int32_t>(size.height));
    WriteWindowRegs(a.width, a.height, a.x, a.y);
}

// A null input is handled as a default-constructed rectangle; out must be valid.
CamRect* CVorkelDM::AdjustRoi(CamRect* out, const CamRect* in)
{
    *out = vorkel_d::adjustRoiFirst(in ? *in : CamRect{}, mode());
    return out;
}

// Fills four pairs: the shutter in two bytes for the sensor, the frame length in two words for the
// board. With a line time of 2320 and a full-height window, 10000 us is 207 lines; the frame is
// 3728 lines and the shutter 3521 = 0x0DC1, sent as 0x0BC1 and 0x0C0D.
void CVorkelDM::ExposurePairs(std::uint32_t microseconds, RegPair* out) const
{
    const std::uint32_t m = mode();
    const vorkel_d::FrameTiming f = vorkel_d::frameTiming(microseconds, kClocksPerUs, lineTime.load(),
                                                          vorkel_d::frameLengthOf(m, frameHeight.load()),
                                                          m == 3 ? 8 : 4);
    out[0] = {kPort, static_cast<std::uint16_t>(0x0B00 | (f.shutter & 0xFF))};
    out[1] = {kPort, static_cast<std::uint16_t>(0x0C00 | ((f.shutter >> 8) & 0xFF))};
    out[2] = {kRegFrameHigh, static_cast<std::uint16_t>(f.frameLength >> 16)};
    out[3] = {kRegFrameLow, static_cast<std::uint16_t>(f.frameLength & 0xFFFF)};
}

// The registers fit only the line time and frame height of this moment, so a change of either
// calls for writing the exposure again.
HRESULT CVorkelDM::SetExpoTime(std::uint32_t microseconds)
{
    RegPair list[4];
    ExposurePairs(microseconds, list);
    return bWriteRegBulk(list, 4);
}

// Fills two pairs with the low byte and the top three bits of the code: 300 % gives 1366 = 0x556,
// sent as 0x0956 and 0x0A05. The percentage must not be 0.
void CVorkelDM::GainPairs(std::uint16_t percent, RegPair* out)
{
    const std::uint16_t code = vorkel_d::gainCode(percent);
    out[0] = {kPort, static_cast<std::uint16_t>(0x0900 | (code & 0xFF))};
    out[1] = {kPort, static_cast<std::uint16_t>(0x0A00 | ((code >> 8) & 7))};
}

HRESULT CVorkelDM::SetExpoGain(std::uint16_t percent)
{
    // gainCode divides by the percentage.
    if (percent == 0)
        return E_INVALIDARG;
    RegPair list[2];
    GainPairs(percent, list);
    return bWriteRegBulk(list, 2);
}

HRESULT CVorkelDM::SetSpeed(std::uint16_t level)
{
    // Before the first window is set winWidth is 0, and full resolution then gets the floor value
    // of lineTimeOf. The largest result, 43232, still fits the 16-bit register.
    const std::uint32_t lt = vorkel_d::lineTimeOf(level, mode(), wide(), HasFlag(MF_USB30), winWidth.load());
    lineTime = lt;
    return WriteReg(kRegLineTime, static_cast<std::uint16_t>(lt));
}

HRESULT CVorkelDM::SetBitDepth()
{
    // Only full resolution has depth-dependent sensor writes; the other modes change just the
    // board's depth register.
    if (mode() == 0) {
        RegPair list[3];
        FullResolutionDepthPairs(list);
        for (const RegPair& p : list)
            WriteReg(p.address, p.value);
    }
    const HRESULT hr = WriteReg(kRegDepth, wide() ? 1 : 0);
    // Replays the stored window because the packet size, and with it the transfer geometry,
    // depends on the depth.
    WriteWindowRegs(winWidth.load(), winHeight.load(), winX.load(), winY.load());
    return hr;
}

HRESULT CVorkelDM::SetBlackLevel(std::uint16_t level)
{
    return WriteReg(kPort, static_cast<std::uint16_t>(0x4500 | vorkel_d::blackLevelValue(level, wide())));
}

HRESULT CVorkelDM::ApplyTrigger()
{
    const HRESULT hr = Trigger(triggerMode.load() != 0 ? 0 : kContinuous);
    transport_clock::sleep(kTriggerPauseMs);
    FifoFlush();
    transport_clock::sleep(kFlushPauseMs);
    return hr;
}

// A count of 0 stops, 0xFFFF streams, and other values ask for that many frames. The current
// exposure time decides between the normal path and the long-exposure lists, so it has to be up to
// date before the call.
HRESULT CVorkelDM::Trigger(std::uint16_t frames)
{
    const std::uint32_t expo = control ? control->expoTime() : kExposureWithoutControlUs;
    HRESULT hr = S_OK;
    // Runs a step only while no earlier one has failed, so hr keeps the first error and each
    // caller can return it at once.
    const auto run = [&](auto&& step) {
        if (SUCCEEDED(hr))
            hr = step();
        return SUCCEEDED(hr);
    };
    const auto table = [&](std::span<const RegPair> t) { return run([&] { return WriteTable(t); }); };
    const auto reg = [&](std::uint16_t a, std::uint16_t v) { return run([&] { return WriteReg(a, v); }); };
    // Stop and stream both begin from the stop and toggle lists. Clearing longExposure here means
    // the longOff list is not sent further down.
    if (frames == 0 || frames == kContinuous) {
        if (!table(VorkelDTables::trigStop()))
            return hr;
        FifoFlush();
        if (!table(VorkelDTables::trigToggle()))
            return hr;
        if (frames == kContinuous && !reg(kRegCount, kContinuous))
            return hr;
        longExposure = 0;
    }
    // For stop and stream the work is already done by the block above, so they leave here. An
    // exposure of exactly 5 s still takes the normal path.
    if (expo > kLongExposureUs) {
        if (frames != 1)
            return S_OK;
        if (!table(VorkelDTables::longOn1()))
            return hr;
        FifoFlush();
        if (!table(VorkelDTables::longOn2()))
            return hr;
        longExposure = 1;
        return S_OK;
    }
    // The flag is cleared only once the whole restart has succeeded, so after a failure the next
    // counted trigger sends longOff again.
    if (longExposure.load() && !table(VorkelDTables::longOff()))
        return hr;
    // The count goes to 0 before the flush and toggle, and the wanted number is written last, so a
    // repeated request for the same count still passes through 0.
    if (!reg(kRegCount, 0))
        return hr;
    transport_clock::sleep(kStrobeMs);
    FifoFlush();
    if (!table(VorkelDTables::trigToggle()) || !reg(kRegCount, frames))
        return hr;
    longExposure = 0;
    return S_OK;
}

// The write with 0 comes first in both directions; switching on follows it with the start table
// and writes 1 only if that table went through. The answer is S_OK whatever the writes return.
HRESULT CVorkelDM::SetTec(std::uint8_t on)
{
    WriteTecReg(0, 0x2700);
    if (!on) {
        transport_clock::sleep(kTecTargetPauseMs);
        WriteReg(0xF000, 0);
    } else if (SUCCEEDED(WriteTable(VorkelBTables::coolerStart()))) {
        WriteTecReg(1, 0x2700);
    }
    return S_OK;
}

HRESULT CVorkelDM::SetTecTarget(std::int16_t tenthsCelsius)
{
    transport_clock::sleep(kTecTargetPauseMs);
    // Negative targets travel as two's complement: -10.5 degrees is -105, written as 0xFF97.
    return WriteReg(0x2600, static_cast<std::uint16_t>(tenthsCelsius));
}

HRESULT CVorkelDM::GetTemperature(std::int16_t* tenthsCelsius) { return readTemperatureAt6000(*this, tenthsCelsius); }

// Holds the latch register at 0 around the flush and sets it back to 1 afterwards. If the first
// write fails nothing is flushed; otherwise the result is that of the final write.
HRESULT CVorkelDM::DdrFlush()
{
    HRESULT hr = WriteReg(kRegLatch, 0);
    if (FAILED(hr))
        return hr;
    transport_clock::sleep(kStrobeMs);
    FifoFlush();
    transport_clock::sleep(kFlushPauseMs);
    hr = WriteReg(kRegLatch, 1);
    transport_clock::sleep(kStrobeMs);
    return hr;
}

HRESULT CVorkelDM::DdrRealtime(std::uint8_t on) { return WriteReg(kRegRealtime, on); }

// Answers the word cached by RunAfterReady without asking the board; a null pointer is accepted.
HRESULT CVorkelDM::GetFpgaWord(std::uint16_t* word)
{
    if (word)
        *word = fpgaWord.load();
    return S_OK;
}

HRESULT CVorkelDM::StopSensor()
{
    Trigger(0);
    return SetFan(0);
}

}  // namespace halvec
