// CUsb's remaining device requests: ROI window, level range, ISP pushes, frame memory, versions,
// sequencer, events, heartbeat, auxiliary channels and the ST4 guide port.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/log.h"
#include "transport/cusb.h"
#include "transport/model_info.h"
#include "transport/transport_clock.h"
#include "transport/transport_log.h"

namespace halvec {

namespace {

// Turns camera settings into register writes and vendor requests, and reads short replies back.
// Register settings travel as address/value pairs, singly through WriteReg or in batches through
// WriteRegList and bWriteRegBulk; other requests go through SendOut, SendLegacyOut or VenReq with
// a request code. Window changes meet in WriteRoiCommon, which takes the level range out of action
// around the window write, reprograms it and then raises an event. The shared rectangles window
// and roi are copied under roiLock, and the lock is released before the device is addressed. Most
// failures come back as the failing HRESULT, but the temperature and guide-state reads fold them
// into an ordinary return value.
constexpr std::uint16_t kRegLevelRangeEnable = 0x4000;
constexpr std::uint16_t kRegDdrRealtime = 0xB000;
constexpr std::uint16_t kRegDdrFlush = 0xB200;
constexpr std::uint16_t kRegReload = 0xB400;
constexpr std::uint16_t kRegTestPattern = 0x1C00;
constexpr std::uint16_t kRegSequencerOnOff = 0xEA50;
constexpr std::uint16_t kRegSequencerLength = 0xEC51;
constexpr std::uint16_t kRegMatrixFirst = 0x6000;
constexpr std::uint16_t kRegMatrixStep = 0x200;
constexpr std::uint16_t kRegWbRed = 0xD400;
constexpr std::uint16_t kRegWbGreen = 0xD600;
constexpr std::uint16_t kRegWbBlue = 0xD800;
constexpr std::uint16_t kRegAwbRect = 0x3200;
constexpr std::uint16_t kRegAeRect = 0x7200;
constexpr std::uint16_t kRectStep = 0x200;
// The ISP takes horizontal rectangle values in units of 4 pixels.
constexpr std::uint16_t kIspHorizontalUnit = 4;
// ISP versions above these take the rectangles as one bulk request, and do black balance.
constexpr std::uint8_t kIspBulkRectAbove = 50;
constexpr std::uint8_t kIspBlackBalanceAbove = 55;
// The ISP's matrix is fixed point with this scale.
constexpr double kIspMatrixScale = 1023.0;
// The gamma table goes in blocks of 1024 entries, each block 512 index units further on.
constexpr std::uint32_t kGammaBlockEntries = 1024;
constexpr std::uint16_t kGammaIndexFirst = 0x2200;
constexpr std::uint16_t kGammaIndexStep = 512;
constexpr std::uint32_t kGammaMaxBits = 16;
// Pauses of the frame-memory flush pulse.
constexpr std::uint32_t kFlushPulseMs = 1;
constexpr std::uint32_t kFlushDrainMs = 30;
// The level-range request: 17 register pairs.
constexpr std::uint32_t kLevelRangePairs = 17;
// The order is tied to the pair indices in bWriteLevelRange: 0 is the mode, 1 to 4 the low limits,
// 5 to 8 the high limits, 9 to 12 left, top, width and height, 13 to 16 the offsets. Moving an
// entry here sends a value to another register unless the index there moves with it.
constexpr std::uint16_t kMonoLevelRange[kLevelRangePairs] = {0x4E00, 0x4A00, 0x4A00, 0x4A00, 0x4A00, 0x4C00,
                                                             0x4C00, 0x4C00, 0x4C00, 0x3C00, 0x3E00, 0x3800,
                                                             0x3A00, 0x4400, 0x4200, 0x4800, 0x4600};
// The temperature word: an 11-bit two's-complement count in the high bits, 1/8 degree each.
constexpr std::uint32_t kTemperatureShift = 32;
constexpr std::int32_t kTemperatureSignAt = 1024;
constexpr std::int32_t kTemperatureRange = 2048;
constexpr float kTemperatureUnit = 0.125f;
// Far below the lowest value the 11-bit count can give (-1024 * 0.125 = -128), so a failed read
// cannot be mistaken for a measurement.
constexpr float kTemperatureFailed = -2732.0f;
// ST4: directions 0..3 are pulses (0x82..0x85), 4 stops guiding (0x86); the duration is sent as
// whole 30 ms steps and the rest.
constexpr std::uint8_t kSt4GuideBase = 0x82;
constexpr std::uint32_t kSt4MaxDirection = 4;
constexpr std::uint32_t kSt4StepMs = 30;

// Clearing bit 0 rounds towards minus infinity for negative values too: 11 becomes 10 and -3
// becomes -4. ceilEven is the counterpart, where 11 becomes 12 and -3 becomes -2.
std::int32_t floorEven(std::int32_t v) { return v & ~1; }
std::int32_t ceilEven(std::int32_t v) { return (v + 1) & ~1; }

// 16-bit two's complement of a truncated fixed-point value, clamped to what 16 bits can carry.
std::uint16_t matrixValue(double v)
{
    // Truncation drops the fraction towards zero: 1.0 gives 1023, and -0.5 gives -511, sent as
    // 0xFE01.
    const double scaled = std::trunc(v * kIspMatrixScale);
    // NaN is replaced before the clamp because its comparisons are all false and std::clamp would
    // pass it through. The bounds join the signed minimum to the unsigned maximum, so values from
    // 32768 to 65535 keep their bit pattern, and 100.0 (102300 when scaled) stops at 65535.
    const double clamped = std::clamp(std::isnan(scaled) ? 0.0 : scaled, -32768.0, 65535.0);
    // The step through int32 matters for negative values: converting a negative double straight to
    // an unsigned type is undefined, while int32 to uint16 wraps modulo 65536.
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(clamped));
}

}  // namespace

