// The controller's image settings: factory gains and matrix, white and black balance, vignetting,
// rotation, conversion gain, low noise, sharpening, denoise, black level, the measuring
// rectangles and their transfer to the camera's processor, and the level range.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/vignetting.h"
#include "pipeline/color_tables.h"
#include "pipeline/pipeline.h"
#include "controller/pl_base.h"
#include "controller/pl_base_access.h"
#include "pipeline/tone_curve.h"
#include "runtime/globals.h"
#include "runtime/implcfg.h"
#include "runtime/log.h"
#include "transport/model_info.h"

namespace halvec {

namespace {

// A first matrix element at or below this means "no factory matrix".
constexpr double kMatrixPresentEps = 1.1920928955078125e-07;
// A row whose sum is this far from 1 is scaled to sum 1.
constexpr double kRowSumTolerance = 0.01;
// Fixed-point 1.0, used wherever a gain must leave a channel unchanged; 384 would be a gain of
// 1.5.
constexpr std::int32_t kUnityGain = 256;
constexpr std::uint32_t kUsmStrengthMax = 500;
constexpr std::uint32_t kUsmRadiusMax = 10;
constexpr std::uint32_t kUsmRadiusDefault = 2;
// Fraction of the pixels the automatic level range cuts at each end of a histogram.
constexpr double kLevelCut = 0.006;
// Where the camera places its own level range behind a mono frame's pixels.
constexpr std::size_t kCameraLevelLow = 2112;
constexpr std::size_t kCameraLevelHigh = 2120;
constexpr std::size_t kCameraLevelValid = 2129;

// A level range as the pipeline keeps it: a channel whose low is not below its high is open.
void openInverted(const std::uint8_t low[4], const std::uint8_t high[4], std::uint8_t lo[4], std::uint8_t hi[4])
{
    for (int c = 0; c < 4; ++c) {
        // Lows of 10 with highs of 200 pass unchanged, while 10 with 10 or 20 with 5 becomes the
        // full 0 to 255.
        const bool ok = low[c] < high[c];
        lo[c] = ok ? low[c] : 0;
        hi[c] = ok ? high[c] : 255;
    }
}

// Where the camera applies the range the pipeline only keeps it (its tables stay).
void keepLevelRange(PipelineHead& p, const std::uint8_t lo[4], const std::uint8_t hi[4])
{
    // Single atomic stores let a frame thread read each byte while it changes, but the eight bytes
    // do not change as one unit.
    for (int c = 0; c < 4; ++c) {
        std::atomic_ref<std::uint8_t>(p.settings.LevelRangeLow[c]).store(lo[c]);
        std::atomic_ref<std::uint8_t>(p.settings.LevelRangeHigh[c]).store(hi[c]);
    }
}

std::uint32_t packLevels(const std::uint8_t v[4])
{
    // Channel 0 goes to the lowest byte: {1, 2, 3, 4} gives 0x04030201.
    return std::uint32_t(v[0]) | std::uint32_t(v[1]) << 8 | std::uint32_t(v[2]) << 16 | std::uint32_t(v[3]) << 24;
}

}  // namespace

// ---- factory gains and matrix ----

void PlBase::baseGainInUse(std::int32_t gains[3]) const
{
    // A first gain of zero or less means there are no factory gains, and unity is used even with
    // the option on.
    const bool own = useBaseWbGain && baseWbGain[0] > 0;
    for (int c = 0; c < 3; ++c)
        gains[c] = own ? baseWbGain[c] : kUnityGain;
}

void PlBase::colorMatrixInUse(double m[9]) const
{
    static constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Written as a negated comparison so that a NaN first element also falls back to the identity.
    if (!useFactoryMatrix || !(factoryMatrix[0] > kMatrixPresentEps)) {
        std::copy(kIdentity, kIdentity + 9, m);
        return;
    }
    for (int r = 0; r < 3; ++r) {
        const double* row = factoryMatrix + r * 3;
        // Scaling the row to sum 1 keeps a neutral grey neutral: 2, -0.5, -0.25 sums to 1.25 and
        // becomes 1.6, -0.4, -0.2. Sums within 0.01 of 1 are left alone, so rounding in the stored
        // matrix does not trigger it.
        const double sum = row[0] + row[1] + row[2];
        // A row summing to zero stays as it is; the pipeline refuses such a matrix.
        const double k = std::fabs(sum - 1.0) > kRowSumTolerance && sum != 0 ? 1.0 / sum : 1.0;
        for (int c = 0; c < 3; ++c)
            m[r * 3 + c] = row[c] * k;
    }
}

void PlBase::PlbApplyWbGainOption()
{
    // Without factory gains both settings of the option mean unity, so there is nothing to switch.
    if (baseWbGain[0] <= 0)
        return;
    std::int32_t g[3];
    for (int c = 0; c < 3; ++c)
        g[c] = useBaseWbGain ? baseWbGain[c] : kUnityGain;
    withPipeline(*this, [&](auto& p) { return PlSetBaseGain(&p, g); });
}

HRESULT PlBase::PlbApplyColorMatrix()
{
    // S_FALSE tells the caller that there is no factory matrix and the pipeline was left alone.
    // With a matrix present but the option off, colorMatrixInUse yields the identity, which undoes
    // an earlier factory matrix.
    if (!(factoryMatrix[0] > kMatrixPresentEps))
        return S_FALSE;
    double m[9];
    colorMatrixInUse(m);
    return withPipeline(*this, [&](auto& p) { return PlSetColorMatrix(&p, m); });
}

// ---- white and black balance ----

HRESULT PlBase::PlbPutWhiteBalanceGain(const std::int32_t gains[3])
{
    if (!gains)
        return E_POINTER;
    // In temperature and tint mode the gains are not set directly, so the request is refused
    // before the pipeline is touched.
    if (cfg && cfg->bTempTint)
        return E_NOTIMPL;
    return withPipeline(*this, [&](auto& p) {
        log_print("%s: %d, %d, %d", "PL_SetWhiteBalanceGain", gains[0], gains[1], gains[2]);
        return PL_SetWhiteBalanceGain(&p, gains);
    });
}

HRESULT PlBase::PlbPutBlackBalance(const std::uint16_t offsets[3])
{
    if (!offsets)
        return E_POINTER;
    return withPipeline(*this, [&](auto& p) {
        log_print("%s: %d, %d, %d", "PL_SetBlackBalance", offsets[0], offsets[1], offsets[2]);
        return PL_SetBlackBalance(&p, offsets);
    });
}

HRESULT PlBase::PlbGetBlackBalance(std::uint16_t offsets[3])
{
    if (!offsets)
        return E_POINTER;
    return withPipeline(*this, [&](auto& p) {
        // Each offset is read atomically, but the three are not read as one unit, so a change made
        // meanwhile may show in some of them.
        for (int c = 0; c < 3; ++c)
            offsets[c] = std::atomic_ref<std::uint16_t>(p.settings.blackOffset[c]).load();
        return S_OK;
    });
}

namespace {

std::string formatKey(const char* channel, std::uint8_t format)
{
    // The format is part of the key, so each pixel format keeps its own offsets: channel R of
    // format 3 is stored as BBR3.
    return std::string("BB") + channel + std::to_string(unsigned(format));
}

}  // namespace

void PlBase::PlbLoadBlackBalance(std::uint16_t offsets[3], std::uint8_t format)
{
    const std::uint32_t depth = PlFormatDepth(format);
    // The largest offset the format's samples can hold: 4095 at a depth of 12 bits, and 255 for a
    // narrow format.
    const auto top = static_cast<std::uint16_t>(PlIsWideFormat(format) ? (1u << depth) - 1 : 255u);
    if (!cfg) {
        offsets[0] = offsets[1] = offsets[2] = 0;
        return;
    }
    // A mono model has one stored value, under the G key, which fills all three offsets.
    if (hasFlag(MF_MONO)) {
        offsets[0] = offsets[1] = offsets[2] = cfg->get_ushort(formatKey("G", format), 0, 0, top);
        return;
    }
    static const char* const kChannels[3] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c)
        offsets[c] = cfg->get_ushort(formatKey(kChannels[c], format), 0, 0, top);
}

