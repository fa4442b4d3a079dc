/*
 * Creates, configures and destroys a pipeline, and keeps its settings block in step with the
 * values and tables derived from it. PL_New fills the object, then either loads settings or checks
 * the saved block and hands it to PlApplyAll. The setters afterwards follow one of three routes:
 * exposure state changes under mtxAe, table inputs change inside a PlTableWriter scope together
 * with the refill, and flag bits or single fields change through atomics. White balance works
 * either by temperature and tint or by three gains, as PlTempTintMode decides, and several setters
 * refuse the mode they don't belong to.
 */
#include "pipeline/pipeline.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "pipeline/color_tables.h"
#include "pipeline/pl_log.h"
#include "pipeline/pl_persistence.h"
#include "pipeline/tone_curve.h"
#include "pipeline/white_balance.h"
#include "runtime/implcfg.h"

namespace halvec {

namespace {

// The imaging kit is not part of this build: its permission stays off and its scratch memory is
// never allocated, whatever the process option says.
constexpr bool kImagingKitPresent = false;
// The colour matrix counts as the identity within a float's epsilon.
constexpr double kIdentityTolerance = 1.1920928955078125e-07;
// A matrix row summing to less than this cannot be normalised (its scale would exceed 1e6).
constexpr double kMinRowSum = 1e-6;
// Exposure range when the controller gives none: 1 us to the 32-bit maximum, 10 ms default.
constexpr std::uint32_t kFallbackExposureRange[3] = {1, 0xFFFFFFFFu, 10000};
constexpr double kVignetMidPointDefault = 0.125;
constexpr double kVignetAmountLimit = 100.0;
constexpr double kVignetMidPointLimit = 0.25;
// Hue, saturation, brightness, contrast and gamma limits.
constexpr int kHueLimit = 180;
// Saturation 128 is unity in HueSaturationMatrix, so 255 is a factor of just under 2.
constexpr int kSatMax = 255;
constexpr int kBriLimit = 64;
constexpr int kConLimit = 100;
constexpr int kGammaMin = 20;
constexpr int kGammaMax = 180;
constexpr int kUsmStrengthMax = 500;
constexpr int kUsmRadiusMax = 10;
// Also stands in for a radius of 0 in PL_SetUSM.
constexpr int kUsmRadiusDefault = 2;

// Tests run from deepest to shallowest, so a model that supports several raw depths gets the
// largest. PF_FMT10 counts as 12 bits, unlike PF_RAW10.
std::uint8_t modelDepthOf(const std::uint8_t* fs)
{
    if (fs[PF_RAW16])
        return 16;
    if (fs[PF_RAW14])
        return 14;
    if (fs[PF_RAW12] || fs[PF_FMT10])
        return 12;
    if (fs[PF_RAW10])
        return 10;
    return 8;
}

std::uint8_t channelsOf(std::uint32_t outputFormat)
{
    switch (outputFormat) {
    case OF_GREY8:
    case OF_GREY16:
        return 1;
    case OF_RGB32:
    case OF_RGB64:
        return 4;
    default:
        return 3;
    }
}

// For w = 1000 this gives left 400 and right 600. The width is w / 5 in integers, so a side below
// 5 pixels yields an empty rectangle.
void setMiddleFifth(PlRect& rc, std::int32_t w, std::int32_t h)
{
    rc.left = 2 * w / 5;
    rc.right = rc.left + w / 5;
    rc.top = 2 * h / 5;
    rc.bottom = rc.top + h / 5;
}

void setDefaultRect(std::int32_t r[4])
{
    r[0] = r[1] = kRectDefaultLow;
    r[2] = r[3] = kRectDefaultHigh;
}

// Fixes the colour settings of a mono camera to neutral values. Both fillDefaults and sanitise use
// it, so a stored block can't bring colour adjustments back.
void pinMono(PlSettings& s)
{
    s.Hue = 0;
    s.Saturation = 128;
    s.Brightness = 0;
    s.WhiteBalanceTemp = kTempDefault;
    s.WhiteBalanceTint = kTintDefault;
    s.MonochromeEnable = 1;
}

// Reads cfg, modelFacts, exposureRange, hasAePercent and hasAntiShutter, so PL_New must have set
// these before it calls here.
void fillDefaults(const PipelineHead* pl, PlSettings& s)
{
    s = PlSettings{};
    s.AutoExposureTarget = 120;
    s.ExposureAGain = pl->modelFacts.gainDefault;
    // Auto exposure starts on unless a configuration is present and turns it off.
    s.AutoExposureEnable = (pl->cfg && !pl->cfg->bAe) ? 0 : 1;
    s.ExposureTime = pl->exposureRange[2];
    s.Saturation = 128;
    s.Gamma = 100;
    s.MonochromeEnable = pl->isMono() ? 1 : 0;
    s.AePercent = pl->hasAePercent ? 10 : 0;
    s.AntiShutterEffect = pl->hasAntiShutter ? 1 : 0;
    if (PlTempTintMode(pl)) {
        s.WhiteBalanceTemp = kTempDefault;
        s.WhiteBalanceTint = kTintDefault;
    } else {
        for (int c = 0; c < 3; ++c)
            s.setRgbGain(c, 128);
        s.setRgbGain(3, 0);
    }
    for (int c = 0; c < 4; ++c) {
        s.LevelRangeLow[c] = 0;
        s.LevelRangeHigh[c] = 255;
    }
    setDefaultRect(s.AERect);
    setDefaultRect(s.AWBRect);
    setDefaultRect(s.ABBRect);
    s.vignetMidPoint = kVignetMidPointDefault;
    s.HZ50 = 2;
    std::uint32_t f = pl_flags::kDefault;
    const PlModelFacts& m = pl->modelFacts;
    // The two low bits of defaultCG map to separate flag bits: 2 sets only kCgBit1. Models without
    // kCg keep both bits as kDefault has them.
    if (m.flags & pl_model::kCg)
        f |= (m.defaultCG & 1 ? pl_flags::kCgBit0 : 0) | (m.defaultCG & 2 ? pl_flags::kCgBit1 : 0);
    if ((m.flags & pl_model::kLowNoise) && m.defaultLowNoise)
        f |= pl_flags::kLowNoise;
    s.flags = f;
    s.AePolicy = 1;
    s.AeThreshold = 5;
    // Has to follow the colour defaults above, because it overwrites them.
    if (pl->isMono())
        pinMono(s);
    s.pipelineMode = 0xFF;
}

// std::clamp returns NaN unchanged, since each comparison with it is false, so non-finite values
// are replaced before clamping.
double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// Brings a stored block (saved settings or a preset) into the ranges the stages rely on.
void sanitise(const PipelineHead* pl, PlSettings& s)
{
    // The same limits as PL_SetAutoExpoTarget, but a stored value is pulled into range where the
    // setter rejects it.
    s.AutoExposureTarget = std::clamp<std::uint8_t>(s.AutoExposureTarget, 16, 220);
    if (!pl->isMono()) {
        s.Hue = std::clamp(s.Hue, -kHueLimit, kHueLimit);
        s.Saturation = std::clamp(s.Saturation, 0, kSatMax);
        s.Brightness = std::clamp(s.Brightness, -kBriLimit, kBriLimit);
        // In gain mode nothing is clamped here; PlApplyAll limits the gains to 1..255 when it
        // takes them over.
        if (PlTempTintMode(pl)) {
            s.WhiteBalanceTemp = std::clamp(s.WhiteBalanceTemp, kTempMin, kTempMax);
            s.WhiteBalanceTint = std::clamp(s.WhiteBalanceTint, kTintMin, kTintMax);
        }
    } else {
        pinMono(s);
    }
    s.Contrast = std::clamp(s.Contrast, -kConLimit, kConLimit);
    s.Gamma = std::clamp(s.Gamma, kGammaMin, kGammaMax);
    s.vignetAmount = std::clamp(finiteOr(s.vignetAmount, 0.0), -kVignetAmountLimit, kVignetAmountLimit);
    s.vignetMidPoint = std::clamp(finiteOr(s.vignetMidPoint, kVignetMidPointDefault), 0.0, kVignetMidPointLimit);
    // An empty or inverted rectangle is replaced as a whole, not repaired edge by edge.
    if (s.ABBRect[0] >= s.ABBRect[2] || s.ABBRect[1] >= s.ABBRect[3])
        setDefaultRect(s.ABBRect);
    // An inverted level range would divide by zero or wrap in the level stage.
    for (int c = 0; c < 4; ++c) {
        if (s.LevelRangeLow[c] >= s.LevelRangeHigh[c]) {
            s.LevelRangeLow[c] = 0;
            s.LevelRangeHigh[c] = 255;
        }
    }
    // Offsets above the pipeline's depth would subtract more than any sample holds.
    for (auto& o : s.blackOffset)
        o = static_cast<std::uint16_t>(std::min<std::uint32_t>(o, pl->tmax()));
    // Bits 16-19 carry the pixel format only inside a preset record.
    s.flags &= ~pl_flags::kPresetFormatMask;
}

// Clears, then sets, bits of settings.flags in one atomic step. A failed exchange reloads old, and
// the new value is computed again from it, so bits that another thread changed meanwhile survive.
// Setters that own different bits can therefore run side by side without a lock.
void updateFlags(PipelineHead* pl, std::uint32_t clear, std::uint32_t set)
{
    std::atomic_ref<std::uint32_t> flags(pl->settings.flags);
    std::uint32_t old = flags.load();
    while (!flags.compare_exchange_weak(old, (old & ~clear) | set)) {
    }
}

// Indices 0, 4 and 8 are the diagonal, which is what k % 4 == 0 selects.
bool matrixIsIdentity(const double m[9])
{
    for (int k = 0; k < 9; ++k)
        if (std::fabs(m[k] - (k % 4 == 0 ? 1.0 : 0.0)) > kIdentityTolerance)
            return false;
    return true;
}

// Fills the tables that depend on no setting. It runs once, from PL_New, before the object is
// handed out.
template <typename S>
void buildConstantTables(PipelineT<S>* pl)
{
    for (int i = 0; i < PipelineT<S>::kEntries; ++i) {
        pl->lumaWeight[0][i] = 0.299 * i;
        pl->lumaWeight[1][i] = 0.587 * i;
        pl->lumaWeight[2][i] = 0.114 * i;
    }
    // Entries aren't limited to 0..255: 16 maps to 0, 0 to -18 and 255 to 278. Code that adds
    // chroma to them has to clamp the result.
    for (int i = 0; i < 256; ++i)
        pl->yuvLuma[i] = static_cast<std::int32_t>((i - 16) * 1.164);
    // FillWbLut leaves the tables alone while the gains are equal, so each set needs valid
    // contents from the start.
    for (auto& t : pl->tables)
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < PipelineT<S>::kEntries; ++i)
                t.wb[c][i] = static_cast<S>(i);
}

// Rows are padded to a multiple of 4 bytes: 5 pixels of 3 one-byte channels take 15 bytes and
// become 16. Widening w first keeps the product out of 32-bit arithmetic.
std::size_t rowBytes(std::int32_t w, std::uint8_t channels, std::size_t sampleBytes)
{
    return (static_cast<std::size_t>(w) * channels * sampleBytes + 3) & ~std::size_t{3};
}

// Shared by flat-field and dark-field correction, which pass their own mutex, state and callback.
// The value is a command: 0 off, 1 on, all ones to clear, and 0xFF0000nn to set the number of
// frames to average, so 0xFF00000A sets 10. A count of 0 is refused. Switching off keeps the
// captured data, so a later 1 works without a new capture.
HRESULT setCorrectionStatus(PipelineHead* pl, std::mutex& mtx, std::uint8_t& on, std::uint8_t& capturing,
                            std::uint8_t& valid, std::uint8_t& toAverage, std::uint8_t& captured, void (*notify)(void*),
                            std::uint32_t value)
{
    constexpr std::uint32_t kClear = 0xFFFFFFFFu;
    constexpr std::uint32_t kAverageTag = 0xFF000000u;
    bool callNotify = false;
    HRESULT hr = S_OK;
    {
        std::lock_guard<std::mutex> lock(mtx);
        if (value == 0) {
            on = 0;
        } else if (value == 1) {
            // Correction can't be switched on before valid data exists. The early return releases
            // the lock through the guard and leaves the state unchanged.
            if (!valid)
                return E_UNEXPECTED;
            on = 1;
        } else if (value == kClear) {
            // Clearing data that does not exist changes nothing and tells nobody.
            const bool had = valid || capturing || captured;
            on = 0;
            capturing = 0;
            valid = 0;
            toAverage = 0;
            captured = 0;
            if (had)
                callNotify = true;
            else
                hr = S_FALSE;
        } else if ((value & 0xFFFFFF00u) == kAverageTag && (value & 0xFF) != 0) {
            toAverage = static_cast<std::uint8_t>(value & 0xFF);
        } else {
            return E_INVALIDARG;
        }
    }
    // Called after the lock is released: std::mutex isn't recursive, so a callback that asked for
    // the status again on this thread would otherwise deadlock.
    if (callNotify && notify)
        notify(pl->callbacks.ctx);
    return hr;
}

}  // namespace

