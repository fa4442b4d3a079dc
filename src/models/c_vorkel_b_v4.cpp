/*
 * Drives the sensor and its V4 controller board through lists of address/value triples, which
 * SendTriples cuts into bulk requests. ResetHW runs the whole start: board reset, setup tables,
 * mode and window through ApplyResolutionMode, then the main and start tables. Each window write
 * stores winWidth and winHeight, sizes the frame memory and calls reapplySpeed. SetSpeed stores
 * lineTime, and SetExpoTime computes from lineTime, winHeight and the mode, so an exposure is
 * valid only for the values current when it was written.
 */
#include "models/c_vorkel_b_v4.h"

#include <algorithm>
#include <vector>

#include "models/board_bodies.h"
#include "models/c_vorkel_b_tables.h"
#include "models/model_control.h"
#include "models/roi_rule.h"
#include "runtime/log.h"
#include "transport/model_info.h"
#include "transport/transport_clock.h"
#include "transport/transport_log.h"

namespace halvec {
namespace {

using Crop = VorkelBTables::Crop;

constexpr std::uint64_t kClockPerUs = 48;
constexpr std::uint64_t kShutterMargin = 12;
constexpr std::uint16_t kStreamStandby = 0x30;
constexpr std::uint32_t kStepPauseMs = 10;
constexpr std::uint8_t kStreamPause = 0, kStreamResume = 3;
// The sensor's line length by resolution, high-bit-depth and 8-bit (resolution 2 takes the
// line time itself).
constexpr std::uint16_t kLineLengthFull[2] = {2500, 1280};
// Both tables are indexed by depth: 0 is the wide format, 1 is 8-bit.
constexpr std::uint16_t kLineLengthRes3[2] = {960, 540};

constexpr RegPair kSetup2[] = {{0x3000, 0x12}, {0x3A43, 0x00}, {0x310B, 0x00}, {0x3008, 0x00},
                               {0x3019, 0x00}, {0x3042, 0x00}, {0x3043, 0x00}};
// The start table; the camera itself takes the pause inside the request.
constexpr RegPair kStart[] = {{0x3000, 0x02},  {0x35E5, 0x92}, {0x35E5, 0x9A},
                              {kRegPause, 16}, {0x3033, 0x10}, {0x3000, 0x00}};

// Keeps only the low 16 bits of the value, so a longer one has to be split by the caller, as
// SetExpoTime does with the frame length.
constexpr HwBulkTriple board(std::uint16_t address, std::uint32_t value)
{
    return HwBulkTriple{kTripleController, address, static_cast<std::uint16_t>(value)};
}

}  // namespace

template <bool M>
CVorkelBV4<M>::CVorkelBV4(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store, const char16_t* deviceId)
    : Board(curRes, modelInfo, store, deviceId)
{
    // A nonzero line time lets SetExpoTime compute a line count even before the first SetSpeed.
    lineTime = kInitialLineTime;
    // The full frame until the first start writes a window: speed and depth changes before it
    // size the frame memory from a real frame.
    winWidth = 4128;
    winHeight = 2808;
}

template <bool M>
typename CVorkelBV4<M>::ModeSize CVorkelBV4<M>::modeSize(std::uint32_t resolution)
{
    // A resolution above 3 gets the size of resolution 0, so the index stays inside the table.
    static constexpr ModeSize kModes[4] = {{4128, 2808}, {4096, 2160}, {2048, 1080}, {1360, 720}};
    return kModes[resolution <= 3 ? resolution : 0];
}

template <bool M>
HRESULT CVorkelBV4<M>::SendTriples(std::span<const HwBulkTriple> first, std::span<const RegPair> sensor,
                                   std::span<const HwBulkTriple> after)
{
    // Joining the three parts before cutting them keeps their order across request borders. Pause
    // pairs turn into pause triples in place, so a wait stays between the same two writes.
    std::vector<HwBulkTriple> all(first.begin(), first.end());
    for (const RegPair& p : sensor)
        all.push_back(p.address == kRegPause ? HwBulkTriple{kTriplePause, kTriplePause, p.value}
                                             : HwBulkTriple{kTripleSensor, p.address, p.value});
    all.insert(all.end(), after.begin(), after.end());
    HRESULT hr = S_OK;
    // The first failed request ends the loop and its result is returned; what follows it is not
    // sent. An empty list sends nothing and gives S_OK.
    for (std::size_t at = 0; at < all.size() && SUCCEEDED(hr); at += kMaxTriplesPerRequest) {
        const std::size_t n = std::min<std::size_t>(kMaxTriplesPerRequest, all.size() - at);
        hr = bWriteHwBulk(all.data() + at, static_cast<std::uint32_t>(n));
    }
    return hr;
}

template <bool M>
HRESULT CVorkelBV4<M>::ResetHW()
{
    if (tlog::debug())
        log_print("%s", "ResetHW");
    HRESULT hr = SendOut(0x25, 0, 0);
    if (FAILED(hr))
        return hr;
    const RegPair boardList[] = {{kRegPause, 50},
                                 {0x0400, static_cast<std::uint16_t>(mode())},
                                 {kRegPause, 10},
                                 {0x0200, static_cast<std::uint16_t>(wide() ? 1 : 0)}};
    hr = WriteTable(boardList, std::size(boardList));
    if (FAILED(hr))
        return hr;
    WriteSensorReg(0x3000, 0x13);
    WriteSensorReg(0x3033, 0x10);
    WriteSensorReg(0x303C, 0x01);
    hr = SendTriples({}, VorkelBTables::commonA());
    if (SUCCEEDED(hr))
        hr = SendTriples({}, kSetup2);
    if (FAILED(hr))
        return hr;
    ApplyResolutionMode();
    SendTriples({}, VorkelBTables::main(false));
    hr = SendTriples({}, kStart);
    if (FAILED(hr))
        return hr;
    // Only the free-running mode loads the frame count here; in the trigger modes Trigger supplies
    // it.
    if (triggerMode.load() == 0)
        WriteReg(kRegCount, 0xFFFF);
    return WriteReg(kRegStart, 1);
}

template <bool M>
void CVorkelBV4<M>::ApplyResolutionMode()
{
    const std::uint32_t m = mode();
    if (m > 3)
        return;
    // The board's mode register goes ahead of the sensor's mode list in the same sequence.
    const HwBulkTriple head[] = {board(0x0400, m)};
    SendTriples(head, VorkelBTables::modeV4(m, wide()));
    const ModeSize size = modeSize(m);
    WriteWindowRegs(size.width, size.height, 0, 0);
}

template <bool M>
void CVorkelBV4<M>::WriteWindowRegs(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y)
{
    // Stored before the calls at the end, because SetSpeed sizes the frame memory from these two
    // and SetExpoTime takes the frame length from the height.
    winWidth = w;
    winHeight = h;
    const std::uint32_t m = mode();
    if (m < 2) {
        // In resolutions 0 and 1 the sensor crops to the window itself, so the board's two offsets
        // are constants. The width register counts groups of four pixels: 4128 becomes 1032.
        const HwBulkTriple window[] = {board(0x0800, w / 4), board(0x0900, h), board(0x0A00, m == 0 ? 6 : 7),
                                       board(0x0B00, m == 0 ? 16 : 10)};
        SendTriples({}, VorkelBTables::crop(m == 0 ? Crop::S0New : Crop::S1, w, h, x, y), window);
    } else {
        // Here the sensor gets no crop and the board cuts the window out, so its offsets carry the
        // position: x = 8, y = 4 gives 6 and 14.
        const HwBulkTriple window[] = {board(0x0800, w / 4), board(0x0900, h), board(0x0A00, x / 4 + 4),
                                       board(0x0B00, y + 10)};
        SendTriples(window, {});
    }
    WriteDdrGeometry(w, h);
    reapplySpeed();
}

template <bool M>
void CVorkelBV4<M>::WriteDdrGeometry(std::uint32_t w, std::uint32_t h)
{
    ddrFrames = writeV4FrameMemoryGeometry(*this, w, h, wide());
}

template <bool M>
void CVorkelBV4<M>::WriteWindow(const CamRect& window)
{
    const ModeSize size = modeSize(mode());
    const WindowArgs a = windowArgs(window, size.width, size.height);
    WriteWindowRegs(a.width, a.height, a.x, a.y);
}

template <bool M>
CamRect* CVorkelBV4<M>::AdjustRoi(CamRect* out, const CamRect* in)
{
    // The limits follow the current resolution, and a null input counts as the all-zero rectangle.
    const ModeSize size = modeSize(mode());
    *out = alignRoi(in ? *in : CamRect{}, RoiRule{8, 4, 128, 64, true}, size.width, size.height);
    return out;
}

template <bool M>
HRESULT CVorkelBV4<M>::SetExpoTime(std::uint32_t microseconds)
{
    const std::uint64_t lt = lineTime.load();
    // Rounds to the nearest line: 1000 us at a line time of 2320 is (48000 + 1160) / 2320 = 21
    // lines.
    std::uint64_t lines = lt ? (std::uint64_t(microseconds) * kClockPerUs + lt / 2) / lt : 0;
    if (lines > 0xFFFFFFFFull)
        lines = 0;
    // A zero line time and an overflowing line count both arrive here as 0 and end at this floor
    // of 4 lines.
    lines = std::max<std::uint64_t>(lines, 4);
    const std::uint64_t wh = winHeight.load();
    // V is the frame length in lines and S the shutter value; the exposure is the distance between
    // them.
    std::uint64_t V, minShutter;
    switch (mode()) {
    case 0:
        V = wh / 2 + 75, minShutter = 5;
        break;
    case 1:
        V = wh / 2 + 50, minShutter = 5;
        break;
    case 3:
        // The frame length of resolution 3 does not depend on the window height.
        V = 1182, minShutter = 3;
        break;
    default:
        V = wh + 172, minShutter = 7;
        break;
    }
    std::uint64_t S;
    // An exposure that fits keeps the frame length and moves the shutter: at resolution 0 and
    // height 2808, V is 1479, so 21 lines give S = 1458. A longer one pins S to its minimum and
    // stretches the frame: 2000 lines give S = 5 and V = 2012.
    if (lines + kShutterMargin < V) {
        S = V - lines;
    } else {
        S = minShutter;
        V = std::min<std::uint64_t>(lines + kShutterMargin, 0xFFFFFFFFull);
    }
    // Shutter and frame length travel in one request. The two bytes of S stand between the 0x302B
    // writes of 1 and 0, as the gain and line length bytes do in SetExpoGain and SetSpeed.
    const HwBulkTriple t[8] = {
        {kTripleSensor, 0x300E, 0},
        {kTripleSensor, 0x300F, 0},
        {kTripleSensor, 0x302B, 1},
        {kTripleSensor, 0x302C, static_cast<std::uint16_t>(S & 0xFF)},
        {kTripleSensor, 0x302D, static_cast<std::uint16_t>((S >> 8) & 0xFF)},
        {kTripleSensor, 0x302B, 0},
        board(0x0500, static_cast<std::uint32_t>(V >> 16)),
        board(0x0600, static_cast<std::uint32_t>(V & 0xFFFF)),
    };
    return bWriteHwBulk(t, 8);
}

template <bool M>
HRESULT CVorkelBV4<M>::SetExpoGain(std::uint16_t percent)
{
    if (percent == 0)
        return E_INVALIDARG;
    // The gain code depends on the conversion gain, which is why SetCG sends the gain again.
    // Without a controller it counts as off.
    const bool cg = control && control->conversionGain() != 0;
    const auto g = VorkelBTables::gain(percent, cg, false);
    const RegPair list[4] = {{0x302B, 1},
                             {0x300A, static_cast<std::uint16_t>(g.analog & 0xFF)},
                             {0x300B, static_cast<std::uint16_t>(g.analog >> 8)},
                             {0x302B, 0}};
    return SendTriples({}, list);
}

template <bool M>
HRESULT CVorkelBV4<M>::SetSpeed(std::uint16_t level)
{
    // The geometry depends on the depth as well as the window, so it is written again with every
    // speed change.
    WriteDdrGeometry(winWidth.load(), winHeight.load());
    const std::uint32_t m = mode();
    const std::uint32_t L = VorkelBTables::lineTime(usb3(), level, m, wide(), false);
    lineTime = L;
    WriteReg(kRegLineTime, static_cast<std::uint16_t>(L));
    const int depth = wide() ? 0 : 1;
    // The board always gets L, but the sensor gets it only in resolution 2. The value is split
    // into bytes for three register pairs: 2500 is 0x09C4, so lo is 0xC4 and hi is 0x09.
    const std::uint32_t lineLength = m < 2 ? kLineLengthFull[depth] : m == 3 ? kLineLengthRes3[depth] : L;
    const auto lo = static_cast<std::uint16_t>(lineLength & 0xFF), hi = static_cast<std::uint16_t>(lineLength >> 8);
    const RegPair list[8] = {{0x302B, 1},  {0x3084, lo}, {0x3085, hi}, {0x3086, lo},
                             {0x3087, hi}, {0x30AC, lo}, {0x30AD, hi}, {0x302B, 0}};
    return SendTriples({}, list);
}

template <bool M>
HRESULT CVorkelBV4<M>::SetBitDepth()
{
    // The stream stays paused until depth, mode, geometry and speed agree and the frame memory is
    // flushed.
    bLegacyInit(kStreamPause);
    transport_clock::sleep(kStepPauseMs);
    WriteReg(kRegDepth, wide() ? 1 : 0);
    // The mode list differs by depth, so it is sent again. For resolutions 0 to 3 this also sets
    // the window back to the full frame of the mode.
    ApplyResolutionMode();
    WriteDdrGeometry(winWidth.load(), winHeight.load());
    reapplySpeed();
    DdrFlush();
    transport_clock::sleep(kStepPauseMs);
    bLegacyInit(kStreamResume);
    transport_clock::sleep(kStepPauseMs);
    return S_OK;
}

template <bool M>
HRESULT CVorkelBV4<M>::Trigger(std::uint16_t frames)
{
    // Clears the count left from before, which may be the free-running 0xFFFF; if that fails, the
    // new count is not written.
    const HRESULT hr = WriteReg(kRegCount, 0);
    if (FAILED(hr))
        return hr;
    return WriteReg(kRegCount, frames);
}

template <bool M>
HRESULT CVorkelBV4<M>::SetCG(std::uint8_t cg)
{
    const HRESULT hr = WriteSensorReg(0x3092, cg ? 1 : 0);
    if (!control)
        return E_UNEXPECTED;
    control->resendGain(*this);
    return hr;
}

template <bool M>
HRESULT CVorkelBV4<M>::SetBlackLevel(std::uint16_t b)
{
    // The wide format drops the low four bits (800 gives 50), the 8-bit format multiplies by four
    // (50 gives 200).
    return WriteSensorReg(0x3042, static_cast<std::uint16_t>(wide() ? (b >> 4) & 0xFF : (b * 4) & 0xFF));
}

template <bool M>
HRESULT CVorkelBV4<M>::StopSensor()
{
    // The frame count is cleared before the sensor goes to standby; the start table puts 0x3033
    // back to 0x10.
    WriteReg(kRegCount, 0);
    return WriteSensorReg(0x3033, kStreamStandby);
}

// The header declares both variants extern, so their member code has to be instantiated here for
// users to link.
template class CVorkelBV4<false>;
template class CVorkelBV4<true>;

}  // namespace halvec