// Counterpart of PlbLoadBlackBalance; the two must agree on keys and on the mono rule, or saved
// offsets are not found again.
void PlBase::PlbSaveBlackBalance(const std::uint16_t offsets[3], std::uint8_t format)
{
    if (!cfg)
        return;
    if (hasFlag(MF_MONO)) {
        cfg->put_ushort(formatKey("G", format), offsets[1]);
        return;
    }
    static const char* const kChannels[3] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c)
        cfg->put_ushort(formatKey(kChannels[c], format), offsets[c]);
}

// ---- vignetting, rotation, conversion gain, low noise, tone mapping ----

HRESULT PlBase::PlbPutVignetEnable(bool on)
{
    // The frame threads read the tables while they hold the pipeline: rebuild them alone.
    std::unique_lock lock(pipeLock);
    PipelineHead* h = head();
    if (!h)
        return E_UNEXPECTED;
    // The tables are rebuilt before the flag goes up, so no frame is corrected with old ones.
    // Switching off leaves them in place.
    if (on)
        InitVignetTables(*h);
    std::atomic_ref<std::uint8_t>(h->settings.vignetEnable).store(on ? 1 : 0);
    return S_OK;
}

HRESULT PlBase::PlbPutRotate(int degrees)
{
    return withPipeline(*this, [&](auto& p) { return PL_SetRotate(&p, degrees); });
}

std::uint8_t PlBase::PlbGetCG()
{
    std::shared_lock lock(pipeLock);
    // Without a pipeline there is no flag word to read, and the model's default stands in for it.
    PipelineHead* h = head();
    if (!h)
        return model->defaultCG;
    if (!hasFlag(MF_CG))
        return 0;
    const std::uint32_t f = PlLoadFlags(h);
    // The two flags form a number from 0 to 3: bit 0 alone is 1, bit 1 alone is 2.
    return static_cast<std::uint8_t>(((f & pl_flags::kCgBit0) ? 1 : 0) | ((f & pl_flags::kCgBit1) ? 2 : 0));
}