// Without a configuration, temperature and tint mode applies. A false result therefore implies
// that cfg is not null.
bool PlTempTintMode(const PipelineHead* pl) { return !pl->cfg || pl->cfg->bTempTint; }

PlSettings PlDefaultSettings(const PipelineHead* pl)
{
    PlSettings s;
    fillDefaults(pl, s);
    return s;
}

void PlCheckSettings(const PipelineHead* pl, PlSettings& s) { sanitise(pl, s); }

// Reads the word that updateFlags changes with compare-and-swap. The const_cast is there because
// atomic_ref is bound to a non-const object; nothing is written.
std::uint32_t PlLoadFlags(const PipelineHead* pl)
{
    return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(pl->settings.flags)).load();
}

// Row 0 describes a mosaic with green at (0, 0), red to its right and blue below it: indices 0, 2
// and 1 hold 1, 2 and 0. For RGB order, 2 - v swaps red and blue and leaves green at 1.
void PlBuildCfaChannel(std::uint8_t table[4][4], bool bgr)
{
    // Index (x & 1) x 2 + (y & 1); rows for the BGR byte order, red = 2, blue = 0.
    static constexpr std::uint8_t kBgr[4][4] = {{1, 0, 2, 1}, {2, 1, 1, 0}, {0, 1, 1, 2}, {1, 2, 0, 1}};
    for (int o = 0; o < 4; ++o)
        for (int k = 0; k < 4; ++k)
            table[o][k] = bgr ? kBgr[o][k] : static_cast<std::uint8_t>(2 - kBgr[o][k]);
}