// ---- ROI -------------------------------------------------------------------------------------

CamRect* CUsb::AdjustRoi(CamRect* out, const CamRect* in)
{
    if (!out)
        return out;
    // Without the ROI flag or an input rectangle the answer is an empty rectangle, not an error,
    // so callers have to test the result for emptiness.
    if (!HasFlag(MF_ROI) || !in) {
        *out = CamRect{};
        return out;
    }
    // Edges move outwards to even coordinates, so the result still covers the whole request: (11,
    // 5, 101, 99) becomes (10, 4, 102, 100). Nothing here limits it to the sensor size.
    out->left = floorEven(in->left);
    out->top = floorEven(in->top);
    out->right = ceilEven(in->right);
    out->bottom = ceilEven(in->bottom);
    return out;
}

// Common path of both bWriteRoi overloads: a non-null single selects the one-window write,
// otherwise the list and its bounding rectangle are used. The caller must not hold roiLock,
// because bWriteLevelRange locks it when given no window, and std::mutex is not recursive.
void CUsb::WriteRoiCommon(const CamRect* single, const CamRect* rects, std::uint32_t count, const CamRect& bounding)
{
    // The flag is read once, so the switch-off before the window write and the switch-on after it
    // are either both done or both skipped.
    const bool levelRange = HasFlag(MF_LEVELRANGE);
    if (levelRange)
        bEnableLevelRange(0);
    if (single)
        WriteWindow(*single);
    else
        WriteWindowN(rects, count, bounding);
    if (levelRange) {
        // With no window passed, the level range is rebuilt from the current roi member rather
        // than from the rectangle just written, so roi has to be up to date before this runs. Null
        // limits leave the eight limit values at 0. It is enabled again only after its registers
        // are filled.
        bWriteLevelRange(0xFFFF, nullptr, nullptr, nullptr);
        bEnableLevelRange(1);
    }
    if (tlog::debug())
        log_print("%s: 0x%x", "EvtCallback", static_cast<unsigned>(kEvRoiApplied));
    RaiseEvent(kEvRoiApplied);
}

void CUsb::bWriteRoi(const CamRect& w)
{
    if (tlog::debug())
        log_print("%s: %d, %d, %d, %d", "bWriteRoi", w.left, w.top, w.right, w.bottom);
    WriteRoiCommon(&w, nullptr, 0, w);
}

void CUsb::bWriteRoi(const CamRect* rects, std::uint32_t count, const CamRect& bounding)
{
    if (tlog::debug()) {
        log_print("%s: real = [%d, %d, %d, %d]", "bWriteRoi", bounding.left, bounding.top, bounding.right,
                  bounding.bottom);
        // The null test on rects covers this log loop only; the pointer and count go on to
        // WriteWindowN unchanged.
        for (std::uint32_t i = 0; rects && i < count; ++i)
            log_print("%s: %u = [%d, %d, %d, %d]", "bWriteRoi", i, rects[i].left, rects[i].top, rects[i].right,
                      rects[i].bottom);
    }
    WriteRoiCommon(nullptr, rects, count, bounding);
}

