#include "imaging/color_stripe.h"

#include <algorithm>
#include <atomic>

#include "imaging/color_bands.h"
#include "imaging/color_stage.h"
#include "imaging/frame_runner.h"
#include "imaging/frame_steps.h"
#include "imaging/geometry.h"
#include "imaging/soft_binning.h"
#include "imaging/vignetting.h"
#include "transport/model_info.h"

namespace halvec {

namespace {

template <typename S>
void stripeJob(PipelineHead* head, std::uint32_t i)
{
    auto* pl = static_cast<PipelineT<S>*>(head);
    PlWorkers& wk = pl->workers;
    const std::int32_t rows = wk.stripeRows[i];
    // Every worker's stripe has the same height, so its first row is its index times that height.
    const std::int32_t y0 = static_cast<std::int32_t>(i) * rows;
    HistoCounts* counts = pl->histoDue.load() ? &pl->histoCountsWorker[i] : nullptr;
    ColorStripe(pl, static_cast<S*>(wk.stripeBase[i]), StripeWidth(pl), StripeHeight(pl), rows, y0, wk.stripeMono != 0,
                counts);
}

}  // namespace

std::int32_t StripeWidth(const PipelineHead* pl)
{
    std::int32_t w = pl->frameRoi ? pl->frameRoi->right - pl->frameRoi->left : pl->width;
    if (pl->frameBin > 1)
        w = binnedSize(w, static_cast<int>(pl->frameBin));
    return w;
}

std::int32_t StripeHeight(const PipelineHead* pl)
{
    std::int32_t h = pl->frameRoi ? pl->frameRoi->bottom - pl->frameRoi->top : pl->height;
    if (pl->frameBin > 1)
        h = binnedSize(h, static_cast<int>(pl->frameBin));
    return h;
}

bool SoftLevelRangeDue(const PipelineHead* pl)
{
    return !(pl->modelFacts.flags & MF_LEVELRANGE) && !LevelRangeIsIdentity(pl->settings);
}

template <typename S>
void VignetStripe(PipelineT<S>* pl, S* base, std::int32_t w, std::int32_t h, std::int32_t rows, std::int32_t y0)
{
    if (pl->frameRoi || !std::atomic_ref<std::uint8_t>(pl->settings.vignetEnable).load())
        return;
    const VignetTable table = VignetTableOf(*pl);
    if (!table.radius || !table.gain)
        return;
    if constexpr (sizeof(S) == 1)
        ApplyVignet8(*pl, base, w, h, y0, rows, table);
    else
        ApplyVignet16(*pl, base, w, h, y0, rows, table);
}

template <typename S>
void ColorStripe(PipelineT<S>* pl, S* base, std::int32_t w, std::int32_t h, std::int32_t rows, std::int32_t y0,
                 bool grey, HistoCounts* counts, const ColorFold<S>* fold)
{
    if (!base || w <= 0 || rows <= 0)
        return;
    auto guard = pl->readTables();
    const PlTables<S>& t = guard.tables();
    VignetStripe(pl, base, w, h, rows, y0);
    if (fold) {
        const std::size_t stride = rowStride<S>(w, pl->OutChannels);
        MixRows(fold->first, base, w, rows, stride, pl->UseSimd != 0);
        if (counts) {
            CountHistogram(pl, grey, base, w, rows, false, *counts);
            MixRows(fold->second, base, w, rows, stride, pl->UseSimd != 0);
        }
        return;
    }
    ColorAdjust(*pl, t, grey, base, w, rows);
    // Histograms are counted on every stripe: the colour drivers have no camera histogram to
    // take instead, and the merge divides by the whole frame's pixels.
    if (counts)
        CountHistogram(pl, grey, base, w, rows, false, *counts);
    // A camera that applies the level range itself gets no second one in software, on any stripe.
    if (SoftLevelRangeDue(pl))
        ApplyLevelRange(*pl, t, grey, base, w, rows);
    if (pl->modelFacts.hasCurve && !pl->isIsp())
        if (const void* lut = SelectToneMapLut(*pl, pl->bitdepth))
            ApplyToneMap(static_cast<const S*>(lut), w, rows, base, pl->OutChannels);
}

void ColorStripeJob8(PipelineHead* pl, std::uint32_t worker) { stripeJob<std::uint8_t>(pl, worker); }
void ColorStripeJob16(PipelineHead* pl, std::uint32_t worker) { stripeJob<std::uint16_t>(pl, worker); }

namespace {

// Rows of a chunk of the colour stages on the helper threads: a chunk of a 16-bit 6000-pixel
// image (about 600 KB) stays in the second-level cache from the first stage to the last, and a
// 26 MP frame still gives every helper tens of chunks to even out threads the system delays.
constexpr std::int32_t kColorChunkRows = 16;

// The colour stages of the frame in chunks over the helper threads.
template <typename S>
void colorChunks(PipelineT<S>* pl, StripeRunner* runner, S* T, std::int32_t w, std::int32_t h)
{
    ColorBands<S> bands(pl, T, w, h, nullptr, 1);
    if (bands.idle())
        return;
    const std::size_t stride = rowStride<S>(w, pl->OutChannels);
    const int chunks = (h + kColorChunkRows - 1) / kColorChunkRows;
    runChunks(runner, chunks, [&](int c) {
        const std::int32_t y0 = c * kColorChunkRows;
        bands.built(T + stride * y0, y0, std::min(kColorChunkRows, h - y0), 0);
    });
    bands.finish();
}

}  // namespace

template <typename S>
void RunColorStages(PipelineT<S>* pl, S* T, std::int32_t w, std::int32_t h)
{
    PlWorkers& wk = pl->workers;
    const bool grey = std::atomic_ref<std::uint8_t>(pl->settings.MonochromeEnable).load() != 0;
    const bool due = pl->histoDue.load() != 0;
    {
        const FrameRunnerLease lease(pl);
        if (lease.runner()) {
            colorChunks(pl, lease.runner(), T, w, h);
            return;
        }
    }
    const std::uint32_t workers = wk.workersRunning.load() ? wk.workerCount : 0;
    const std::size_t stride = rowStride<S>(w, pl->OutChannels);
    std::int32_t own = 0;  // first row of the calling thread's stripe
    if (workers > 0) {
        const std::int32_t k = h / static_cast<std::int32_t>(workers + 1);
        wk.stripeMono = grey ? 1 : 0;
        wk.stripeJob = sizeof(S) == 1 ? &ColorStripeJob8 : &ColorStripeJob16;
        for (std::uint32_t i = 0; i < workers; ++i) {
            wk.stripeBase[i] = T + stride * static_cast<std::size_t>(i) * k;
            wk.stripeRows[i] = k;
        }
        for (std::uint32_t i = 0; i < workers; ++i)
            if (wk.workerStart[i])
                wk.workerStart[i]->set();
        own = static_cast<std::int32_t>(workers) * k;
    }
    ColorStripe(pl, T + stride * own, w, h, h - own, own, grey, due ? &pl->histoCounts : nullptr);
    for (std::uint32_t i = 0; i < workers; ++i)
        if (wk.workerStart[i] && wk.workerDone[i])
            wk.workerDone[i]->wait();
    if (!due)
        return;
    const HistoCounts* sets[1 + kMaxWorkers] = {&pl->histoCounts};
    for (std::uint32_t i = 0; i < workers; ++i)
        sets[1 + i] = &pl->histoCountsWorker[i];
    PublishHistogram(pl, grey, sets, static_cast<int>(1 + workers), static_cast<std::uint64_t>(w) * h);
}

template void ColorStripe<std::uint8_t>(Pipeline8*, std::uint8_t*, std::int32_t, std::int32_t, std::int32_t,
                                        std::int32_t, bool, HistoCounts*, const ColorFold<std::uint8_t>*);
template void ColorStripe<std::uint16_t>(Pipeline16*, std::uint16_t*, std::int32_t, std::int32_t, std::int32_t,
                                         std::int32_t, bool, HistoCounts*, const ColorFold<std::uint16_t>*);
template void VignetStripe<std::uint8_t>(Pipeline8*, std::uint8_t*, std::int32_t, std::int32_t, std::int32_t,
                                         std::int32_t);
template void VignetStripe<std::uint16_t>(Pipeline16*, std::uint16_t*, std::int32_t, std::int32_t, std::int32_t,
                                          std::int32_t);
template void RunColorStages<std::uint8_t>(Pipeline8*, std::uint8_t*, std::int32_t, std::int32_t);
template void RunColorStages<std::uint16_t>(Pipeline16*, std::uint16_t*, std::int32_t, std::int32_t);

}  // namespace halvec