// Rounds to the nearest pixel and limits the result to 0..size - 1. A fraction equal to
// kFractionScale on a side of 1000 computes 1000 and comes back as 999, so the result can index
// the frame directly. Negative fractions and a size below 1 give 0.
std::int32_t PlFractionToPixel(std::int32_t fraction, std::int32_t size)
{
    const std::int64_t v = (static_cast<std::int64_t>(fraction) * size + kFractionScale / 2) / kFractionScale;
    if (v > 0xFFFFFFFFll || size < 1)
        return 0;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, size - 1));
}

// The inverse of PlFractionToPixel, also rounded to nearest. A negative pixel or a size of 0 gives
// 0, and results above the int32 maximum are capped there.
std::int32_t PlPixelToFraction(std::int32_t pixel, std::int32_t size)
{
    if (size <= 0)
        return 0;
    const std::int64_t v = (static_cast<std::int64_t>(pixel) * kFractionScale + size / 2) / size;
    if (v > 0xFFFFFFFFll || v < 0)
        return 0;
    return static_cast<std::int32_t>(std::min<std::int64_t>(v, 0x7FFFFFFF));
}

void PlRectToPixels(const std::int32_t f[4], std::int32_t w, std::int32_t h, PlRect& px)
{
    px.left = PlFractionToPixel(f[0], w);
    px.top = PlFractionToPixel(f[1], h);
    px.right = PlFractionToPixel(f[2], w);
    px.bottom = PlFractionToPixel(f[3], h);
    // Reversed corners are swapped, so callers get left <= right and top <= bottom. The two can
    // still be equal when both fractions fall on one pixel.
    if (px.right < px.left)
        std::swap(px.left, px.right);
    if (px.bottom < px.top)
        std::swap(px.top, px.bottom);
}

void PlRectToFractions(const PlRect& px, std::int32_t w, std::int32_t h, std::int32_t f[4])
{
    f[0] = PlPixelToFraction(px.left, w);
    f[1] = PlPixelToFraction(px.top, h);
    f[2] = PlPixelToFraction(px.right, w);
    f[3] = PlPixelToFraction(px.bottom, h);
}