void CUsb::RefreshRoi(std::uint32_t width, std::uint32_t height)
{
    CamRect w;
    {
        // The rectangle is copied and the lock dropped at the end of this block, since bWriteRoi
        // below can reach bWriteLevelRange, which takes the same lock.
        std::lock_guard<std::mutex> guard(roiLock);
        w = window;
    }
    const bool sameSize = static_cast<std::uint32_t>(w.right - w.left) == width &&
                          static_cast<std::uint32_t>(w.bottom - w.top) == height;
    // The write is skipped only when b2630 is set and the stored window already has the given
    // width and height; position is not compared. In every other case the window is written again,
    // even at an unchanged size.
    if (!(b2630 && sameSize))
        bWriteRoi(w);
    roiPending = 0;
}

// ---- level range -------------------------------------------------------------------------------

void CUsb::GetDefaultLevelRange(std::uint16_t table[17])
{
    // Leaves the table untouched when the mono flag is missing, so the caller's initial contents
    // remain. bWriteLevelRange therefore zeroes its array before calling.
    if (table && HasFlag(MF_MONO))
        std::copy(std::begin(kMonoLevelRange), std::end(kMonoLevelRange), table);
}

HRESULT CUsb::bEnableLevelRange(std::uint8_t on)
{
    if (tlog::debug())
        log_print("%s: %d", "bEnableLevelRange", on);
    const RegPair pair{kRegLevelRangeEnable, on};
    return bWriteRegBulk(&pair, 1);
}

HRESULT CUsb::bWriteLevelRange(std::uint16_t mode, const CamRect* windowIn, const std::uint16_t* low,
                               const std::uint16_t* high)
{
    std::uint16_t registers[kLevelRangePairs] = {};
    GetDefaultLevelRange(registers);
    RegPair pairs[kLevelRangePairs];
    for (std::uint32_t i = 0; i < kLevelRangePairs; ++i)
        pairs[i] = RegPair{registers[i], 0};
    pairs[0].value = mode;
    if (low && high) {
        // Mono cameras use entry 3 of each array for all four slots, lows in pairs 1 to 4 and
        // highs in pairs 5 to 8. Otherwise the limits alternate: low[0] in pair 1, high[0] in pair
        // 2, up to low[3] in pair 7 and high[3] in pair 8. Both arrays need four entries either
        // way.
        if (HasFlag(MF_MONO)) {
            for (int i = 0; i < 4; ++i) {
                pairs[1 + i].value = low[3];
                pairs[5 + i].value = high[3];
            }
        } else {
            for (int i = 0; i < 4; ++i) {
                pairs[1 + 2 * i].value = low[i];
                pairs[2 + 2 * i].value = high[i];
            }
        }
    }

    CamRect w;
    if (windowIn) {
        w = *windowIn;
    } else {
        std::lock_guard<std::mutex> guard(roiLock);
        w = roi;
    }
    // An empty window stands for the full picture of the current resolution. The index is checked
    // against the table size first; if no resolution can be looked up, the window stays empty.
    if (w.isEmpty() && pModelInfo && pCurRes && *pCurRes < kModelMaxResolutions) {
        const ModelResolution& res = pModelInfo->res[*pCurRes];
        w = CamRect{0, 0, static_cast<std::int32_t>(res.width), static_cast<std::int32_t>(res.height)};
    }
    // Only the horizontal edges are aligned, and they move inwards so that the result never
    // reaches outside the window. With an alignment of 16, left 10 and right 100 become 16 and 96,
    // giving a width of 80; left 10 and right 14 become 16 and 0, which the max below turns into
    // width 0.
    const std::int32_t align = GetLevelRangeAlign();
    if (align >= 2) {
        const auto up = [&](std::int32_t v) {
            return static_cast<std::int32_t>(std::ceil(static_cast<double>(v) / align)) * align;
        };
        const auto down = [&](std::int32_t v) {
            return static_cast<std::int32_t>(std::floor(static_cast<double>(v) / align)) * align;
        };
        w.left = up(w.left);
        w.right = down(w.right);
    }
    // A window narrower than the alignment becomes empty, never a negative (wrapped) width.
    const std::int32_t width = std::max(0, w.right - w.left);
    const std::int32_t height = std::max(0, w.bottom - w.top);
    pairs[9].value = static_cast<std::uint16_t>(w.left);
    pairs[10].value = static_cast<std::uint16_t>(w.top);
    pairs[11].value = static_cast<std::uint16_t>(width);
    pairs[12].value = static_cast<std::uint16_t>(height);

    std::uint16_t offsets[4] = {};
    // The offsets are asked for after alignment, so they belong to the edges actually sent. They
    // are stored as 1, 0, 3, 2 because the mono register table lists 0x4400 before 0x4200 and
    // 0x4800 before 0x4600; offset 0 thus lands in 0x4200 and offset 3 in 0x4800.
    GetLevelRangeOffset(w, offsets);
    pairs[13].value = offsets[1];
    pairs[14].value = offsets[0];
    pairs[15].value = offsets[3];
    pairs[16].value = offsets[2];

    if (tlog::verbose())
        for (std::uint32_t i = 0; i < kLevelRangePairs; ++i)
            log_print("%s: arr[%u] = %04x, %hu", "bWriteLevelRange", i, pairs[i].address, pairs[i].value);
    return bWriteRegBulk(pairs, kLevelRangePairs);
}

