/*
 * Feeds a running capture in configure, then subtracts the dark frame band by band in process and
 * mends hot pixels in finish, with mtxDfc carried between these calls in lock_.
 */
#include "imaging/dark_field_stage.h"

#include "imaging/dark_field.h"
#include "imaging/defect_correction.h"

namespace halvec {

template <typename S>
bool DarkFieldStage<S>::configure(StageFrame<S>& f)
{
    PipelineT<S>* pl = f.pl;
    bool capturing;
    {
        // The flag gets its own short lock, released before the longer one below: locking a
        // std::mutex twice on one thread is undefined behaviour.
        std::lock_guard<std::mutex> lock(*pl->mtxDfc);
        capturing = pl->dfcCapturing != 0;
    }
    if (capturing) {
        if constexpr (sizeof(S) == 1)
            CaptureDfc8(*pl, f.raw, f.sizes.w, f.sizes.h);
        else
            CaptureDfc16(*pl, f.raw, f.sizes.w, f.sizes.h);
    }
    lock_ = std::unique_lock<std::mutex>(*pl->mtxDfc);
    // Tested after the capture step, so the frame that completes a capture can already be
    // corrected with the result.
    if (pl->dfcOn && pl->dfcValid && pl->dfcDark)
        return true;
    lock_ = {};
    return false;
}

template <typename S>
void DarkFieldStage<S>::process(StageFrame<S>& f, std::int32_t y0, std::int32_t rows)
{
    // Frame and dark frame share one packed layout: row 10 of a 640-wide frame starts at sample
    // 6400 in both.
    const std::size_t at = static_cast<std::size_t>(y0) * f.sizes.w;
    const S* dark = f.pl->dfcDark.get() + at;
    if constexpr (sizeof(S) == 1)
        SubtractDark8(f.sizes.w, rows, f.raw + at, dark, f.pl->UseSimd != 0);
    else
        SubtractDark16(f.sizes.w, rows, f.raw + at, dark, f.pl->UseSimd != 0);
}

template <typename S>
void DarkFieldStage<S>::finish(StageFrame<S>& f)
{
    if constexpr (sizeof(S) == 1)
        FixHotPixels8(f.sizes.w, f.sizes.h, f.raw, *f.pl);
    else
        FixHotPixels16(f.sizes.w, f.sizes.h, f.raw, *f.pl);
    lock_ = {};
}

template class DarkFieldStage<std::uint8_t>;
template class DarkFieldStage<std::uint16_t>;

}  // namespace halvec