// Recomputes everything derived from pl->settings: pixel rectangles, white-balance gains and the
// four kinds of table. The block must have been through sanitise first, because the fills rely on
// its ranges. With rgbFromBlock false, gain mode keeps the current wbGain and ignores the gains in
// the block.
template <typename S>
void PlApplyAll(PipelineT<S>* pl, bool rgbFromBlock)
{
    PlSettings& s = pl->settings;
    PlRectToPixels(s.AERect, pl->width, pl->height, pl->aeRectPx);
    PlRectToPixels(s.AWBRect, pl->width, pl->height, pl->awbRectPx);
    PlRectToPixels(s.ABBRect, pl->width, pl->height, pl->abbRectPx);
    // One writer spans all four fills, so they go into the same table set. The gains are set
    // inside this scope and before FillWbLut, which reads them.
    PlTableWriter<S> w(pl->tableSync, pl->tables);
    if (PlTempTintMode(pl)) {
        TempTintToGain(s.WhiteBalanceTemp, s.WhiteBalanceTint, pl->wbGain);
    } else {
        if (rgbFromBlock)
            for (int c = 0; c < 3; ++c)
                pl->wbGain[c] = s.rgbGain(c);
        // Keeps each gain at 1 or more, since the smallest base-times-white-balance product is the
        // divisor in FillWbLut.
        for (auto& g : pl->wbGain)
            g = std::clamp(g, 1, 255);
    }
    FillLevelRange(pl, w.tables());
    FillWbLut(pl, w.tables());
    FillColorTables(pl, w.tables());
    FillToneLut(pl, w.tables());
}

// Returns null for a size below 1 or when memory runs out; the unique_ptr frees a half-built
// object on those paths. On success the caller owns the pipeline and gives it back through
// PL_Delete. Worker threads aren't started here, that is left to PL_Start.
template <typename P>
P* PL_New(const PlNewParams& np)
{
    using S = typename P::Sample;
    if (pl_log::debug())
        log_print("%s: ColorBGR = %s", "PL_New", np.bgr ? "true" : "false");
    if (np.width < 1 || np.height < 1)
        return nullptr;
    std::unique_ptr<P> pl(new (std::nothrow) P());
    if (!pl)
        return nullptr;
    pl->mtxAe = std::make_unique<std::mutex>();
    pl->mtxHisto = std::make_unique<std::mutex>();
    pl->mtxFfc = std::make_unique<std::mutex>();
    pl->mtxDfc = std::make_unique<std::mutex>();

    pl->callbacks = np.callbacks;
    pl->UseSimd = (g_sdkFlags & OPT_SIMD) ? 1 : 0;
    pl->UseIpp = (kImagingKitPresent && (g_sdkFlags & OPT_IPP)) ? 1 : 0;
    pl->pixelFormat = np.pixelFormat;
    if (np.formatSupport)
        std::copy(np.formatSupport, np.formatSupport + kPixelFormatCount, pl->formatSupport);
    // The depth comes from formatSupport, so the copy above has to happen first. An 8-bit pipeline
    // works at bitdepth 8 even on a deeper model, while modelDepth keeps the model's own depth.
    pl->modelDepth = modelDepthOf(pl->formatSupport);
    pl->bitdepth = sizeof(S) == 1 ? 8 : pl->modelDepth;
    pl->usb3 = np.usb3;
    pl->ispHasBB = np.ispHasBB;
    pl->ispGammaFixed = np.ispGammaFixed;
    pl->outputFormat = np.outputFormat;
    pl->bayerOrder = np.bayerOrder;
    pl->OutChannels = channelsOf(np.outputFormat);
    pl->hasAePercent = np.hasAePercent;
    pl->hasAntiShutter = np.hasAntiShutter;
    pl->multiThread = np.multiThread;
    PL_SetByteOrder(pl.get(), np.bgr != 0);
    pl->TopDown = np.TopDown;
    pl->defaultAePolicy = 1;
    pl->model = np.model;
    pl->modelFacts = np.modelFacts;
    pl->cfg = np.cfg;
    pl->resIndex = np.resIndex;
    pl->perResExposure = np.perResExposure;
    pl->finalWidth = np.finalWidth;
    pl->finalHeight = np.finalHeight;
    pl->width = np.width;
    pl->height = np.height;
    pl->aeGainMin = np.modelFacts.gainMin;
    pl->aeGainMax = np.modelFacts.gainMax;
    const std::uint32_t* range = np.exposureRange ? np.exposureRange : kFallbackExposureRange;
    std::copy(range, range + 3, pl->exposureRange);
    pl->aeTimeMin = range[0];
    pl->aeTimeMax = range[1];
    pl->curTime = range[2];
    // The limits are taken as a set: if either pair is inverted, all four are ignored and the
    // model's gain range and the exposure range stay in force.
    if (np.aeLimits && np.aeLimits->timeMin <= np.aeLimits->timeMax && np.aeLimits->gainMin <= np.aeLimits->gainMax) {
        pl->aeTimeMin = np.aeLimits->timeMin;
        pl->aeTimeMax = np.aeLimits->timeMax;
        pl->aeGainMin = np.aeLimits->gainMin;
        pl->aeGainMax = np.aeLimits->gainMax;
    }
    std::copy(np.colorMatrix, np.colorMatrix + 9, pl->colorMatrix);
    pl->matrixActive = matrixIsIdentity(pl->colorMatrix) ? 0 : 1;
    setMiddleFifth(pl->aeRectPx, pl->width, pl->height);
    setMiddleFifth(pl->awbRectPx, pl->width, pl->height);
    setMiddleFifth(pl->abbRectPx, pl->width, pl->height);
    std::copy(np.baseGain, np.baseGain + 3, pl->baseGain);
    // Equal starting gains are neutral among themselves; PlApplyAll replaces them or limits them
    // to 255.
    std::fill(pl->wbGain, pl->wbGain + 3, 256);
    pl->curGain = np.modelFacts.gainDefault;
    pl->aeState = -1;
    pl->usmRadius = kUsmRadiusDefault;
    pl->usmThreshold = 0;
    if constexpr (sizeof(S) == 1)
        pl->linearLut = np.linearLut8;
    else
        pl->linearLut = np.linearLut16;

    fillDefaults(pl.get(), pl->settings);
    buildConstantTables(pl.get());

    // The wide pipeline works on 16-bit samples: an output format with 8-bit samples cannot be
    // its working image, so it needs the buffer even when no resize is due.
    const bool resize = (np.width != np.finalWidth || np.height != np.finalHeight) ||
                        (sizeof(S) == 2 && np.outputFormat != OF_RGB48 && np.outputFormat != OF_RGB64);
    if (resize && !(pl->isMono() && np.outputFormat == OF_GREY16)) {
        // Sized for the larger of the input and final images, so either fits. For 1920x1080
        // reduced to 960x540 with 3 one-byte channels, that is 5760 * 1080 = 6220800 bytes, not
        // 2880 * 540.
        const std::size_t bytes = std::max(rowBytes(np.width, pl->OutChannels, sizeof(S)) * np.height,
                                           rowBytes(np.finalWidth, pl->OutChannels, sizeof(S)) * np.finalHeight);
        pl->resizeBuffer = os::makeAligned<std::uint8_t>(bytes);
        if (!pl->resizeBuffer)
            return nullptr;
        pl->resizeBufferSize = bytes;
    }

    if (pl->modelFacts.hasCurve) {
        GenerateACESCurve(kAcesWhite, kAcesSlope, kAcesFloor, pl->aces8);
        // The second table has one entry per sample value at the model's depth, 4096 for 12 bits.
        // It depends on modelDepth, not bitdepth, so an 8-bit pipeline on a deeper model gets it
        // too.
        if (pl->modelDepth > 8) {
            pl->acesNative.assign(std::size_t{1} << pl->modelDepth, 0);
            GenerateACESCurve(kAcesWhite, kAcesSlope, kAcesFloor, pl->modelDepth, pl->acesNative.data());
        }
    }

    if (!np.saved) {
        PlLoadSettings(pl.get());
        return pl.release();
    }
    // The check works on a copy, so the caller's block stays as it was. It needs bitdepth, already
    // set above, to limit the black offsets.
    PlSettings s = *np.saved;
    sanitise(pl.get(), s);
    {
        std::lock_guard<std::mutex> lock(*pl->mtxAe);
        pl->aeSettle = 0;
        pl->aeStatus = 0;
        pl->settings = s;
        // curTime and curGain have to start from the same values as the block, as PL_SetExpoTime
        // and PL_SetExpoGain also ensure.
        pl->curTime = s.ExposureTime;
        pl->curGain = s.ExposureAGain;
    }
    PlApplyAll(pl.get(), true);
    return pl.release();
}