// Copies conversion gain and low noise from the flag word into controller members. The caller
// holds pipeLock, so h stays valid.
void PlBase::keepSensorModes(const PipelineHead& h)
{
    const std::uint32_t f = PlLoadFlags(&h);
    cgInForce = hasFlag(MF_CG)
                    ? static_cast<std::uint8_t>(((f & pl_flags::kCgBit0) ? 1 : 0) | ((f & pl_flags::kCgBit1) ? 2 : 0))
                    : 0;
    lowNoiseInForce = (f & pl_flags::kLowNoise) ? 1 : 0;
}

HRESULT PlBase::putSensorMode(const std::function<HRESULT(PipelineHead&)>& set, const std::function<HRESULT()>& send)
{
    // The flags change and the kept copies are refreshed under one hold of pipeLock, even when set
    // fails, so the copies match the flag word. The camera is written after the lock is released,
    // so a slow transfer does not hold up pipeline re-creation.
    const HRESULT hr = withPipeline(*this, [&](PipelineHead& p) {
        const HRESULT r = set(p);
        keepSensorModes(p);
        return r;
    });
    if (FAILED(hr))
        return hr;
    // Stopped: the sensor start programs the mode from the flags.
    if (!started.load() || !cam)
        return S_FALSE;
    return send();
}

HRESULT PlBase::PlbPutCG(std::uint8_t cg)
{
    if (!hasFlag(MF_CG))
        return E_NOTIMPL;
    // A success code of S_FALSE from here means the mode is stored but was not sent.
    return putSensorMode(
        [&](PipelineHead& p) {
            log_print("%s: %hhu", "PL_SetCG", cg);
            return PL_SetCG(&p, cg);
        },
        [&] { return cam->SetCG(cg); });
}

bool PlBase::PlbGetLowNoise()
{
    std::shared_lock lock(pipeLock);
    PipelineHead* h = head();
    if (!h)
        return model->defaultLowNoise != 0;
    return (PlLoadFlags(h) & pl_flags::kLowNoise) != 0;
}

HRESULT PlBase::PlbPutLowNoise(bool on)
{
    if (!hasFlag(MF_LOW_NOISE))
        return E_NOTIMPL;
    return putSensorMode(
        [&](PipelineHead& p) {
            log_print("%s: %d", "PL_SetLowNoise", on ? 1 : 0);
            return PL_SetLowNoise(&p, on);
        },
        [&] { return cam->SetLowNoise(); });
}

int PlBase::PlbGetCurve()
{
    std::shared_lock lock(pipeLock);
    PipelineHead* h = head();
    if (!h || model->hasCurve == 0)
        return 0;
    const std::uint32_t f = PlLoadFlags(h);
    // The tone curve flag is tested first, so it wins if both are set; 0 means no curve.
    return (f & pl_flags::kToneCurve) ? 1 : (f & pl_flags::kToneAces) ? 2 : 0;
}

// ---- sharpening and denoise ----

HRESULT PlBase::PlbPutUSM(std::uint32_t packed)
{
    // Strength is in bits 0 to 15, radius in 16 to 23 and threshold in 24 to 31: 0x05020064 is
    // strength 100, radius 2, threshold 5.
    const std::uint32_t s = packed & 0xFFFFu;
    std::uint32_t r = (packed >> 16) & 0xFFu;
    const std::uint32_t t = packed >> 24;
    if (s > kUsmStrengthMax)
        return E_INVALIDARG;
    // Radius 0 stands for the default and is replaced before the range check, so every radius
    // passed on is 1 to 10.
    if (r == 0)
        r = kUsmRadiusDefault;
    if (r > kUsmRadiusMax)
        return E_INVALIDARG;
    // Without sharpening in the camera the pipeline does it, and gets the value repacked with the
    // radius as corrected above.
    if (!cam || !cam->HasHwUsm()) {
        return withPipeline(*this, [&](auto& p) {
            log_print("%s: 0x%08x", "PL_SetUSM", packed);
            return PL_SetUSM(&p, s | r << 16 | t << 24);
        });
    }
    if (s == usmStrength && r == usmRadius && t == usmThreshold)
        return S_FALSE;
    usmStrength = static_cast<std::uint16_t>(s);
    usmRadius = static_cast<std::uint8_t>(r);
    usmThreshold = static_cast<std::uint8_t>(t);
    // S_FALSE remains the answer while stopped: the values are kept and saved but not sent. While
    // running, they are saved only after the camera has accepted them.
    HRESULT hr = S_FALSE;
    if (started.load()) {
        hr = cam->SetHwUsm(s, r, t);
        if (FAILED(hr))
            return hr;
        hr = S_OK;
    }
    if (cfg) {
        cfg->put_ushort("UsmStrength", usmStrength);
        cfg->put_uchar("UsmRadius", usmRadius);
        cfg->put_uchar("UsmThreshold", usmThreshold);
    }
    return hr;
}

HRESULT PlBase::PlbPutDenoise(std::uint8_t level)
{
    // S_FALSE covers both an unchanged level and one stored while the camera is stopped.
    if (level == denoise.load())
        return S_FALSE;
    denoise = level;
    if (cfg)
        cfg->put_uchar("Denoise", level);
    if (!started.load() || !cam)
        return S_FALSE;
    return cam->SetDenoise(level);
}

// ---- black level ----

