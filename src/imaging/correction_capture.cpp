/*
 * Keeps the state of a flat- or dark-field capture through references into the pipeline, so a
 * CorrectionCapture can be built anew for each call. A frame step runs beginStep, the addition and
 * endStep under the capture's lock, which those two methods don't take themselves.
 */
#include "imaging/correction_capture.h"

#include <algorithm>

namespace halvec {

std::size_t pipelinePixels(const PipelineHead& pl)
{
    // A negative size counts as zero instead of turning into a huge unsigned number.
    return static_cast<std::size_t>(std::max(pl.width, 0)) * static_cast<std::size_t>(std::max(pl.height, 0));
}

bool fitsPipeline(const PipelineHead& pl, std::int32_t w, std::int32_t h)
{
    return w > 0 && h > 0 && static_cast<std::size_t>(w) * static_cast<std::size_t>(h) <= pipelinePixels(pl);
}

CorrectionCapture CorrectionCapture::flatField(PipelineHead& pl)
{
    return CorrectionCapture(pl, pl.mtxFfc.get(), pl.ffcCapturing, pl.ffcFrames, pl.ffcTaken, pl.ffcSums,
                             pl.ffcCaptureSize, pl.callbacks.onFfcState);
}

CorrectionCapture CorrectionCapture::darkField(PipelineHead& pl)
{
    return CorrectionCapture(pl, pl.mtxDfc.get(), pl.dfcCapturing, pl.dfcFrames, pl.dfcTaken, pl.dfcSums,
                             pl.dfcCaptureSize, pl.callbacks.onDfcState);
}

HRESULT CorrectionCapture::start()
{
    if (!mutex_)
        return E_UNEXPECTED;
    std::lock_guard<std::mutex> lock(*mutex_);
    if (frames_ == 0)
        frames_ = 1;
    taken_ = 0;
    std::fill(sums_.begin(), sums_.end(), 0u);
    capturing_ = 1;
    return S_OK;
}

std::uint32_t* CorrectionCapture::beginStep(std::int32_t w, std::int32_t h, std::size_t samplesPerPixel)
{
    if (!fitsPipeline(pl_, w, h))
        return nullptr;
    // The sums are indexed by the first frames' width: another geometry starts the capture again.
    const PlFrameSize size{w, h};
    if (taken_ > 0 && size_ != size) {
        taken_ = 0;
        std::fill(sums_.begin(), sums_.end(), 0u);
    }
    if (taken_ == 0)
        size_ = size;
    // Sized for the whole pipeline, not this frame, so a later larger geometry that fits needs no
    // growth.
    const std::size_t need = pipelinePixels(pl_) * samplesPerPixel;
    if (sums_.size() < need)
        sums_.resize(need, 0u);
    return sums_.data();
}

bool CorrectionCapture::endStep()
{
    ++taken_;
    // Compared with >= because the count may be lowered midway: with 5 taken and 3 now wanted, the
    // next frame ends the capture.
    return taken_ >= std::max<std::uint8_t>(frames_, 1);
}

}  // namespace halvec