template <typename S>
void PL_Delete(PipelineT<S>* pl)
{
    if (pl_log::debug())
        log_print("%s", "PL_Delete");
    if (!pl)
        return;
    // The workers were started with this pointer, so they have to be stopped before the object is
    // freed.
    PL_Stop(pl);
    delete pl;
}

void PL_Start(PipelineHead* pl)
{
    if (pl_log::debug())
        log_print("%s", "PL_Start");
    // Started twice, the old workers would be dropped while they wait for work.
    if (!pl || pl->isMono() || pl->workers.workersRunning.load())
        return;
    // Mono and ISP pipelines, single-threaded ones and a worker count of 0 run without workers.
    // That isn't reported as an error.
    const std::uint32_t count = PlWorkerCount(g_cpuCount);
    if (count == 0 || pl->isIsp() || !pl->multiThread)
        return;
    if (pl_log::debug())
        log_print("%s: thread = %u", "PL_Start", count);
    PlStartWorkers(pl, count);
}

// Does nothing for a null pipeline or one whose workers aren't running, so PL_Delete can call it
// whether or not PL_Start did anything.
void PL_Stop(PipelineHead* pl)
{
    if (pl_log::debug())
        log_print("%s", "PL_Stop");
    if (!pl || !pl->workers.workersRunning.load())
        return;
    PlStopWorkers(pl->workers);
}

HRESULT PL_SetExpoTime(PipelineHead* pl, std::uint32_t us)
{
    std::lock_guard<std::mutex> lock(*pl->mtxAe);
    // Values outside the range are clamped, not refused. The inner max covers a range whose upper
    // end lies below its lower end, for which std::clamp is undefined.
    const std::uint32_t v = std::clamp(us, pl->exposureRange[0], std::max(pl->exposureRange[0], pl->exposureRange[1]));
    pl->settings.ExposureTime = v;
    pl->curTime = v;
    pl->aeSettle = 0;
    pl->aeStatus = 0;
    return S_OK;
}

// Clamps to the model's gain range, not to the aeGainMin..aeGainMax limits of auto exposure. Like
// a new exposure time, a manual gain resets aeSettle and aeStatus.
HRESULT PL_SetExpoGain(PipelineHead* pl, std::uint16_t gain)
{
    std::lock_guard<std::mutex> lock(*pl->mtxAe);
    const std::uint16_t lo = pl->modelFacts.gainMin;
    const std::uint16_t v = std::clamp(gain, lo, std::max(lo, pl->modelFacts.gainMax));
    pl->settings.ExposureAGain = v;
    pl->curGain = v;
    pl->aeSettle = 0;
    pl->aeStatus = 0;
    return S_OK;
}