std::uint32_t PlBase::blackLevelShift() const
{
    // The result is how many bits the wide readout has beyond 8: 2 for 10 bits, 4 for 12, 6 for
    // 14, otherwise 8. Flags are tested in this order and the first match decides.
    if (!hasWideFormat())
        return 0;
    if (hasFlag(MF_RAW10))
        return 2;
    if (hasFlag(MF_RAW12) || hasFlag(MF_FMT10))
        return 4;
    if (hasFlag(MF_RAW14))
        return 6;
    return 8;
}

HRESULT PlBase::PlbPutBlackLevel(std::uint32_t level)
{
    if (!hasFlag(MF_BLACKLEVEL))
        return E_NOTIMPL;
    // The 8-bit limit grows with the sample depth; a shift of 2 allows four times as much.
    if (level > kBlackLevelMax8 << blackLevelShift())
        return E_INVALIDARG;
    // Kept on the model's wide scale whatever format is in use, so a change of format loses
    // nothing and needs only another push.
    blackLevel = static_cast<std::uint16_t>(level);
    return PlbPushBlackLevel();
}

namespace {

// The black level on the scale of the format in force: 8-bit readout of a wide model drops the
// extra bits.
std::uint32_t levelInForce(std::uint32_t level, bool wideModel, std::uint8_t format, std::uint32_t shift)
{
    // With a shift of 4, a stored 160 is 10 in an 8-bit format and stays 160 in a wide one.
    return wideModel && !PlIsWideFormat(format) ? level >> shift : level;
}

}  // namespace

HRESULT PlBase::PlbPushBlackLevel()
{
    const std::uint32_t v = levelInForce(blackLevel.load(), hasWideFormat(), pixelFormat.load(), blackLevelShift());
    // S_FALSE means the level is stored but was not sent, because the camera is stopped or absent.
    if (!started.load() || !cam)
        return S_FALSE;
    return cam->SetBlackLevel(static_cast<std::uint16_t>(v));
}

// Reports on the scale of the format in force, so an 8-bit format can return less than was set:
// with a shift of 4, 165 reads back as 10.
HRESULT PlBase::PlbGetBlackLevel(std::uint32_t* level)
{
    if (!level)
        return E_POINTER;
    if (!hasFlag(MF_BLACKLEVEL))
        return E_NOTIMPL;
    *level = levelInForce(blackLevel.load(), hasWideFormat(), pixelFormat.load(), blackLevelShift());
    return S_OK;
}

// ---- measuring rectangles ----

bool PlBase::scaleRect(const PipelineHead& h, const CamRect* rect, PlRect& out) const
{
    // Refuses a null, empty, inverted or partly outside rectangle; out is not written in that
    // case. Left and top are inclusive, right and bottom exclusive, so right may equal the width.
    if (!rect || rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        rect->right > h.width || rect->bottom > h.height)
        return false;
    // From frame to final size, in 64 bits so that the product cannot overflow: column 1000 of a
    // 4000 wide frame is column 500 at a final width of 2000.
    const auto sx = [&](std::int32_t v) { return static_cast<std::int32_t>(std::int64_t(v) * h.finalWidth / h.width); };
    const auto sy = [&](std::int32_t v) {
        return static_cast<std::int32_t>(std::int64_t(v) * h.finalHeight / h.height);
    };
    out = PlRect{sx(rect->left), sy(rect->top), sx(rect->right), sy(rect->bottom)};
    return true;
}

namespace {

PlRect PipelineHead::*rectField(int which)
{
    // Maps the value of an IspRect to the pipeline's field: 0 is exposure, 1 white balance, any
    // other black balance. The order must follow the enumeration, since putRect and pushRect cast
    // to int.
    return which == 0 ? &PipelineHead::aeRectPx : which == 1 ? &PipelineHead::awbRectPx : &PipelineHead::abbRectPx;
}

}  // namespace

HRESULT PlBase::PlbPutAERect(const CamRect* rect) { return putRect(IspRect::Ae, rect); }
HRESULT PlBase::PlbPutAWBRect(const CamRect* rect) { return putRect(IspRect::Awb, rect); }
HRESULT PlBase::PlbPutABBRect(const CamRect* rect) { return putRect(IspRect::Abb, rect); }

HRESULT PlBase::putRect(IspRect which, const CamRect* rect)
{
    {
        // The frame threads measure inside these rectangles: change them between frames.
        std::unique_lock lock(pipeLock);
        PipelineHead* h = head();
        PlRect px{};
        if (!h || !scaleRect(*h, rect, px))
            return E_INVALIDARG;
        h->*rectField(static_cast<int>(which)) = px;
    }
    // Done after the exclusive lock is released, because pushRect takes pipeLock shared and would
    // otherwise wait on its own thread.
    if (hasFlag(MF_ISP))
        pushRect(which);
    return S_OK;
}

HRESULT PlBase::PlbPutAutoRect(const CamRect* rect)
{
    {
        std::unique_lock lock(pipeLock);
        PipelineHead* h = head();
        PlRect px{};
        if (!h || !scaleRect(*h, rect, px))
            return E_UNEXPECTED;
        // One rectangle serves all three measurements, and they change under a single lock, so no
        // frame sees them differ.
        h->aeRectPx = h->awbRectPx = h->abbRectPx = px;
    }
    PlbPushRects();
    return S_OK;
}

