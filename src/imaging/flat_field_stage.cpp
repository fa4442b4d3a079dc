/*
 * Runs a pending capture step on the raw frame, then scales the frame row range by row range with
 * the gains. The mutex taken in configure stays held in lock_ until finish, so process can read
 * the gains without locking.
 */
#include "imaging/flat_field_stage.h"

#include "imaging/flat_field.h"

namespace halvec {

template <typename S>
bool FlatFieldStage<S>::configure(StageFrame<S>& f)
{
    PipelineT<S>* pl = f.pl;
    const std::int32_t w = f.sizes.w, h = f.sizes.h;
    bool capturing;
    {
        std::lock_guard<std::mutex> lock(*pl->mtxFfc);
        capturing = pl->ffcCapturing != 0;
    }
    if (capturing) {
        if constexpr (sizeof(S) == 1)
            CaptureFfc8(*pl, f.raw, w, h);
        else
            CaptureFfc16(*pl, f.raw, w, h);
    }
    // The size check holds for process only because the lock is kept. A std::mutex must be
    // released by the thread that locked it, so finish belongs on configure's thread.
    lock_ = std::unique_lock<std::mutex>(*pl->mtxFfc);
    if (pl->ffcOn && pl->ffcValid && pl->ffcGain.size() >= static_cast<std::size_t>(w) * h)
        return true;
    lock_ = {};
    return false;
}

template <typename S>
void FlatFieldStage<S>::process(StageFrame<S>& f, std::int32_t y0, std::int32_t rows)
{
    // Samples and gains share one index, so both pointers advance by the same offset.
    const std::size_t at = static_cast<std::size_t>(y0) * f.sizes.w;
    const std::uint32_t* gains = f.pl->ffcGain.data() + at;
    if constexpr (sizeof(S) == 1)
        ApplyFfc8(f.sizes.w, rows, f.raw + at, f.pl->bitdepth, gains, f.pl->UseSimd != 0);
    else
        ApplyFfc16(f.sizes.w, rows, f.raw + at, f.pl->bitdepth, gains, f.pl->UseSimd != 0);
}

template class FlatFieldStage<std::uint8_t>;
template class FlatFieldStage<std::uint16_t>;

}  // namespace halvec