HRESULT PL_SetAutoExpoEnable(PipelineHead* pl, int enable)
{
    std::lock_guard<std::mutex> lock(*pl->mtxAe);
    if (enable) {
        pl->aeStatus = 0;
        // Subtracting in signed arithmetic means settleFrames 3 gives 2 and 0 gives -1, not a huge
        // unsigned count. Switching off leaves the AE state as it is.
        pl->aeSettle = static_cast<std::int32_t>(pl->modelFacts.settleFrames) - 1;
    }
    pl->settings.AutoExposureEnable = enable;
    return S_OK;
}

HRESULT PL_SetAutoExpoTarget(PipelineHead* pl, std::uint8_t target)
{
    if (target < 16 || target > 220)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(*pl->mtxAe);
    // Setting the same target again must not restart the AE state, so it returns before the reset.
    if (pl->settings.AutoExposureTarget == target)
        return S_OK;
    pl->aeStatus = 0;
    pl->aeSettle = static_cast<std::int32_t>(pl->modelFacts.settleFrames) - 1;
    pl->settings.AutoExposureTarget = target;
    return S_OK;
}

HRESULT PL_SetAePolicy(PipelineHead* pl, std::uint32_t policy)
{
    if (policy > 3)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(*pl->mtxAe);
    if (pl->settings.AePolicy == policy)
        return S_FALSE;
    pl->settings.AePolicy = static_cast<std::uint8_t>(policy);
    pl->aeStatus = 0;  // the reference points hold only what the old policy moved
    return S_OK;
}

// Unlike a new target or policy, a new threshold leaves aeStatus and aeSettle untouched.
HRESULT PL_SetAeThreshold(PipelineHead* pl, int threshold)
{
    if (threshold < 2 || threshold > 15)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(*pl->mtxAe);
    pl->settings.AeThreshold = threshold;
    return S_OK;
}

HRESULT PL_SetLightFrquency(PipelineHead* pl, std::uint32_t hz)
{
    if (hz >= 3)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(*pl->mtxAe);
    if (pl->settings.HZ50 != hz) {
        // The store is atomic even under mtxAe, so code that loads HZ50 atomically without the
        // mutex is not in a data race with it.
        std::atomic_ref<std::uint8_t>(pl->settings.HZ50).store(static_cast<std::uint8_t>(hz));
        pl->aeStatus = 0;  // reference exposures lie on the old light's periods
    }
    return S_OK;
}

// Equal limits are accepted and leave auto exposure a single time. The manual exposure in settings
// isn't changed here.
HRESULT PL_SetAeTimeRange(PipelineHead* pl, std::uint32_t minUs, std::uint32_t maxUs)
{
    if (minUs > maxUs)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(*pl->mtxAe);
    pl->aeTimeMin = minUs;
    pl->aeTimeMax = maxUs;
    pl->aeStatus = 0;
    return S_OK;
}

HRESULT PL_SetAeGainRange(PipelineHead* pl, std::uint16_t minGain, std::uint16_t maxGain)
{
    if (minGain > maxGain)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(*pl->mtxAe);
    pl->aeGainMin = minGain;
    pl->aeGainMax = maxGain;
    pl->aeStatus = 0;
    return S_OK;
}

template <typename S>
HRESULT PL_SetHSB(PipelineT<S>* pl, int hue, int saturation, int brightness)
{
    if (pl->isMono())
        return S_OK;
    hue = std::clamp(hue, -kHueLimit, kHueLimit);
    saturation = std::clamp(saturation, 0, kSatMax);
    brightness = std::clamp(brightness, -kBriLimit, kBriLimit);
    PlSettings& s = pl->settings;
    // The comparison is made inside the writer scope, so checking and changing the values are one
    // step. Clamping comes first: hue 200 sent twice is stored as 180 and then found unchanged.
    PlTableWriter<S> w(pl->tableSync, pl->tables);
    if (s.Hue == hue && s.Saturation == saturation && s.Brightness == brightness)
        return S_OK;
    const bool briChanged = s.Brightness != brightness;
    s.Hue = hue;
    s.Saturation = saturation;
    s.Brightness = brightness;
    FillColorTables(pl, w.tables());
    // Brightness feeds the tone table and not the colour tables, so the tone table is refilled
    // only when brightness differs.
    if (briChanged)
        FillToneLut(pl, w.tables());
    return S_OK;
}

// Contrast and gamma both act through the tone table alone, so one refill covers them.
// Out-of-range values are clamped and still answer S_OK.
template <typename S>
HRESULT PL_SetContrastGamma(PipelineT<S>* pl, int contrast, int gamma)
{
    contrast = std::clamp(contrast, -kConLimit, kConLimit);
    gamma = std::clamp(gamma, kGammaMin, kGammaMax);
    PlSettings& s = pl->settings;
    PlTableWriter<S> w(pl->tableSync, pl->tables);
    if (s.Contrast == contrast && s.Gamma == gamma)
        return S_OK;
    s.Contrast = contrast;
    s.Gamma = gamma;
    FillToneLut(pl, w.tables());
    return S_OK;
}

// A mono camera has MonochromeEnable pinned to 1 by pinMono, so the request is refused there.
HRESULT PL_SetChrome(PipelineHead* pl, bool mono)
{
    if (pl->isMono())
        return E_NOTIMPL;
    std::atomic_ref<std::uint8_t>(pl->settings.MonochromeEnable).store(mono ? 1 : 0);
    return S_OK;
}

HRESULT PL_SetNegative(PipelineHead* pl, bool negative)
{
    updateFlags(pl, pl_flags::kNegative, negative ? pl_flags::kNegative : 0);
    return S_OK;
}