void PlBase::PlbPushAERect() { pushRect(IspRect::Ae); }
void PlBase::PlbPushAWBRect() { pushRect(IspRect::Awb); }
void PlBase::PlbPushABBRect() { pushRect(IspRect::Abb); }

void PlBase::PlbPushRects()
{
    if (!hasFlag(MF_ISP))
        return;
    pushRect(IspRect::Ae);
    // A mono model has no colour balance to measure, so exposure is the only rectangle it gets.
    if (!hasFlag(MF_MONO)) {
        pushRect(IspRect::Awb);
        pushRect(IspRect::Abb);
    }
}

void PlBase::pushRect(IspRect which)
{
    // The black balance rectangle needs support of its own from the camera; the other two need
    // just an open camera.
    if (!cam || (which == IspRect::Abb && !cam->HasIspBB()))
        return;
    PlRect raw{};
    {
        std::shared_lock lock(pipeLock);
        // The final size is the divisor below, so a size of zero must be kept out.
        if (const PipelineHead* h = head(); h && h->finalWidth > 0 && h->finalHeight > 0) {
            const PlRect px = h->*rectField(static_cast<int>(which));
            // Inverse of scaleRect. Both round down, so a round trip can lose a little: at a third
            // of the size, column 100 becomes 33 and comes back as 99.
            const auto sx = [&](std::int32_t v) {
                return static_cast<std::int32_t>(std::int64_t(v) * h->width / h->finalWidth);
            };
            const auto sy = [&](std::int32_t v) {
                return static_cast<std::int32_t>(std::int64_t(v) * h->height / h->finalHeight);
            };
            raw = PlRect{sx(px.left), sy(px.top), sx(px.right), sy(px.bottom)};
        }
    }
    const std::uint32_t res = resIndex < kModelMaxResolutions ? resIndex : 0;
    const auto resW = static_cast<std::int32_t>(model->res[res].width);
    const auto resH = static_cast<std::int32_t>(model->res[res].height);
    CamRect win{};
    {
        // Taken after pipeLock was released, so the two locks are not nested here.
        std::lock_guard lock(cam->roiLock);
        win = cam->window;
    }
    // An empty window means the whole frame is read out.
    if (win.isEmpty())
        win = CamRect{0, 0, resW, resH};
    if (topDown.load()) {
        // Mirrors the window vertically to match the rectangle's row order: in 3000 rows, 500 to
        // 1500 becomes 1500 to 2500. The old top is still needed for the new bottom, hence the
        // temporary.
        const std::int32_t top = resH - win.bottom;
        win.bottom = resH - win.top;
        win.top = top;
    }
    // A rectangle that is not wholly inside the window is not sent, which also keeps the unsigned
    // offsets below from wrapping.
    if (raw.left < win.left || raw.right > win.right || raw.top < win.top || raw.bottom > win.bottom ||
        !ispStarted.load())
        return;
    // The processor counts rows from the window's bottom edge.
    const auto x = static_cast<std::uint16_t>(raw.left - win.left);
    const auto w = static_cast<std::uint16_t>(raw.right - raw.left);
    // With a window bottom of 2500 and a rectangle bottom of 2300, the offset is 200.
    const auto y = static_cast<std::uint16_t>(win.bottom - raw.bottom);
    const auto hgt = static_cast<std::uint16_t>(raw.bottom - raw.top);
    switch (which) {
    case IspRect::Ae:
        cam->IspSetAERect(x, w, y, hgt);
        break;
    case IspRect::Awb:
        cam->IspSetAWBRect(x, w, y, hgt);
        break;
    case IspRect::Abb:
        cam->IspSetABBRect(x, w, y, hgt);
        break;
    }
}

// ---- level range ----

HRESULT PlBase::PlbPutLevelRange(const std::uint8_t low[4], const std::uint8_t high[4])
{
    if (!low || !high)
        return E_POINTER;
    std::uint8_t lo[4], hi[4];
    openInverted(low, high, lo, hi);
    const bool cameraApplies = hasFlag(MF_LEVELRANGE);
    return withPipeline(*this, [&](auto& p) {
        // The pipeline applies the range itself unless the camera does; applying it in both would
        // stretch the image twice.
        if (!cameraApplies)
            return PlSetLevelRange(&p, lo, hi);
        keepLevelRange(p, lo, hi);
        return S_OK;
    });
}