// ---- ISP -------------------------------------------------------------------------------------

HRESULT CUsb::IspSetMatrix(const double m[9])
{
    if (!m)
        return E_POINTER;
    RegPair pairs[9];
    for (int i = 0; i < 9; ++i)
        pairs[i] = RegPair{static_cast<std::uint16_t>(kRegMatrixFirst + i * kRegMatrixStep), matrixValue(m[i])};
    if (tlog::trace()) {
        log_print("%s: %f, %f, %f, %f, %f, %f, %f, %f, %f", "IspSetMatrix", m[0], m[1], m[2], m[3], m[4], m[5], m[6],
                  m[7], m[8]);
        const auto v = [&](int i) { return static_cast<std::int16_t>(pairs[i].value); };
        log_print("%s: %hd, %hd, %hd, %hd, %hd, %hd, %hd, %hd, %hd", "IspSetMatrix", v(0), v(1), v(2), v(3), v(4), v(5),
                  v(6), v(7), v(8));
    } else if (tlog::debug()) {
        log_print("%s", "IspSetMatrix");
    }
    // WriteRegList counts 16-bit words, two per pair, so nine pairs make 18. bWriteRegBulk counts
    // pairs instead, so switching between the two means changing the count as well.
    return WriteRegList(pairs, 18);
}

HRESULT CUsb::IspSetWB(std::int32_t red, std::int32_t green, std::int32_t blue)
{
    if (tlog::trace())
        log_print("%s: %d, %d, %d", "IspSetWB", red, green, blue);
    else if (tlog::debug())
        log_print("%s", "IspSetWB");
    // The casts keep the low 16 bits of each gain with no range check, so limiting the values is
    // up to the caller.
    const RegPair pairs[3] = {{kRegWbRed, static_cast<std::uint16_t>(red)},
                              {kRegWbGreen, static_cast<std::uint16_t>(green)},
                              {kRegWbBlue, static_cast<std::uint16_t>(blue)}};
    return WriteRegList(pairs, 6);
}

// Shared by the white-balance and exposure rectangles, which differ in first register, log format
// and log level. The arguments come as x, width, y, height, but the four registers, 0x200 apart,
// take x, y, width, height. The format must consume the tag followed by four 16-bit values.
HRESULT CUsb::IspRect(const char* tag, const char* format, bool errorLevel, std::uint16_t r0, std::uint16_t x,
                      std::uint16_t width, std::uint16_t y, std::uint16_t height)
{
    if (errorLevel ? tlog::error() : tlog::debug())
        log_print(format, tag, x, width, y, height);
    // The division drops the remainder, so x = 102 is sent as 25, which is pixel 100. The vertical
    // values go out in whole pixels.
    const RegPair pairs[4] = {{r0, static_cast<std::uint16_t>(x / kIspHorizontalUnit)},
                              {static_cast<std::uint16_t>(r0 + kRectStep), y},
                              {static_cast<std::uint16_t>(r0 + 2 * kRectStep),
                               static_cast<std::uint16_t>(width / kIspHorizontalUnit)},
                              {static_cast<std::uint16_t>(r0 + 3 * kRectStep), height}};
    if (DeviceIspVersion > kIspBulkRectAbove)
        return bWriteRegBulk(pairs, 4);
    return WriteRegList(pairs, 8);
}