// Angles other than 90, 180 and 270, including 0, map to no rotation bits and so clear the
// rotation.
HRESULT PL_SetRotate(PipelineHead* pl, int degrees)
{
    const std::uint32_t bits = degrees == 90    ? pl_flags::kRotate90
                               : degrees == 180 ? pl_flags::kRotate180
                               : degrees == 270 ? pl_flags::kRotate270
                                                : 0;
    if ((PlLoadFlags(pl) & pl_flags::kRotateMask) == bits)
        return S_FALSE;
    updateFlags(pl, pl_flags::kRotateMask, bits);
    return S_OK;
}

template <typename S>
HRESULT PL_SetCurve(PipelineT<S>* pl, int curve)
{
    if (curve < 0 || curve > 2)
        return E_INVALIDARG;
    if (!pl->modelFacts.hasCurve)
        return E_NOTIMPL;
    const std::uint32_t bits = curve == 1 ? pl_flags::kToneCurve : curve == 2 ? pl_flags::kToneAces : 0;
    if ((PlLoadFlags(pl) & pl_flags::kToneMask) == bits)
        return S_FALSE;
    updateFlags(pl, pl_flags::kToneMask, bits);
    // Only an ISP pipeline gets its tone table rebuilt here; for the others this call changes just
    // the flag bits.
    if (pl->isIsp())
        UpdateToneLut(pl);
    return S_OK;
}

HRESULT PL_SetCG(PipelineHead* pl, int cg)
{
    if (!(pl->modelFacts.flags & pl_model::kCg))
        return E_NOTIMPL;
    updateFlags(pl, pl_flags::kCgBit0 | pl_flags::kCgBit1,
                (cg & 1 ? pl_flags::kCgBit0 : 0) | (cg & 2 ? pl_flags::kCgBit1 : 0));
    return S_OK;
}

HRESULT PL_SetLowNoise(PipelineHead* pl, bool on)
{
    if (!(pl->modelFacts.flags & pl_model::kLowNoise))
        return E_NOTIMPL;
    updateFlags(pl, pl_flags::kLowNoise, on ? pl_flags::kLowNoise : 0);
    return S_OK;
}

// Unpacks three fields from one word: strength in the low 16 bits, radius in the next 8, threshold
// in the top 8. 0x05030064 means strength 100, radius 3 and threshold 5. Range checks come before
// the first write, so a refused word changes nothing.
HRESULT PL_SetUSM(PipelineHead* pl, std::uint32_t usm)
{
    const std::uint32_t strength = usm & 0xFFFF;
    std::uint32_t radius = (usm >> 16) & 0xFF;
    const std::uint32_t threshold = usm >> 24;
    if (radius == 0)
        radius = kUsmRadiusDefault;
    if (strength > kUsmStrengthMax || radius > kUsmRadiusMax)
        return E_INVALIDARG;
    updateFlags(pl, pl_flags::kUsmMask, strength << pl_flags::kUsmShift);
    pl->usmRadius = static_cast<std::int32_t>(radius);
    pl->usmThreshold = static_cast<std::int32_t>(threshold);
    return S_OK;
}

// Out-of-range values are refused, where a stored block would have them clamped by sanitise. The
// gains must be recomputed before FillWbLut, which reads wbGain and not the temperature.
template <typename S>
HRESULT PL_SetWhiteBalanceTempTint(PipelineT<S>* pl, int temperature, int tint)
{
    if (pl->isMono() || !PlTempTintMode(pl))
        return E_NOTIMPL;
    if (temperature < kTempMin || temperature > kTempMax || tint < kTintMin || tint > kTintMax)
        return E_INVALIDARG;
    PlTableWriter<S> w(pl->tableSync, pl->tables);
    pl->settings.WhiteBalanceTemp = temperature;
    pl->settings.WhiteBalanceTint = tint;
    TempTintToGain(temperature, tint, pl->wbGain);
    FillWbLut(pl, w.tables());
    return S_OK;
}

template <typename S>
HRESULT PL_SetWhiteBalanceGain(PipelineT<S>* pl, const int gains[3])
{
    static const char* const kKeys[3] = {"WBGainR", "WBGainG", "WBGainB"};
    if (PlTempTintMode(pl))
        return E_NOTIMPL;
    if (pl->isMono())
        return S_OK;
    int v[3];
    for (int c = 0; c < 3; ++c) {
        // The inputs are offsets around neutral: -127..127 becomes 1..255 after adding 128, so 0
        // means 128 and no gain reaches 0. The configuration receives the offset after clamping,
        // not the shifted gain.
        v[c] = std::clamp(gains[c], -127, 127);
        if (pl->cfg)
            pl->cfg->put_int(kKeys[c], v[c]);
    }
    PlTableWriter<S> w(pl->tableSync, pl->tables);
    for (int c = 0; c < 3; ++c)
        pl->wbGain[c] = v[c] + 128;
    FillWbLut(pl, w.tables());
    return S_OK;
}

HRESULT PL_SetBlackBalance(PipelineHead* pl, const std::uint16_t offsets[3])
{
    for (int c = 0; c < 3; ++c)
        std::atomic_ref<std::uint16_t>(pl->settings.blackOffset[c]).store(offsets[c]);
    return S_OK;
}

// Only raises awbRequest, so S_OK means the request was accepted, not that the balance is done.
// PL_AwbInit raises the same flag; the two differ in the white-balance mode they accept, and a
// given pipeline refuses one of them.
HRESULT PL_AwbOnce(PipelineHead* pl)
{
    if (pl->isMono() || !PlTempTintMode(pl))
        return E_NOTIMPL;
    pl->awbRequest.store(1);
    return S_OK;
}

HRESULT PL_AwbInit(PipelineHead* pl)
{
    if (pl->isMono() || PlTempTintMode(pl))
        return E_NOTIMPL;
    pl->awbRequest.store(1);
    return S_OK;
}

HRESULT PL_AbbOnce(PipelineHead* pl)
{
    if (pl->isMono())
        return E_NOTIMPL;
    pl->abbRequest.store(1);
    return S_OK;
}