HRESULT PlBase::SetLevelRangeV2(std::int16_t mode, const CamRect* rect, const std::uint16_t* low,
                                const std::uint16_t* high)
{
    const auto bytes = [](const std::uint16_t* v, std::uint8_t out[4]) {
        // Just the low byte of each word counts, so 0x01FF is taken as 255.
        for (int c = 0; c < 4; ++c)
            out[c] = static_cast<std::uint8_t>(v[c] & 0xFFu);
    };
    // Where the pipeline applies the range, two modes exist: 0 sets the given range and 1 derives
    // one from the histogram. The rectangle is not used on this path.
    if (!hasFlag(MF_LEVELRANGE)) {
        if (mode == 0) {
            if (!low || !high)
                return E_POINTER;
            std::uint8_t lo[4], hi[4];
            bytes(low, lo);
            bytes(high, hi);
            return PlbPutLevelRange(lo, hi);
        }
        if (mode == 1) {
            PlbLevelRangeAuto();
            return S_OK;
        }
        return E_INVALIDARG;
    }
    // Modes 0 and -2 carry a range and need both arrays; 1, 2 and -1 ignore them.
    if (mode != 0 && mode != 1 && mode != 2 && mode != -1 && mode != -2)
        return E_INVALIDARG;
    if ((mode == 0 || mode == -2) && (!low || !high))
        return E_POINTER;
    // Checked against the raw size of the resolution in use. A null rectangle leaves levelRangeRoi
    // as it was.
    if (rect) {
        std::int32_t w = 0, h = 0;
        rawSize(resIndex, w, h);
        if (rect->left < 0 || rect->top < 0 || rect->right > w || rect->bottom > h)
            return E_INVALIDARG;
        levelRangeRoi = *rect;
    }
    // The camera and the configuration get the mode as an unsigned word, so -2 is written as 65534
    // and -1 as 65535.
    const auto wire = static_cast<std::uint16_t>(mode);
    switch (mode) {
    case 0:
    case -2: {
        levelRangeMode = mode;
        std::uint8_t lo[4], hi[4];
        bytes(low, lo);
        bytes(high, hi);
        // The pipeline and the configuration get the range even while the camera is stopped;
        // S_FALSE below then says it was not sent.
        PlbPutLevelRange(lo, hi);
        if (cfg)
            cfg->put_level_range(wire, low, high);
        log_print("%s: %hu, low = (%hu, %hu, %hu, %hu), high = (%hu, %hu, %hu, %hu)", "SetLevelRangeV2", wire, low[0],
                  low[1], low[2], low[3], high[0], high[1], high[2], high[3]);
        if (!started.load() || !cam)
            return S_FALSE;
        if (mode == 0)
            return cam->bWriteLevelRange(0, rect, low, high);
        // The camera passes the full range while the pipeline holds the given one.
        static constexpr std::uint16_t kOpenLow[4] = {0, 0, 0, 0};
        static constexpr std::uint16_t kOpenHigh[4] = {255, 255, 255, 255};
        return cam->bWriteLevelRange(0, rect, kOpenLow, kOpenHigh);
    }
    case 1:
    case 2: {
        levelRangeMode = mode;
        log_print("%s: %hu", "SetLevelRangeV2", wire);
        if (started.load() && cam) {
            const HRESULT hr = cam->bWriteLevelRange(wire, rect, nullptr, nullptr);
            if (FAILED(hr))
                return hr;
        }
        // Mode 1 starts the count SaveLevelRange uses to choose the report to store, so nothing is
        // saved yet. Mode 2 has no range to store, just the mode itself.
        if (mode == 1)
            levelRangeSaves = 0;
        else if (cfg)
            cfg->put_ushort("LevelRange", 2);
        return S_OK;
    }
    default:  // -1: a command to the camera; the mode in force stays
        if (!started.load() || !cam)
            return S_FALSE;
        return cam->bWriteLevelRange(wire, rect, nullptr, nullptr);
    }
}

void PlBase::CalcLevelRangeAuto(const float histograms[4][256], std::uint8_t low[4], std::uint8_t high[4], bool bgr)
{
    // Level channel -> histogram (0 grey, 1..3 the colours in output order).
    const int source[4] = {bgr ? 3 : 1, 2, bgr ? 1 : 3, 0};
    // Start at the opposite ends, so the first channel replaces both.
    std::uint8_t lowest = 255, highest = 0;
    for (int c = 0; c < 4; ++c) {
        const float* h = histograms[source[c]];
        double s = 0;
        // Adds bins from the dark end and stops when the next one would take the sum further from
        // the cut than it is now. With 0.002, 0.003, 0.004 the sum is 0.005 after bin 1, and 0.009
        // would be further from 0.006, so low becomes 2. An empty next bin leaves the distance
        // equal and the walk goes on.
        for (int i = 0; i < 255; ++i) {
            s += h[i];
            if (std::fabs(s + h[i + 1] - kLevelCut) > std::fabs(s - kLevelCut)) {
                low[c] = static_cast<std::uint8_t>(i + 1);
                break;
            }
        }
        s = 0;
        // The same walk from the bright end: those weights in bins 255, 254 and 253 give a high of
        // 253. If a walk reaches its end without stopping, the caller's value stays, so both
        // arrays must be filled beforehand.
        for (int i = 255; i >= 1; --i) {
            s += h[i];
            if (std::fabs(s + h[i - 1] - kLevelCut) > std::fabs(s - kLevelCut)) {
                high[c] = static_cast<std::uint8_t>(i - 1);
                break;
            }
        }
        lowest = std::min(lowest, low[c]);
        highest = std::max(highest, high[c]);
    }
    // All channels share the lowest low and the highest high; separate ranges would stretch the
    // colours differently and shift the balance.
    for (int c = 0; c < 4; ++c) {
        low[c] = lowest;
        high[c] = highest;
    }
    log_print("%s: %hhu, %hhu", "CalcLevelRangeAuto", lowest, highest);
}

