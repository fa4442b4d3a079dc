#pragma once
// Steps the colour, mono and RGB-input frame drivers share: the frame's sizes, the user linear
// table, and the tail from sharpening to the output buffer.

#include <cstdint>

#include "imaging/call_ref.h"
#include "pipeline/pipeline.h"

namespace halvec {

struct FrameSizes {
    std::int32_t w, h;    // processing size
    std::int32_t ow, oh;  // output size
    std::uint8_t order;   // Bayer order of the (cropped) frame
};

// The ROI's size (and the order it starts at) or the pipeline's sizes, divided by a binning
// factor above 1 and made even.
FrameSizes FrameSizesOf(const PipelineHead* pl, const PlRect* roi, std::uint8_t binFactor);

// The user linear table while it exists and mode bit 2 is set, else null.
template <typename S>
const S* LinearLutOf(PipelineT<S>* pl);

// Sharpening and the auto-exposure rectangle on T (w x h).
template <typename S>
void SharpenAndOverlay(PipelineT<S>* pl, S* T, std::int32_t w, std::int32_t h);

// The histogram and counts callbacks after the histogram of a frame was published.
template <typename S>
void HistogramCallbacks(PipelineT<S>* pl, bool histogramDone, const S* T, std::int32_t w, std::int32_t h, bool grey);

// 8-bit tail: resize T into out, then mirror, negative and rotation on out.
void Tail8(Pipeline8* pl, std::uint8_t* T, std::uint8_t* out, const FrameSizes& s);
// Wide tail: T (16-bit) into out (8-bit unless the format is wide; reduced: out holds it
// already), the 8-bit resize when the sizes differ, then the wide output stage on out and wideOut.
void Tail16(Pipeline16* pl, std::uint16_t* T, void* out, std::uint16_t* wideOut, const FrameSizes& s,
            bool reduced = false);

// Where a 16-bit frame's image may be reduced to 8 bits as it is built: out, when the frame
// delivers its 8-bit image alone at its own size (T is the pipeline's scratch) and nothing
// between the colour stages and the reduction reads or changes T (sharpening, the exposure
// rectangle, a counts callback); else null.
std::uint8_t* BandReductionTarget(Pipeline16* pl, const std::uint16_t* T, void* out, const std::uint16_t* wideOut,
                                  const FrameSizes& s);

// The target buffer of the demosaic or grey copy. Null when no buffer of the needed size exists
// (the frame is then dropped).
std::uint8_t* TargetOf8(Pipeline8* pl, std::uint8_t* out, const FrameSizes& s);
std::uint16_t* TargetOf16(Pipeline16* pl, void* out, std::uint16_t* wideOut, const FrameSizes& s);
// The one of the two for the pipeline's sample width.
template <typename S>
S* TargetOf(PipelineT<S>* pl, void* out, std::uint16_t* wideOut, const FrameSizes& s)
{
    if constexpr (sizeof(S) == 1)
        return TargetOf8(pl, static_cast<std::uint8_t*>(out), s);
    else
        return TargetOf16(pl, out, wideOut, s);
}

// A buffer the pipeline keeps from frame to frame, grown once a frame needs more than size bytes
// (size follows); null when memory runs out.
std::uint8_t* GrownBuffer(os::AlignedPtr<std::uint8_t>& buffer, std::size_t& size, std::size_t bytes);

// Runs fn(firstRow, rows) over stripes of h rows (whole multiples of grain) on the process's
// helper threads while the pipeline runs workers, else fn(0, h) on the calling thread. For stages
// whose every sample depends on nothing but itself.
void ForRowStripes(PipelineHead* pl, std::int32_t h, int grain, CallRef<void(std::int32_t, std::int32_t)> fn);

// The settings' level range is the identity.
bool LevelRangeIsIdentity(const PlSettings& s);

}  // namespace halvec