HRESULT PL_SetFfcStatus(PipelineHead* pl, std::uint32_t value)
{
    return setCorrectionStatus(pl, *pl->mtxFfc, pl->ffcOn, pl->ffcCapturing, pl->ffcValid, pl->ffcFrames, pl->ffcTaken,
                               pl->callbacks.onFfcState, value);
}

HRESULT PL_SetDfcStatus(PipelineHead* pl, std::uint32_t value)
{
    return setCorrectionStatus(pl, *pl->mtxDfc, pl->dfcOn, pl->dfcCapturing, pl->dfcValid, pl->dfcFrames, pl->dfcTaken,
                               pl->callbacks.onDfcState, value);
}

// Changes ColorBGR and the mosaic table together, since both encode the position of red and blue.
// The level tables depend on ColorBGR as well, but they follow only when FillLevelRange next runs.
HRESULT PL_SetByteOrder(PipelineHead* pl, bool bgr)
{
    if (pl_log::debug())
        log_print("%s: ColorBGR = %s", "PL_SetByteOrder", bgr ? "true" : "false");
    pl->ColorBGR = bgr ? 1 : 0;
    PlBuildCfaChannel(pl->CfaChannel, bgr);
    return S_OK;
}

HRESULT PlCheckColorMatrix(const double m[9])
{
    for (int r = 0; r < 3; ++r) {
        double sum = 0;
        for (int c = 0; c < 3; ++c) {
            if (!std::isfinite(m[r * 3 + c]))
                return E_INVALIDARG;
            sum += m[r * 3 + c];
        }
        // A row such as {1, -1, 0} sums to 0 and is refused. Written as a negated >=, the test
        // also refuses a NaN sum.
        if (!(std::fabs(sum) >= kMinRowSum))
            return E_INVALIDARG;
    }
    return S_OK;
}

template <typename S>
HRESULT PlSetColorMatrix(PipelineT<S>* pl, const double m[9])
{
    // Checked before the writer is opened, so a refused matrix leaves the pipeline as it was.
    const HRESULT hr = PlCheckColorMatrix(m);
    if (FAILED(hr))
        return hr;
    PlTableWriter<S> w(pl->tableSync, pl->tables);
    std::copy(m, m + 9, pl->colorMatrix);
    pl->matrixActive = matrixIsIdentity(m) ? 0 : 1;
    FillColorTables(pl, w.tables());
    return S_OK;
}

HRESULT PlCheckLevelRange(const std::uint8_t low[4], const std::uint8_t high[4])
{
    for (int c = 0; c < 4; ++c)
        if (low[c] >= high[c])
            return E_INVALIDARG;
    return S_OK;
}

template <typename S>
HRESULT PlSetLevelRange(PipelineT<S>* pl, const std::uint8_t low[4], const std::uint8_t high[4])
{
    const HRESULT hr = PlCheckLevelRange(low, high);
    if (FAILED(hr))
        return hr;
    PlTableWriter<S> w(pl->tableSync, pl->tables);
    std::copy(low, low + 4, pl->settings.LevelRangeLow);
    std::copy(high, high + 4, pl->settings.LevelRangeHigh);
    FillLevelRange(pl, w.tables());
    return S_OK;
}

// Base gains are multiplied with wbGain in FillWbLut, so the white balance in force is kept and
// only the combined tables change.
template <typename S>
HRESULT PlSetBaseGain(PipelineT<S>* pl, const std::int32_t gains[3])
{
    PlTableWriter<S> w(pl->tableSync, pl->tables);
    std::copy(gains, gains + 3, pl->baseGain);
    FillWbLut(pl, w.tables());
    return S_OK;
}

// FillWbLut is run as well as the tone fill because it also hands the gains to the onIspWb
// callback when isIsp() holds.
template <typename S>
HRESULT PlSetPipelineMode(PipelineT<S>* pl, std::uint8_t mode)
{
    PlTableWriter<S> w(pl->tableSync, pl->tables);
    std::atomic_ref<std::uint8_t>(pl->settings.pipelineMode).store(mode);
    FillToneLut(pl, w.tables());
    FillWbLut(pl, w.tables());
    return S_OK;
}

// PL_New is instantiated by pipeline type, since it reads P::Sample, while the templates below
// take the sample type.
template Pipeline8* PL_New<Pipeline8>(const PlNewParams&);
template Pipeline16* PL_New<Pipeline16>(const PlNewParams&);

#define HALVEC_PIPELINE(S) \
    template void PL_Delete<S>(PipelineT<S>*); \
    template void PlApplyAll<S>(PipelineT<S>*, bool); \
    template HRESULT PL_SetHSB<S>(PipelineT<S>*, int, int, int); \
    template HRESULT PL_SetContrastGamma<S>(PipelineT<S>*, int, int); \
    template HRESULT PL_SetCurve<S>(PipelineT<S>*, int); \
    template HRESULT PL_SetWhiteBalanceTempTint<S>(PipelineT<S>*, int, int); \
    template HRESULT PL_SetWhiteBalanceGain<S>(PipelineT<S>*, const int*); \
    template HRESULT PlSetColorMatrix<S>(PipelineT<S>*, const double*); \
    template HRESULT PlSetLevelRange<S>(PipelineT<S>*, const std::uint8_t*, const std::uint8_t*); \
    template HRESULT PlSetBaseGain<S>(PipelineT<S>*, const std::int32_t*); \
    template HRESULT PlSetPipelineMode<S>(PipelineT<S>*, std::uint8_t);
HALVEC_PIPELINE(std::uint8_t)
HALVEC_PIPELINE(std::uint16_t)
#undef HALVEC_PIPELINE

}  // namespace halvec