void PlBase::PlbLevelRangeAuto()
{
    if (hasFlag(MF_LEVELRANGE))
        return;
    // A private copy, so the calculation runs with no lock held and frames are not delayed;
    // PlbPutLevelRange then takes pipeLock itself.
    std::vector<float> copy(4 * 256);
    {
        std::shared_lock lock(pipeLock);
        PipelineHead* h = head();
        if (!h)
            return;
        // mtxHisto is taken inside pipeLock, which keeps h alive while the histogram is copied.
        std::lock_guard histo(*h->mtxHisto);
        std::memcpy(copy.data(), h->PlHistogram, sizeof h->PlHistogram);
    }
    // The fully open range, which remains for a channel whose histogram never meets the cut.
    std::uint8_t low[4] = {0, 0, 0, 0};
    std::uint8_t high[4] = {255, 255, 255, 255};
    CalcLevelRangeAuto(reinterpret_cast<const float(*)[256]>(copy.data()), low, high, bgr != 0);
    PlbPutLevelRange(low, high);
}

void PlBase::SaveLevelRange(const std::uint8_t low[4], const std::uint8_t high[4])
{
    // Stores a range only for mode 1; in the other modes the camera's reports are not saved.
    if (levelRangeMode.load() != 1)
        return;
    // The camera's range settles on the second frame after the request: store that one only.
    if (levelRangeSaves.fetch_add(1) != 1)
        return;
    log_print("%s: low = (%hu, %hu, %hu, %hu), high = (%hu, %hu, %hu, %hu)", "SaveLevelRange", low[0], low[1], low[2],
              low[3], high[0], high[1], high[2], high[3]);
    if (!cfg)
        return;
    // Recorded as mode 0 with fixed values, so the configuration holds the range that was found
    // and not a request to measure again.
    cfg->put_ushort("LevelRange", 0);
    // The cast keeps the bit pattern, so four channels of 255 are stored as -1.
    cfg->put_int("LevelRangeLow", static_cast<std::int32_t>(packLevels(low)));
    cfg->put_int("LevelRangeHigh", static_cast<std::int32_t>(packLevels(high)));
}

void PlBase::takeCameraLevelRange(const void* raw, std::size_t pixelBytes)
{
    // Caller holds pipeLock shared.
    const auto* trailer = static_cast<const std::uint8_t*>(raw) + pixelBytes;
    // Bit 0 says whether the camera's range is present. The buffer must reach at least 2130 bytes
    // past the pixels, as this is the highest offset read.
    if ((trailer[kCameraLevelValid] & 1) == 0)
        return;
    const std::uint8_t l = trailer[kCameraLevelLow];
    const std::uint8_t hgh = trailer[kCameraLevelHigh];
    // The camera reports one pair, which stands for all four channels.
    const std::uint8_t low[4] = {l, l, l, l};
    const std::uint8_t high[4] = {hgh, hgh, hgh, hgh};
    std::uint8_t lo[4], hi[4];
    openInverted(low, high, lo, hi);
    if (PipelineHead* h = head())
        keepLevelRange(*h, lo, hi);
    // Raised after the settings hold the new range, so a listener that reads them finds it. It
    // runs under the caller's shared pipeLock and so must not wait for anything that needs the
    // lock exclusively.
    if (onEvent)
        onEvent(EV_LEVELRANGE_CHANGED);
    SaveLevelRange(low, high);
}

// ---- the camera's processor ----

bool PlBase::ispWritable() const { return !(cfg && cfg->bRaw.load()); }

std::uint8_t PlBase::PlbPixelBits() const
{
    // Tested from the widest down, so the widest format a model has decides; FMT10 counts as 12
    // bits.
    if (hasFlag(MF_RGB888))
        return 24;
    if (hasFlag(MF_RAW16))
        return 16;
    if (hasFlag(MF_RAW14))
        return 14;
    if (hasFlag(MF_RAW12) || hasFlag(MF_FMT10))
        return 12;
    if (hasFlag(MF_RAW10))
        return 10;
    return 8;
}

void PlBase::PlbIspGamma(const void* table, std::uint32_t bits)
{
    // A table of more than 16 bits has indexes a 16-bit word cannot express, so it is refused
    // along with a missing table, a stopped processor and a fixed gamma.
    if (!table || !cam || !ispStarted.load() || cam->IspGammaFixed() || bits > 16)
        return;
    if (bits > 8) {
        cam->IspSetGamma(static_cast<const std::uint16_t*>(table), bits);
        return;
    }
    // An 8-bit pipeline's table is bytes; the camera takes words.
    const auto* bytesIn = static_cast<const std::uint8_t*>(table);
    // The table has one entry per input value, 256 at 8 bits; the range constructor widens each
    // byte to a word.
    std::vector<std::uint16_t> words(bytesIn, bytesIn + (std::size_t{1} << bits));
    cam->IspSetGamma(words.data(), bits);
}

