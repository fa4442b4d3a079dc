#include "imaging/frame_driver.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/ahd_work.h"
#include "imaging/color_bands.h"
#include "imaging/color_stage.h"
#include "imaging/color_stripe.h"
#include "imaging/demosaic.h"
#include "imaging/frame_runner.h"
#include "imaging/frame_steps.h"
#include "imaging/geometry.h"
#include "imaging/histogram.h"
#include "imaging/call_stage.h"
#include "imaging/dark_field_stage.h"
#include "imaging/flat_field_stage.h"
#include "imaging/raw_color_stage.h"
#include "imaging/unsharp_mask.h"
#include "imaging/vignetting.h"
#include "os/aligned_memory.h"
#include "transport/model_info.h"

namespace halvec {

namespace {

// FourCC of four letters Y: a grey frame handed to the user demosaic callback.
constexpr std::uint32_t kGreyFourCC = 0x59595959;

template <typename S>
DemosaicSetup setupOf(PipelineT<S>* pl)
{
    DemosaicSetup d;
    d.colorBGR = pl->ColorBGR != 0;
    d.topDown = pl->TopDown != 0;
    d.outChannels = pl->OutChannels;
    d.bitdepth = pl->bitdepth;
    d.useSimd = pl->UseSimd != 0;
    d.callback = pl->demosaicCb;
    d.callbackCtx = pl->demosaicCtx;
    // AHD keeps its working images in the pipeline from frame to frame.
    if (!pl->ahdWork)
        pl->ahdWork = std::make_shared<AhdWork>();
    d.ahd = pl->ahdWork.get();
    return d;
}

template <typename S>
void demosaicWith(PipelineT<S>* pl, const DemosaicSetup& setup, std::uint8_t order, std::uint8_t method, std::int32_t w,
                  std::int32_t h, const S* raw, S* T)
{
    if constexpr (sizeof(S) == 1)
        Demosaic8(setup, order, &pl->CfaChannel[0][0], method, w, h, raw, T);
    else
        Demosaic16(setup, order, &pl->CfaChannel[0][0], method, w, h, raw, T);
}

template <typename S>
void demosaic(PipelineT<S>* pl, std::uint8_t order, std::uint8_t method, std::int32_t w, std::int32_t h, const S* raw,
              S* T)
{
    DemosaicSetup setup = setupOf(pl);
    // The demosaic splits its rows over helper threads only where the pipeline runs workers (a
    // colour model, MULTITHREAD on, enough processors): the image is the same either way.
    const FrameRunnerLease lease(pl);
    setup.runner = lease.runner();
    demosaicWith(pl, setup, order, method, w, h, raw, T);
}

// The demosaic and the colour stages of a frame: band by band where the method builds its rows in
// chunks and the frame holds the helper threads (or has no workers), else one after the other.
// reduceTo: the 8-bit image the bands may go to. Answers whether they went there.
template <typename S>
bool buildImage(StageFrame<S>& f, std::uint8_t method, std::uint8_t* reduceTo)
{
    PipelineT<S>* pl = f.pl;
    const FrameSizes& s = f.sizes;
    {
        const FrameRunnerLease lease(pl);
        DemosaicSetup setup = setupOf(pl);
        setup.runner = lease.runner();
        // Without the helper threads the pipeline's workers take stripes of the colour stages.
        const bool workers = pl->workers.workersRunning.load() && pl->workers.workerCount > 0;
        const bool banded = (setup.runner || !workers) && DemosaicTakesBands(setup, method, s.w, s.h);
        if (banded) {
            ColorBands<S> bands(pl, f.T, s.w, s.h, reduceTo, setup.runner ? setup.runner->participants() : 1);
            setup.bands = &bands;
            demosaicWith(pl, setup, s.order, method, s.w, s.h, f.raw, f.T);
            bands.finish();
            return bands.reduces();
        }
    }
    demosaic(pl, s.order, method, s.w, s.h, f.raw, f.T);
    RunColorStages(pl, f.T, s.w, s.h);
    return false;
}

template <typename S>
void processRaw(PipelineT<S>* pl, S* raw, void* out, std::uint16_t* wideOut, const PlRect* roi, std::uint8_t binFactor,
                int still)
{
    if (!pl || !raw)
        return;
    const bool due = TakeHistogramRequest(pl);
    pl->histoDue.store(due ? 1 : 0);
    const FrameSizes s = FrameSizesOf(pl, roi, binFactor);
    pl->frameRoi = roi;
    pl->frameBin = binFactor;
    S* T = TargetOf(pl, out, wideOut, s);
    if (!T || s.w <= 0 || s.h <= 0)
        return;

    const std::uint8_t method = still ? pl->settings.StillDemosaic : pl->settings.VideoDemosaic;
    FlatFieldStage<S> flatField;
    DarkFieldStage<S> darkField;
    // The cropped frame's own order: bayerOrder at the even offsets an ROI has.
    RawColorStage<S> rawColor(s.order, true, true);
    std::uint8_t* reduceTo = nullptr;
    if constexpr (sizeof(S) == 2)
        reduceTo = BandReductionTarget(pl, T, out, wideOut, s);
    // Reduced band by band, the 16-bit image is never whole: nothing after reads it.
    bool reduced = false;
    auto image = callStage<S>(
        [method, reduceTo, &reduced](StageFrame<S>& f) { reduced = buildImage(f, method, reduceTo); });
    auto callbacks = callStage<S>([due, &reduced](StageFrame<S>& f) {
        const bool grey = std::atomic_ref<std::uint8_t>(f.pl->settings.MonochromeEnable).load() != 0;
        HistogramCallbacks<S>(f.pl, due, reduced ? nullptr : f.T, f.sizes.w, f.sizes.h, grey);
    });
    auto sharpen = callStage<S>([&reduced](StageFrame<S>& f) {
        if (!reduced)
            SharpenAndOverlay(f.pl, f.T, f.sizes.w, f.sizes.h);
    });
    StageFrame<S> frame{pl, raw, T, s, roi, binFactor};
    RunStages(frame, {&flatField, &darkField, &rawColor, &image, &callbacks, &sharpen});

    if constexpr (sizeof(S) == 1) {
        (void)wideOut;
        Tail8(pl, T, static_cast<std::uint8_t*>(out), s);
    } else {
        Tail16(pl, T, out, wideOut, s, reduced);
    }
}

template <typename S>
void monoCopy(PipelineT<S>* pl, std::int32_t w, std::int32_t h, const S* raw, S* T)
{
    if (pl->demosaicCb) {
        pl->demosaicCb(kGreyFourCC, w, h, raw, T, pl->bitdepth, pl->demosaicCtx);
        return;
    }
    if (!raw || !T)
        return;
    const int n = pl->OutChannels;
    const std::size_t stride = rowStride<S>(w, n);
    for (std::int32_t i = 0; i < h; ++i) {
        const S* src = raw + static_cast<std::size_t>(i) * w;
        S* dst = T + stride * static_cast<std::size_t>(pl->TopDown ? i : h - 1 - i);
        if (n == 1) {
            std::memcpy(dst, src, static_cast<std::size_t>(w) * sizeof(S));
            continue;
        }
        for (std::int32_t j = 0; j < w; ++j, dst += n) {
            dst[0] = dst[1] = dst[2] = src[j];
            if (n == 4)
                dst[3] = 0;
        }
    }
}

// The stages of a still after its demosaic: vignetting with tables built for the still's size, the colour (or
// mono tone) stage, level range, tone mapping and sharpening, all on the whole image.
template <typename S>
void stillStages(PipelineT<S>* pl, S* T, std::int32_t w, std::int32_t h, bool mono)
{
    if (std::atomic_ref<std::uint8_t>(pl->settings.vignetEnable).load()) {
        std::vector<std::int32_t> radius(static_cast<std::size_t>(w) * h);
        std::vector<double> gain(VignetGainCount(w, h));
        InitVignetTable(*pl, w, h, radius.data(), gain.data());
        const VignetTable table{radius.data(), gain.data(), w, h};
        if constexpr (sizeof(S) == 1)
            ApplyVignet8(*pl, T, w, h, 0, h, table);
        else
            ApplyVignet16(*pl, T, w, h, 0, h, table);
    }
    {
        auto guard = pl->readTables();
        const PlTables<S>& t = guard.tables();
        const PlSettings& st = pl->settings;
        if (!mono)
            ColorAdjust(*pl, t, st.MonochromeEnable != 0, T, w, h);
        else if (st.Contrast != 0 || st.Gamma != 100 || st.Brightness != 0)
            MonoLut(t.tone, w, h, T, pl->OutChannels);
        if (SoftLevelRangeDue(pl))
            ApplyLevelRange(*pl, t, mono || st.MonochromeEnable, T, w, h);
        if (pl->modelFacts.hasCurve && !pl->isIsp())
            if (const void* lut = SelectToneMapLut(*pl, pl->bitdepth))
                ApplyToneMap(static_cast<const S*>(lut), w, h, T, pl->OutChannels);
    }
    UnsharpMask(*pl, T, w, h);
}

// Still driver. wideResult: the image keeps 16-bit samples (only the wide pipeline).
template <typename S>
bool processGrab(PipelineT<S>* pl, S* raw, void* out, int outBits, std::int32_t outW, std::int32_t outH,
                 std::int32_t inW, std::int32_t inH)
{
    if (!pl)
        return false;
    const int n = pl->OutChannels;
    // outBits decides what out can hold; a pixel size that fits neither sample width is refused
    // rather than written past the caller's buffer.
    bool wideResult;
    if (outBits == 8 * n)
        wideResult = false;
    else if (sizeof(S) == 2 && outBits == 16 * n)
        wideResult = true;
    else
        return false;
    if (!raw || !out || inW <= 0 || inH <= 0 || outW <= 0 || outH <= 0)
        return false;
    const bool sameSize = inW == outW && inH == outH;
    const bool mono = (pl->modelFacts.flags & MF_MONO) != 0;
    // The image is built at the pipeline's sample width; a temporary holds it unless out can.
    const bool direct = sameSize && (sizeof(S) == 1 || wideResult);
    os::AlignedPtr<S> temp;
    S* T = static_cast<S*>(out);
    if (!direct) {
        const std::size_t bytes = std::max(imageBytes(inW, inH, n, sizeof(S)), imageBytes(outW, outH, n, sizeof(S)));
        temp = os::makeAligned<S>(bytes / sizeof(S) + 1);
        if (!temp)
            return false;
        T = temp.get();
    }
    RawColorStage<S> rawColor(pl->bayerOrder, !mono, false);
    auto build = callStage<S>([mono](StageFrame<S>& f) {
        if (mono)
            monoCopy(f.pl, f.sizes.w, f.sizes.h, f.raw, f.T);
        else
            demosaic(f.pl, f.sizes.order, f.pl->settings.StillDemosaic, f.sizes.w, f.sizes.h, f.raw, f.T);
    });
    auto after = callStage<S>([mono](StageFrame<S>& f) { stillStages(f.pl, f.T, f.sizes.w, f.sizes.h, mono); });
    StageFrame<S> frame{pl, raw, T, FrameSizes{inW, inH, outW, outH, pl->bayerOrder}, nullptr, 0};
    RunStages(frame, {&rawColor, &build, &after});

    if constexpr (sizeof(S) == 1) {
        Tail8(pl, T, static_cast<std::uint8_t*>(out), FrameSizes{inW, inH, outW, outH, pl->bayerOrder});
    } else {
        if (wideResult && sameSize) {
            GeometryStage16(pl, T, outW, outH, turnableBytes(outW, outH, n, 2));
        } else {
            auto* T8 = reinterpret_cast<std::uint8_t*>(T);
            auto* out8 = static_cast<std::uint8_t*>(out);
            Shift16To8(T, sameSize ? out8 : T8, inW, inH, n, pl->bitdepth, pl->UseSimd != 0);
            if (!sameSize)
                ResizeFrame(outW, outH, inW, inH, out8, T8, n);
            // A resized still has 8-bit samples (as a resized preview frame).
            GeometryStage8(pl, out8, outW, outH, turnableBytes(outW, outH, n, 1));
        }
    }
    return true;
}

}  // namespace

void ProcessRaw8(Pipeline8* pl, std::uint8_t* raw, std::uint8_t* out, const void*, const PlRect* roi,
                 std::uint8_t binFactor, int still)
{
    processRaw(pl, raw, out, nullptr, roi, binFactor, still);
}

void ProcessRaw16(Pipeline16* pl, std::uint16_t* raw, void* out, std::uint16_t* wideOut, const PlRect* roi,
                  std::uint8_t binFactor, int still)
{
    processRaw(pl, raw, out, wideOut, roi, binFactor, still);
}

void MonoCopy8(Pipeline8* pl, std::int32_t w, std::int32_t h, const std::uint8_t* raw, std::uint8_t* T)
{
    monoCopy(pl, w, h, raw, T);
}

void MonoCopy16(Pipeline16* pl, std::int32_t w, std::int32_t h, const std::uint16_t* raw, std::uint16_t* T)
{
    monoCopy(pl, w, h, raw, T);
}

bool ProcessGrab8(Pipeline8* pl, std::uint8_t* raw, void* out, int outBits, std::int32_t outW, std::int32_t outH,
                  std::int32_t inW, std::int32_t inH)
{
    return processGrab(pl, raw, out, outBits, outW, outH, inW, inH);
}

bool ProcessGrab16(Pipeline16* pl, std::uint16_t* raw, void* out, int outBits, std::int32_t outW, std::int32_t outH,
                   std::int32_t inW, std::int32_t inH)
{
    return processGrab(pl, raw, out, outBits, outW, outH, inW, inH);
}

}  // namespace halvec
