/*
 * Runs a frame's colour stages over bands of rows and, for 16-bit samples, can shrink each band to
 * 8 bits straight away. The constructor reads the settings once and prepares tables and scratch.
 * For each band, rowsFor then gives the builder a place to write and built processes those same
 * rows. Bands may finish on several threads, sharing only the histogram totals, so finish has to
 * wait for the last one.
 */
#include "imaging/color_bands.h"

#include <algorithm>
#include <atomic>

#include "imaging/color_stripe.h"
#include "imaging/demosaic_job.h"
#include "imaging/frame_steps.h"
#include "imaging/geometry.h"
#include "imaging/histogram.h"

namespace halvec {

namespace {

// Adds one band's counts to the frame's, taken by several threads at once.
void addCounts(std::uint32_t (&total)[4][256], const HistoCounts& part, int channels)
{
    // Relaxed order is enough because only the sums matter; skipping empty bins saves atomic
    // operations.
    for (int k = 0; k < channels; ++k)
        for (int i = 0; i < 256; ++i)
            if (part[k][i])
                std::atomic_ref<std::uint32_t>(total[k][i]).fetch_add(part[k][i], std::memory_order_relaxed);
}

}  // namespace

template <typename S>
ColorBands<S>::ColorBands(PipelineT<S>* pl, S* T, std::int32_t w, std::int32_t h, std::uint8_t* reduceTo,
                          int participants)
    : pl_(pl),
      T_(T),
      w_(w),
      h_(h),
      stride_(rowStride<S>(w, pl->OutChannels)),
      reduceTo_(reduceTo),
      guard_(pl->tableSync, pl->tables)
{
    grey_ = std::atomic_ref<std::uint8_t>(pl->settings.MonochromeEnable).load() != 0;
    due_ = pl->histoDue.load() != 0;
    // Grown before folding, which receives the raw pointer: a later resize could move the storage.
    if (pl->colorLuts.size() < 6 * static_cast<std::size_t>(PipelineT<S>::kEntries))
        pl->colorLuts.resize(6 * static_cast<std::size_t>(PipelineT<S>::kEntries));
    folded_ = FoldColorStages(*pl, guard_.tables(), grey_, due_, pl->colorLuts.data(), fold_);
    const bool vignet = !pl->frameRoi && std::atomic_ref<std::uint8_t>(pl->settings.vignetEnable).load();
    idle_ = folded_ && fold_.first.idle() && fold_.second.idle() && !due_ && !vignet;
    // Bands only add to these counts, so they must start from zero.
    if (due_)
        std::fill(&pl->histoCounts[0][0], &pl->histoCounts[0][0] + 4 * 256, 0u);
    if constexpr (sizeof(S) == 1) {
        reduceTo_ = nullptr;
    } else if (reduceTo_) {
        // The reduced tables first, then a band for each participant.
        mixReduced_ = folded_ && !due_ && fold_.first.mix;
        // Rounded up to a multiple of 64, so 100 bytes would take 128 and the scratch rows start
        // on that boundary within the store.
        const std::size_t tables = mixReduced_ ? (ReducedMixBytes(fold_.first) + 63) / 64 * 64 : 0;
        const std::size_t band = stride_ * kDemosaicChunkRows * sizeof(S);
        auto* store = GrownBuffer(pl->bandRows, pl->bandRowsSize,
                                  tables + band * static_cast<std::size_t>(std::max(participants, 1)));
        if (!store) {
            reduceTo_ = nullptr;
            return;
        }
        if (mixReduced_)
            PrepareReducedMix(fold_.first, pl->bitdepth, store, reducedMix_);
        scratch_ = reinterpret_cast<S*>(store + tables);
    }
}

template <typename S>
void* ColorBands<S>::rowsFor(int first, int, int participant)
{
    // A participant's scratch band is overwritten by its next one, so built must consume the rows
    // first.
    if (reduceTo_)
        return scratch_ + stride_ * kDemosaicChunkRows * static_cast<std::size_t>(participant);
    return T_ + stride_ * static_cast<std::size_t>(first);
}

template <typename S>
void ColorBands<S>::built(void* rows, int first, int count, int)
{
    S* base = static_cast<S*>(rows);
    if constexpr (sizeof(S) == 2)
        if (mixReduced_) {
            // This path bypasses ColorStripe, so the vignette step is run here, while the rows are
            // still 16-bit.
            VignetStripe(pl_, base, w_, h_, count, first);
            MixRowsReduced(reducedMix_, base, w_, count, stride_,
                           reduceTo_ + rowBytes8(w_, pl_->OutChannels) * static_cast<std::size_t>(first),
                           rowBytes8(w_, pl_->OutChannels), pl_->UseSimd != 0);
            return;
        }
    if (!idle_) {
        // Counting into a local first keeps threads off the shared totals until the band is done.
        HistoCounts part;
        ColorStripe(pl_, base, w_, h_, count, first, grey_, due_ ? &part : nullptr, folded_ ? &fold_ : nullptr);
        if (due_)
            addCounts(pl_->histoCounts, part, grey_ ? 1 : 4);
    }
    // Outside the idle test, because the rows still need reducing when no colour stage runs.
    if constexpr (sizeof(S) == 2)
        if (reduceTo_)
            Shift16To8(base, reduceTo_ + rowBytes8(w_, pl_->OutChannels) * static_cast<std::size_t>(first), w_, count,
                       pl_->OutChannels, pl_->bitdepth, pl_->UseSimd != 0);
}

template <typename S>
void ColorBands<S>::finish()
{
    if (!due_)
        return;
    const HistoCounts* sets[1] = {&pl_->histoCounts};
    // The pixel total is widened before multiplying: 65536 x 65536 would not fit in 32 bits.
    PublishHistogram(pl_, grey_, sets, 1, static_cast<std::uint64_t>(w_) * h_);
}

template class ColorBands<std::uint8_t>;
template class ColorBands<std::uint16_t>;

}  // namespace halvec