void PlBase::PlbIspReset()
{
    if (!hasFlag(MF_ISP) || !cam)
        return;
    const bool raw = cfg && cfg->bRaw.load();
    const bool live = ispStarted.load();
    // A stage is set to neutral in raw mode or when its global switch is off. Otherwise it is left
    // for the rebuild at the end.
    if ((raw || !g_ispWB) && live)
        cam->IspSetWB(kUnityGain, kUnityGain, kUnityGain);
    // Black balance has no global switch, so raw mode alone clears it.
    if (raw && live)
        cam->IspSetBB(0, 0, 0);
    if ((raw || !g_ispMatrix) && live) {
        static constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        cam->IspSetMatrix(kIdentity);
    }
    if (raw || !g_ispGamma) {
        // RGB888 reports 24 bits for the whole pixel; the cut to 16 keeps the table at 65536
        // entries and its values within a word.
        const std::uint8_t bits = std::min<std::uint8_t>(PlbPixelBits(), 16);
        std::vector<std::uint16_t> identity(std::size_t{1} << bits);
        for (std::size_t i = 0; i < identity.size(); ++i)
            identity[i] = static_cast<std::uint16_t>(i);
        if (live && !cam->IspGammaFixed())
            cam->IspSetGamma(identity.data(), bits);
    }
    // The pipeline's own matrix, tone and white balance, which reach the camera through the
    // processor callbacks.
    withPipeline(*this, [&](auto& p) {
        // Must follow the neutral values above, or they would overwrite what the rebuild sends. In
        // raw mode the callbacks drop the rebuilt values through ispWritable, and the neutral ones
        // stay.
        BuildColorTables(&p);
        UpdateToneLut(&p);
        UpdateWbLut(&p);
        return S_OK;
    });
}

void PlBase::cbIspMatrix(const double* matrix, void* ctx)
{
    auto* self = static_cast<PlBase*>(ctx);
    // Called by the pipeline with the controller as ctx. Nothing is sent without a camera, in raw
    // mode, with the switch off or before the processor has started.
    if (self && self->cam && self->ispWritable() && g_ispMatrix && self->ispStarted.load())
        self->cam->IspSetMatrix(matrix);
}

void PlBase::cbIspWb(std::uint32_t r, std::uint32_t g, std::uint32_t b, void* ctx)
{
    auto* self = static_cast<PlBase*>(ctx);
    if (self && self->cam && self->ispWritable() && g_ispWB && self->ispStarted.load())
        self->cam->IspSetWB(static_cast<std::int32_t>(r), static_cast<std::int32_t>(g), static_cast<std::int32_t>(b));
}

void PlBase::cbIspBb(const std::uint16_t* offsets, void* ctx)
{
    auto* self = static_cast<PlBase*>(ctx);
    // Follows the same conditions as the matrix, but without a global switch.
    if (self && self->cam && self->ispWritable() && self->ispStarted.load())
        self->cam->IspSetBB(offsets[0], offsets[1], offsets[2]);
}

void PlBase::cbIspGamma(const void* table, std::uint32_t bits, void* ctx)
{
    auto* self = static_cast<PlBase*>(ctx);
    // The checks for a camera and a started processor are left to PlbIspGamma.
    if (self && self->ispWritable() && g_ispGamma)
        self->PlbIspGamma(table, bits);
}

// ---- one-shot balance results ----

HRESULT PlBase::PlbAwbOnce(TempTintDoneFn fn, void* ctx)
{
    // Stored before the measurement starts, because a frame thread may deliver the result before
    // PL_AwbOnce has returned.
    awbTempTintDone_.set(fn, ctx);
    return withPipeline(*this, [&](auto& p) {
        log_print("%s", "PL_AwbOnce");
        return PL_AwbOnce(&p);
    });
}

HRESULT PlBase::PlbAwbInit(WbGainDoneFn fn, void* ctx)
{
    // The gain result has its own slot, so it does not replace a waiting temperature and tint
    // callback.
    awbGainDone_.set(fn, ctx);
    return withPipeline(*this, [&](auto& p) {
        log_print("%s", "PL_AwbInit");
        return PL_AwbInit(&p);
    });
}

HRESULT PlBase::PlbAbbOnce(BlackBalanceDoneFn fn, void* ctx)
{
    abbDone_.set(fn, ctx);
    return withPipeline(*this, [&](auto& p) {
        log_print("%s", "PL_AbbOnce");
        return PL_AbbOnce(&p);
    });
}

void PlBase::cbAwbTempTint(int temperature, int tint, void* ctx)
{
    auto* self = static_cast<PlBase*>(ctx);
    if (!self)
        return;
    // take() yields the function together with its context, so the two cannot come from different
    // requests; with no function waiting the result is dropped.
    if (const auto [fn, fnCtx] = self->awbTempTintDone_.take(); fn)
        fn(temperature, tint, fnCtx);
}

void PlBase::cbAwbGain(const std::int32_t* gains, void* ctx)
{
    auto* self = static_cast<PlBase*>(ctx);
    if (!self)
        return;
    if (const auto [fn, fnCtx] = self->awbGainDone_.take(); fn)
        fn(gains, fnCtx);
}

void PlBase::cbAbb(const std::uint16_t* offsets, void* ctx)
{
    auto* self = static_cast<PlBase*>(ctx);
    if (!self)
        return;
    // As with the other two results, offsets is passed straight through, so a receiver that needs
    // the values later should copy them during the call.
    if (const auto [fn, fnCtx] = self->abbDone_.take(); fn)
        fn(offsets, fnCtx);
}

}  // namespace halvec
