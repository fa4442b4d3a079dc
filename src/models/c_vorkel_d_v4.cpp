/*
 * Drives the sensor through the V4 board by building register triples and sending them as bulk
 * requests. InitSensor writes the sensor, then the resolution mode and its window, then the start
 * registers, and in video mode starts the stream. Window changes stop the stream, flush, write the
 * new values and reapply the speed before restarting. The setters share winWidth, winHeight and
 * lineTime, so these must be current before the speed and exposure are computed. Trigger does the
 * arming, and longExposure tells its next call whether the long-exposure setup has to be undone.
 */
#include "models/c_vorkel_d_v4.h"

#include <vector>

#include "models/board_bodies.h"
#include "models/c_vorkel_d_rules.h"
#include "models/c_vorkel_d_tables.h"
#include "models/model_control.h"
#include "models/roi_rule.h"
#include "transport/transport_clock.h"

namespace halvec {
namespace {

constexpr std::uint32_t kClocksPerUs = 49;
constexpr std::uint16_t kPort = 0x1000;
constexpr std::uint16_t kRegReconfigure = 0xB200;
constexpr std::uint16_t kRegStartDone = 0x1F09;
// Reserved as the count for an endless stream, so a finite run of 65535 frames can't be requested.
constexpr std::uint16_t kContinuous = 0xFFFF;
constexpr std::uint32_t kLongExposureUs = 5000000;
constexpr std::uint32_t kExposureWithoutControlUs = 100;
constexpr std::uint32_t kTriggerPauseMs = 20, kFlushPauseMs = 30, kStrobeMs = 1;

// Keeps only the low 16 bits of the value; wider quantities have to be split by the caller, as
// SetExpoTime does with the frame length.
constexpr HwBulkTriple board(std::uint16_t address, std::uint32_t value)
{
    return HwBulkTriple{kTripleController, address, static_cast<std::uint16_t>(value)};
}

}  // namespace

CVorkelDMV4::CVorkelDMV4(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store, const char16_t* deviceId)
    : Board(curRes, modelInfo, store, deviceId)
{
    // Gives SetExpoTime a line time and a window height to compute with before the first SetSpeed
    // or window write.
    lineTime = kInitialLineTime;
    winWidth = vorkel_d::kFullWidth;
    winHeight = vorkel_d::kFullHeight;
}

HRESULT CVorkelDMV4::RunAfterReady(const ReadyRule&)
{
    std::uint16_t word = 0;
    const HRESULT hr = ReadReg(0xFE00, &word);
    fpgaWord = word;
    return hr;
}

HRESULT CVorkelDMV4::GetFpgaWord(std::uint16_t* word) { return ReadReg(0xFE00, word); }

HRESULT CVorkelDMV4::InitSensor()
{
    // The frame count stays 0 while the sensor is being written and becomes 0xFFFF only in the
    // last triple. The list has 1 + 27 + 1 + 13 + 5 = 47 triples, within the 125 that one request
    // carries.
    std::vector<HwBulkTriple> list = {board(kRegCount, 0)};
    for (const RegPair& p : VorkelDTables::sensorInit())
        list.push_back(board(p.address, p.value));
    list.push_back(board(kRegDepth, wide() ? 1 : 0));
    for (const std::uint16_t v :
         {0x0800, 0x0D00, 0x0E00, 0x0F00, 0x1000, 0x1100, 0x1A01, 0x4501, 0x6F00, 0x7000, 0x7100, 0x7200, 0x0002})
        list.push_back(board(kPort, v));
    list.insert(list.end(), {{kTriplePause, kTriplePause, 0x0005},
                             board(kPort, 0x0000),
                             {kTriplePause, kTriplePause, 0x0019},
                             board(kPort, 0x0111),
                             board(kRegCount, kContinuous)});
    HRESULT hr = WriteBulk(list);
    if (FAILED(hr))
        return hr;
    ApplyResolutionMode();
    hr = WriteReg(kRegStart, 1);
    if (SUCCEEDED(hr))
        hr = WriteReg(kRegStartDone, 1);
    if (FAILED(hr))
        return hr;
    if (triggerMode.load() == 0)
        hr = Trigger(kContinuous);
    return FAILED(hr) ? hr : S_OK;
}

void CVorkelDMV4::ApplyResolutionMode()
{
    struct SensorMode {
        std::uint8_t r3, r4, r5, r6, number;
    };
    // The sensor's readout registers 0x03-0x06 and the board's mode number of each resolution.
    static constexpr SensorMode kModes[4] = {{0x00, 0x00, 0x03, 0x10, 0},
                                             {0x00, 0x54, 0x41, 0x00, 3},
                                             {0x22, 0x19, 0x11, 0x50, 1},
                                             {0x33, 0x2E, 0x18, 0x10, 2}};
    // A resolution index above 3 falls back to the full readout's row, which keeps the table
    // lookup in range.
    const std::uint32_t m = mode() <= 3 ? mode() : 0;
    const SensorMode& s = kModes[m];
    const HwBulkTriple list[7] = {
        board(kPort, 0x0300 | s.r3),     board(kPort, 0x0400 | s.r4), board(kPort, 0x0500 | s.r5),
        board(kPort, 0x0600 | s.r6),     board(kPort, 0x0700),        board(kRegMode, s.number),
        board(kRegDepth, wide() ? 1 : 0)};
    WriteBulk(list);
    const vorkel_d::ModeSize size = vorkel_d::modeSize(m);
    WriteWindowRegs(size.width, size.height, 0, 0);
}

void CVorkelDMV4::WriteWindowRegs(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y)
{
    // Stored before anything is sent, because SetSpeed derives the frame memory and line time from
    // this size and SetExpoTime derives the frame length from the height.
    winWidth = w;
    winHeight = h;
    // Stop first, then flush with a short pause on either side, so that data of the old window
    // size is dropped before the registers change.
    Trigger(0);
    transport_clock::sleep(kStrobeMs);
    FifoFlush();
    transport_clock::sleep(kStrobeMs);
    const std::uint32_t m = mode();
    if (m <= 3) {
        // Column and row offsets of the sensor's active area per resolution.
        static constexpr std::uint16_t kX[4] = {92, 100, 48, 32}, kY[4] = {41, 15, 15, 15};
        // Width and column start go out in units of four pixels, rows unscaled: in mode 0 a
        // 5440-wide window at x = 8, y = 0 gives 1360, (8 + 92) >> 2 = 25 and 41. The two low bits
        // of width and column are lost, so both should be multiples of four.
        const HwBulkTriple list[4] = {board(0x0800, w >> 2), board(0x0900, h), board(0x0A00, (x + kX[m]) >> 2),
                                      board(0x0B00, y + kY[m])};
        WriteBulk(list);
    }
    reapplySpeed();
    // Stopped for the change, the stream starts again in video mode as on the first board:
    // nothing else re-arms it after a window write, and a window would otherwise end the stream.
    if (triggerMode.load() == 0)
        Trigger(kContinuous);
}

void CVorkelDMV4::WriteWindow(const CamRect& window)
{
    const vorkel_d::ModeSize size = vorkel_d::modeSize(mode());
    const WindowArgs a = windowArgs(window, static_cast<std::int32_t>(size.width),
                                    static_cast<std::int32_t>(size.height));
    WriteWindowRegs(a.width, a.height, a.x, a.y);
}

// A null input is treated as an empty rectangle; out must be a valid pointer.
CamRect* CVorkelDMV4::AdjustRoi(CamRect* out, const CamRect* in)
{
    *out = vorkel_d::adjustRoiV4(in ? *in : CamRect{}, mode());
    return out;
}

void CVorkelDMV4::WriteDdrGeometry(std::uint32_t w, std::uint32_t h)
{
    ddrFrames = writeV4FrameMemoryGeometry(*this, w, h, wide());
}

HRESULT CVorkelDMV4::SetExpoTime(std::uint32_t microseconds)
{
    const std::uint32_t m = mode();
    const vorkel_d::FrameTiming f = vorkel_d::frameTiming(microseconds, kClocksPerUs, lineTime.load(),
                                                          vorkel_d::frameLengthOf(m, winHeight.load()), m == 1 ? 8 : 4);
    // The 16-bit shutter is split over two sensor registers and the frame length over two board
    // registers: shutter 0x1234 becomes 0x0B34 and 0x0C12, frame length 0x12345 becomes 1 and
    // 0x2345.
    const HwBulkTriple list[4] = {board(kPort, 0x0B00 | (f.shutter & 0xFF)),
                                  board(kPort, 0x0C00 | ((f.shutter >> 8) & 0xFF)),
                                  board(kRegFrameHigh, f.frameLength >> 16),
                                  board(kRegFrameLow, f.frameLength & 0xFFFF)};
    return WriteBulk(list);
}

HRESULT CVorkelDMV4::SetExpoGain(std::uint16_t percent)
{
    if (percent == 0)
        return E_INVALIDARG;
    const std::uint16_t code = vorkel_d::gainCode(percent);
    // The gain code has 11 bits, eight in register 0x09 and three in 0x0A: code 0x345 is sent as
    // 0x0945 and 0x0A03.
    const HwBulkTriple list[2] = {board(kPort, 0x0900 | (code & 0xFF)), board(kPort, 0x0A00 | ((code >> 8) & 7))};
    return WriteBulk(list);
}

HRESULT CVorkelDMV4::SetSpeed(std::uint16_t level)
{
    WriteDdrGeometry(winWidth.load(), winHeight.load());
    const std::uint32_t lt = vorkel_d::lineTimeOf(level, mode(), wide(), usb3(), winWidth.load());
    // Kept for SetExpoTime, which converts microseconds with it; after a speed change the exposure
    // therefore has to be sent again.
    lineTime = lt;
    return WriteReg(kRegLineTime, static_cast<std::uint16_t>(lt));
}

HRESULT CVorkelDMV4::SetBitDepth()
{
    // Held at 1 until the last line, so the depth, frame memory and line time all change inside
    // this bracket.
    WriteReg(kRegReconfigure, 1);
    transport_clock::sleep(kStrobeMs);
    FifoFlush();
    transport_clock::sleep(kStrobeMs);
    if (mode() == 0) {
        const bool w = wide();
        const HwBulkTriple list[3] = {board(kPort, w ? 0x0503 : 0x0501), board(kPort, w ? 0x0630 : 0x0620),
                                      board(kPort, 0x0750)};
        WriteBulk(list);
    }
    WriteReg(kRegDepth, wide() ? 1 : 0);
    // The frame memory and the line time follow the depth: a frame of the new depth no longer
    // fits the old geometry (the first board re-runs its window write for the same reason).
    reapplySpeed();
    return WriteReg(kRegReconfigure, 0);
}

HRESULT CVorkelDMV4::SetBlackLevel(std::uint16_t level)
{
    // The value is merged into the low byte, so it must not exceed 0xFF or it would alter the
    // register number 0x45.
    return WriteReg(kPort, static_cast<std::uint16_t>(0x4500 | vorkel_d::blackLevelValue(level, wide())));
}

HRESULT CVorkelDMV4::ApplyTrigger()
{
    // In a trigger mode the stream is only stopped here, and frames come from later Trigger calls
    // with a count.
    const HRESULT hr = Trigger(triggerMode.load() != 0 ? 0 : kContinuous);
    transport_clock::sleep(kTriggerPauseMs);
    FifoFlush();
    transport_clock::sleep(kFlushPauseMs);
    return hr;
}

HRESULT CVorkelDMV4::Trigger(std::uint16_t frames)
{
    const std::uint32_t expo = control ? control->expoTime() : kExposureWithoutControlUs;
    HRESULT hr = S_OK;
    const auto ok = [&](HRESULT r) {
        hr = r;
        return SUCCEEDED(r);
    };
    const auto pairs = [&](std::span<const RegPair> t) {
        // The length passed counts two per pair, so the five-entry toggle list passes 10.
        return ok(WriteRegList(t.data(), static_cast<std::uint32_t>(2 * t.size())));
    };
    if (frames == 0 || frames == kContinuous) {
        if (!ok(WriteBulk(frames == 0 ? VorkelDTables::v4TrigStop() : VorkelDTables::v4TrigRun())))
            return hr;
        FifoFlush();
        if (!pairs(VorkelDTables::v4Toggle()))
            return hr;
        // Above five seconds the call returns in the next block, so this write sets the count
        // there. For shorter exposures the count goes through 0 and is set again by the last rearm
        // entry.
        if (frames == kContinuous && !ok(WriteReg(kRegCount, kContinuous)))
            return hr;
        longExposure = 0;
    }
    // Exactly 5000000 us still takes the normal path. Above it only a count of 1 starts an
    // exposure; 0 and 0xFFFF are already done, and a count such as 3 sends nothing and returns
    // S_OK.
    if (expo > kLongExposureUs) {
        if (frames != 1)
            return S_OK;
        if (!ok(WriteBulk(VorkelDTables::v4LongOn1())))
            return hr;
        FifoFlush();
        if (!ok(WriteBulk(VorkelDTables::v4LongOn2())))
            return hr;
        longExposure = 1;
        return S_OK;
    }
    // The flag is cleared only once the rearm list has gone through, so after a failure the next
    // short trigger sends the undo list again.
    if (longExposure.load() && !pairs(VorkelDTables::v4LongOff()))
        return hr;
    if (!ok(WriteReg(kRegCount, 0)))
        return hr;
    transport_clock::sleep(kStrobeMs);
    FifoFlush();
    // The count comes last because it starts the frames, after the reconfigure pulse is over.
    const RegPair rearm[6] = {{kRegPause, 1},       {kRegReconfigure, 1}, {kRegPause, 1},
                              {kRegReconfigure, 0}, {kRegPause, 1},       {kRegCount, frames}};
    if (!pairs(rearm))
        return hr;
    longExposure = 0;
    return S_OK;
}

}  // namespace halvec