HRESULT CUsb::IspSetAWBRect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height)
{
    return IspRect("IspSetAWBRect", "%s = %hu, %hu, %hu, %hu", true, kRegAwbRect, x, width, y, height);
}

HRESULT CUsb::IspSetAERect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height)
{
    return IspRect("IspSetAERect", "%s: %hu, %hu, %hu, %hu", false, kRegAeRect, x, width, y, height);
}

void CUsb::IspSetBB(std::uint16_t red, std::uint16_t green, std::uint16_t blue)
{
    if (tlog::debug())
        log_print("%s: %hu, %hu, %hu", "IspSetBB", red, green, blue);
}

void CUsb::IspSetABBRect(std::uint16_t x, std::uint16_t width, std::uint16_t y, std::uint16_t height)
{
    if (tlog::debug())
        log_print("%s: %hu, %hu, %hu, %hu", "IspSetABBRect", x, width, y, height);
}

bool CUsb::HasIspBB() { return DeviceIspVersion > kIspBlackBalanceAbove; }

HRESULT CUsb::IspSetGamma(const std::uint16_t* table, std::uint32_t bitDepth)
{
    if (!table)
        return E_POINTER;
    // The limit keeps the shift below defined and the table at no more than 65536 entries, which
    // is 64 blocks; the last block's index, 0x2200 + 63 * 512 = 0xA000, still fits 16 bits.
    if (bitDepth > kGammaMaxBits)
        return E_INVALIDARG;
    const std::uint32_t n = 1u << bitDepth;
    if (tlog::debug())
        log_print("%s: bitdepth = %u, n = %u", "IspSetGamma", bitDepth, n);
    if (tlog::trace()) {
        for (std::uint32_t i = 0; i + 8 <= n; i += 8)
            log_print("%s: [%u] = %hu, [%u] = %hu, [%u] = %hu, [%u] = %hu, [%u] = %hu, [%u] = %hu, [%u] = %hu, "
                      "[%u] = %hu",
                      "IspSetGamma", i, table[i], i + 1, table[i + 1], i + 2, table[i + 2], i + 3, table[i + 3], i + 4,
                      table[i + 4], i + 5, table[i + 5], i + 6, table[i + 6], i + 7, table[i + 7]);
    }
    // A 12-bit table has 4096 entries and goes out as four blocks of 2048 bytes at indices 0x2200,
    // 0x2400, 0x2600 and 0x2800. The first failing block ends the upload, and the blocks before it
    // have already been sent.
    for (std::uint32_t k = 0; kGammaBlockEntries * k < n; ++k) {
        const VenReqHeader header{kVenReqOut, 0xD9, 0,
                                  static_cast<std::uint16_t>(kGammaIndexFirst + kGammaIndexStep * k)};
        // The data stage of an OUT request is only read.
        auto* block = const_cast<std::uint16_t*>(table + kGammaBlockEntries * k);
        const HRESULT hr = VenReq(header, block, kGammaBlockEntries * sizeof(std::uint16_t), nullptr, true);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// ---- frame memory and stream control -----------------------------------------------------------

HRESULT CUsb::DdrFlush()
{
    if (tlog::debug())
        log_print("%s", "DdrFlush");
    // Every step runs, so the pulse always ends low; the first error is the answer.
    HRESULT first = WriteReg(kRegDdrFlush, 1);
    transport_clock::sleep(kFlushPulseMs);
    const HRESULT flushed = SendLegacyOut(0x2A, 0, 0);
    if (SUCCEEDED(first))
        first = flushed;
    transport_clock::sleep(kFlushDrainMs);
    const HRESULT low = WriteReg(kRegDdrFlush, 0);
    if (SUCCEEDED(first))
        first = low;
    transport_clock::sleep(kFlushPulseMs);
    // Any success code, S_FALSE included, is reported as plain S_OK.
    return FAILED(first) ? first : S_OK;
}

HRESULT CUsb::DdrRealtime(std::uint8_t on)
{
    if (tlog::debug())
        log_print("%s: %s", "DdrRealtime", on ? "true" : "false");
    return WriteReg(kRegDdrRealtime, on);
}

HRESULT CUsb::Pause(std::uint8_t on)
{
    // Legacy devices get no request at all, and S_FALSE still passes a SUCCEEDED test, so a caller
    // that needs to know whether the pause was sent must compare with S_OK.
    if (IsLegacy())
        return S_FALSE;
    if (tlog::debug())
        log_print("%s: %d", "Pause", on);
    return SendOut(0x89, 0, on);
}

HRESULT CUsb::Reload()
{
    // With trigger mode 0 a single write of 0 is enough; in the other modes the same register gets
    // 0 and then 1, so the order of the two pairs matters. The count of 4 is in words.
    if (triggerMode.load() == 0)
        return WriteReg(kRegReload, 0);
    const RegPair pairs[2] = {{kRegReload, 0}, {kRegReload, 1}};
    return WriteRegList(pairs, 4);
}

HRESULT CUsb::DeviceReset() { return SendOut(0x30, 0, 0); }

HRESULT CUsb::FeedPipe(std::uint16_t n)
{
    if (tlog::verbose())
        log_print("%s: %u", "FeedPipe", n);
    return SendOut(0x36, n, 0);
}

// ---- temperature ------------------------------------------------------------------------------

float CUsb::ReadTemperature()
{
    std::uint8_t reply[2] = {};
    if (FAILED(VenReq(VenReqHeader{kVenReqIn, 0x28, 0, 0}, reply, sizeof reply, nullptr, true)))
        return kTemperatureFailed;
    // The reply is big-endian and the division drops its low five bits, leaving 0 to 2047. 0x1900
    // gives 200 and so 25.0 degrees; 0xFF00 gives 2040, which the sign step turns into -8 and so
    // -1.0.
    std::int32_t t = (reply[0] * 256 + reply[1]) / static_cast<std::int32_t>(kTemperatureShift);
    if (t >= kTemperatureSignAt)
        t -= kTemperatureRange;
    return static_cast<float>(t) * kTemperatureUnit;
}

// ---- sequencer, events, heartbeat --------------------------------------------------------------

HRESULT CUsb::GetSequencerOnOff(std::uint8_t* on)
{
    if (!on)
        return E_POINTER;
    std::uint16_t value = 0;
    const HRESULT hr = ReadReg(kRegSequencerOnOff, &value);
    if (FAILED(hr))
        return hr;
    *on = static_cast<std::uint8_t>(value & 1);
    return S_OK;
}

HRESULT CUsb::SetSequencerNumber(std::uint32_t n)
{
    // The register holds the length minus one, so 5 steps are written as 4. The base class is told
    // only after the device accepted the value, which keeps its number unchanged on a failed
    // write.
    const HRESULT hr = WriteReg(kRegSequencerLength, static_cast<std::uint16_t>(n - 1));
    if (FAILED(hr))
        return hr;
    return ICam::SetSequencerNumber(n);
}

HRESULT CUsb::SetHwEvent(std::uint16_t type, std::uint8_t on)
{
    // One word masks both fields, so it is fetched once and reused. With the word 0x00F0, type 3
    // switched on is sent as 0x00F1 and 0x00F3.
    const std::uint16_t word = ScrambleWord();
    return SendOut(0x94, static_cast<std::uint16_t>((on & 0xFF) ^ word), static_cast<std::uint16_t>(type ^ word));
}

HRESULT CUsb::GetHwEvent(std::uint16_t type)
{
    const std::uint16_t word = ScrambleWord();
    std::uint8_t reply = 0;
    const HRESULT hr = VenReq(VenReqHeader{kVenReqIn, 0x95, 0, static_cast<std::uint16_t>(type ^ word)}, &reply, 1,
                              nullptr, true);
    if (FAILED(hr))
        return hr;
    // The state travels in the HRESULT itself: 1 equals S_FALSE and 0 equals S_OK, so both pass
    // SUCCEEDED. Callers test for failure first and then look at the value.
    return reply ? 1 : 0;
}

HRESULT CUsb::SetHeartbeat(std::uint16_t period) { return SendOut(0x92, period, 0); }

HRESULT CUsb::GetHeartbeat(std::uint32_t* period)
{
    if (!period)
        return E_POINTER;
    // The two reply bytes are big-endian: 0x01, 0xF4 reads as 500. On failure *period keeps its
    // old value.
    std::uint8_t reply[2] = {};
    const HRESULT hr = VenReq(VenReqHeader{kVenReqIn, 0x93, 0, 0}, reply, sizeof reply, nullptr, true);
    if (FAILED(hr))
        return hr;
    *period = static_cast<std::uint32_t>(reply[0] * 256 + reply[1]);
    return S_OK;
}

// ---- versions, auxiliary channels, test pattern --------------------------------------------------

HRESULT CUsb::GetVersionText(std::uint8_t request, char* text)
{
    if (!text)
        return E_POINTER;
    char reply[kVersionTextSize] = {};
    std::uint32_t count = 0;
    const HRESULT hr = VenReq(VenReqHeader{kVenReqIn, request, 0, 0}, reply, kVersionTextSize, &count, true);
    if (FAILED(hr))
        return hr;
    // A request that succeeds but returns no bytes counts as a failure, and the caller's text is
    // left as it was.
    if (count == 0)
        return E_FAIL;
    // Always a terminated text: a full 16-byte reply keeps its first 15 characters.
    const std::uint32_t kept = std::min(count, kVersionTextSize - 1);
    std::memcpy(text, reply, kept);
    text[kept] = 0;
    return S_OK;
}

HRESULT CUsb::GetFwVersion(char* text) { return GetVersionText(0x1E, text); }

HRESULT CUsb::GetHwVersion(char* text) { return GetVersionText(0x1F, text); }

HRESULT CUsb::WriteAuxReg(std::uint16_t a, std::uint16_t b, std::uint16_t value)
{
    // Both parts are cut to 8 bits and packed with a on top: a = 0x12 and b = 0x34 give 0x1234.
    return SendOut(0xED, value, static_cast<std::uint16_t>(((a & 0xFF) << 8) | (b & 0xFF)));
}

std::int32_t CUsb::WriteAuxData(const void* data, std::uint16_t length)
{
    if (!data && length != 0)
        return E_POINTER;
    std::uint32_t count = 0;
    const HRESULT hr = VenReq(VenReqHeader{kVenReqOut, 0xEC, 0, 0}, const_cast<void*>(data), length, &count, true);
    // One return value carries two meanings: negative is a failed HRESULT, zero or more is the
    // number of bytes transferred. The 16-bit length keeps a full count well clear of the sign
    // bit. ReadAuxData answers the same way.
    return FAILED(hr) ? hr : static_cast<std::int32_t>(count);
}

std::int32_t CUsb::ReadAuxData(void* buffer, std::uint16_t length)
{
    if (!buffer && length != 0)
        return E_POINTER;
    std::uint32_t count = 0;
    const HRESULT hr = VenReq(VenReqHeader{kVenReqIn, 0xEB, 0, 0}, buffer, length, &count, true);
    return FAILED(hr) ? hr : static_cast<std::int32_t>(count);
}

HRESULT CUsb::SetTestPattern(std::uint16_t pattern) { return WriteReg(kRegTestPattern, pattern); }

// ---- ST4 guide port ----------------------------------------------------------------------------

HRESULT CUsb::ST4PlusGuide(std::uint32_t direction, std::uint32_t milliseconds)
{
    // The direction forms the request code: anything else would send another request entirely.
    if (direction > kSt4MaxDirection)
        return E_INVALIDARG;
    // A duration whose 30 ms steps do not fit wValue would be sent cut.
    if (milliseconds / kSt4StepMs > 0xFFFF)
        return E_INVALIDARG;
    // 1000 ms is sent as 33 steps and a rest of 10. The longest accepted duration is 65535 * 30 +
    // 29 = 1966079 ms.
    return SendOut(static_cast<std::uint8_t>(kSt4GuideBase + direction),
                   static_cast<std::uint16_t>(milliseconds / kSt4StepMs),
                   static_cast<std::uint16_t>(milliseconds % kSt4StepMs));
}

int CUsb::ST4PlusGuideState()
{
    std::uint8_t reply = 0;
    // A failed request reads as 0, the same as a zero reply, so the result alone cannot tell a
    // lost device from an idle port.
    if (FAILED(VenReq(VenReqHeader{kVenReqIn, 0x81, 0, 0}, &reply, 1, nullptr, true)))
        return 0;
    return reply ? 1 : 0;
}

}  // namespace halvec
