#include "imaging/raw_color_stage.h"

#include <atomic>

#include "pipeline/white_balance.h"
#include "runtime/globals.h"

namespace halvec {

namespace {

// The black offsets of a frame into offsets, when they run: the camera does not take them off
// itself and they are not all zero. An 8-bit pipeline takes their low bytes.
template <typename S>
bool blackOffsetsOf(PipelineT<S>* pl, S offsets[3])
{
    std::uint16_t o[3];
    for (int c = 0; c < 3; ++c)
        o[c] = std::atomic_ref<std::uint16_t>(pl->settings.blackOffset[c]).load();
    if (pl->ispHasBB || (o[0] == 0 && o[1] == 0 && o[2] == 0))
        return false;
    for (int c = 0; c < 3; ++c)
        offsets[c] = static_cast<S>(o[c]);
    return true;
}

}  // namespace

template <typename S>
bool RawColorStage<S>::configure(StageFrame<S>& f)
{
    PipelineT<S>* pl = f.pl;
    if (oneShots_ && pl->abbRequest.exchange(0)) {
        BlackBalanceInit(pl, f.raw, f.roi, f.binFactor);
        if (pl->callbacks.onAbb)
            pl->callbacks.onAbb(pl->settings.blackOffset, pl->callbacks.ctx);
    }
    fold_.emplace(pl->tmax());
    S offsets[3];
    if (blackOffsetsOf(pl, offsets))
        fold_->setBlackOffsets(offsets);
    if (oneShots_ && pl->awbRequest.exchange(0)) {
        fold_->compose(pl->rawLuts);
        if (!fold_->empty())
            ForRowStripes(pl, f.sizes.h, grain(), [&](std::int32_t y0, std::int32_t rows) { process(f, y0, rows); });
        WhiteBalanceInit(pl, f.raw, f.roi, f.binFactor);
        NotifyWhiteBalance(pl);
        fold_.emplace(pl->tmax());
    }
    tables_.emplace(pl->tableSync, pl->tables);
    const PlTables<S>& t = tables_->tables();
    if (whiteBalance_ && g_pipelineWB && !pl->isIsp() && t.wbActive)
        fold_->setWhiteBalance(t.wb[0], t.wb[1], t.wb[2]);
    if (const S* lut = LinearLutOf(pl))
        fold_->setLinear(lut);
    if (fold_->empty()) {
        tables_.reset();
        return false;
    }
    fold_->compose(pl->rawLuts);
    return true;
}

template <typename S>
void RawColorStage<S>::process(StageFrame<S>& f, std::int32_t y0, std::int32_t rows)
{
    const std::int32_t w = f.sizes.w;
    S* at = f.raw + static_cast<std::size_t>(y0) * w;
    if (order_ <= 3) {
        fold_->applyMosaic(order_, w, rows, at);
        return;
    }
    // Without a colour geometry the black offsets and white balance leave the mosaic alone.
    if (const S* lut = fold_->linear())
        for (std::size_t i = 0, n = static_cast<std::size_t>(w) * rows; i < n; ++i)
            at[i] = lut[at[i]];
}

template class RawColorStage<std::uint8_t>;
template class RawColorStage<std::uint16_t>;

}  // namespace halvec
