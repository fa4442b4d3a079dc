/*
 * Provides the steps the frame drivers share: working out sizes, choosing where the image is
 * built, and delivering it. A driver such as processMono takes the sizes first, then a target,
 * runs its stages on that image and ends with a tail. The tails compare sizes and pointers again
 * to learn where the image lies, so they and the target functions must agree on when the scratch
 * image is used. That scratch is the pipeline's single resize buffer and holds one image at a
 * time.
 */
#include "imaging/frame_steps.h"

#include <atomic>

#include "imaging/bayer_order.h"
#include "imaging/frame_runner.h"
#include "imaging/geometry.h"
#include "imaging/histogram.h"
#include "imaging/soft_binning.h"
#include "imaging/unsharp_mask.h"

namespace halvec {

namespace {

// Bit of the pipeline mode byte that switches the user linear table on.
constexpr std::uint8_t kModeLinearLut = 1u << 2;

// A scratch image the pipeline keeps in its resize buffer.
std::uint8_t* scratchOf(PipelineHead* pl, std::size_t bytes)
{
    return GrownBuffer(pl->resizeBuffer, pl->resizeBufferSize, bytes);
}

}  // namespace

// Grows but never shrinks: after a request for 6000 bytes, one for 4000 returns the same block.
// Growing replaces the block without copying, so earlier pointers and contents are lost. On
// failure the result is null and the size 0, and the next call tries again.
std::uint8_t* GrownBuffer(os::AlignedPtr<std::uint8_t>& buffer, std::size_t& size, std::size_t bytes)
{
    if (!buffer || size < bytes) {
        buffer = os::makeAligned<std::uint8_t>(bytes);
        size = buffer ? bytes : 0;
    }
    return buffer.get();
}

void ForRowStripes(PipelineHead* pl, std::int32_t h, int grain, CallRef<void(std::int32_t, std::int32_t)> fn)
{
    // Held until all stripes are done. fn must not lease again, as the calling thread may already
    // own the mutex. Short frames can leave parts without rows: 8 rows at grain 4 fill at most two
    // stripes.
    const FrameRunnerLease lease(pl);
    runStripes(lease.runner(), [&](int index, int parts) {
        const RowRange r = stripeOf(index, parts, h, grain);
        if (r.end > r.begin)
            fn(r.begin, r.end - r.begin);
    });
}

bool LevelRangeIsIdentity(const PlSettings& s)
{
    for (int c = 0; c < 4; ++c)
        if (s.LevelRangeLow[c] != 0 || s.LevelRangeHigh[c] != 255)
            return false;
    return true;
}

FrameSizes FrameSizesOf(const PipelineHead* pl, const PlRect* roi, std::uint8_t binFactor)
{
    FrameSizes s{pl->width, pl->height, pl->finalWidth, pl->finalHeight, pl->bayerOrder};
    // An ROI sets both the working and the output size, so a cropped frame is never resized. Its
    // corner can fall on another colour of the Bayer pattern, hence the shifted order, taken from
    // the offset before binning.
    if (roi) {
        s.w = s.ow = roi->right - roi->left;
        s.h = s.oh = roi->bottom - roi->top;
        if (pl->bayerOrder < kBayerNone)
            s.order = BayerOrderAtOffset(pl->bayerOrder, roi->left, roi->top);
    }
    if (binFactor > 1) {
        s.w = binnedSize(s.w, binFactor);
        s.h = binnedSize(s.h, binFactor);
        s.ow = binnedSize(s.ow, binFactor);
        s.oh = binnedSize(s.oh, binFactor);
    }
    return s;
}

template <typename S>
const S* LinearLutOf(PipelineT<S>* pl)
{
    const std::uint8_t mode = std::atomic_ref<std::uint8_t>(pl->settings.pipelineMode).load();
    // Both the table and its mode bit are needed: mode 5 (binary 101) has bit 2 set and uses the
    // table, mode 3 (binary 011) does not.
    return pl->linearLut && (mode & kModeLinearLut) ? pl->linearLut : nullptr;
}

template <typename S>
void SharpenAndOverlay(PipelineT<S>* pl, S* T, std::int32_t w, std::int32_t h)
{
    // The rectangle is drawn after sharpening, so its lines are not sharpened themselves.
    UnsharpMask(*pl, T, w, h);
    if (pl->aeRectShow.load())
        DrawAeRect(pl, T, w, h);
}

template <typename S>
void HistogramCallbacks(PipelineT<S>* pl, bool histogramDone, const S* T, std::int32_t w, std::int32_t h, bool grey)
{
    if (histogramDone) {
        // Cleared before the callback runs, so a request raised from inside it is not wiped out.
        pl->histoDue.store(0);
        if (pl->histoCb)
            pl->histoCb(pl->PlHistogram[0], pl->PlHistogram[1], pl->PlHistogram[2], pl->PlHistogram[3], pl->histoCtx);
    }
    if (pl->histoCountsCb)
        CountsCallback(pl, T, w, h, grey, pl->histoCountsCb, pl->histoCountsCtx);
}

void Tail8(Pipeline8* pl, std::uint8_t* T, std::uint8_t* out, const FrameSizes& s)
{
    if (!out)
        return;
    const int n = pl->OutChannels;
    if (T != out)
        ResizeFrame(s.ow, s.oh, s.w, s.h, out, T, n);
    GeometryStage8(pl, out, s.ow, s.oh, turnableBytes(s.ow, s.oh, n, 1));
}

std::uint8_t* BandReductionTarget(Pipeline16* pl, const std::uint16_t* T, void* out, const std::uint16_t* wideOut,
                                  const FrameSizes& s)
{
    // Reducing early is possible only if nothing later needs the 16-bit image: sharpening, the
    // rectangle and the counts callback all work on it, and so would a resize or a caller's
    // wideOut. Null tells the caller to keep the 16-bit image.
    const bool sharpen = (PlLoadFlags(pl) & pl_flags::kUsmMask) != 0;
    if (!out || T == wideOut || s.w != s.ow || s.h != s.oh || wideOutputFormat(pl->outputFormat) || sharpen ||
        pl->aeRectShow.load() || pl->histoCountsCb)
        return nullptr;
    return static_cast<std::uint8_t*>(out);
}

void Tail16(Pipeline16* pl, std::uint16_t* T, void* out, std::uint16_t* wideOut, const FrameSizes& s, bool reduced)
{
    const int n = pl->OutChannels;
    const bool wide = wideOutputFormat(pl->outputFormat);
    auto* out8 = static_cast<std::uint8_t*>(out);
    if (s.w == s.ow && s.h == s.oh) {
        // With reduced set, out already holds the 8-bit image and a second pass is left out. A
        // wide format needs none, as its image was built in out.
        if (!wide && out && !reduced) {
            // Two buffers: stripes of rows reduce side by side (in place they could not, as an
            // 8-bit row lands on 16-bit rows of the stripe before it).
            const FrameRunnerLease lease(pl);
            const std::size_t in = rowSamples16(s.w, n);
            const std::size_t o = rowBytes8(s.w, n);
            runStripes(lease.runner(), [&](int index, int parts) {
                const RowRange r = stripeOf(index, parts, s.h);
                if (r.end > r.begin)
                    Shift16To8(T + in * r.begin, out8 + o * r.begin, s.w, r.end - r.begin, n, pl->bitdepth,
                               pl->UseSimd != 0);
            });
        }
        OutputStage16(pl, out, T == wideOut ? wideOut : nullptr, s.ow, s.oh, turnableBytes(s.ow, s.oh, n, wide ? 2 : 1),
                      turnableBytes(s.ow, s.oh, n, 2));
        return;
    }
    // A resized frame is delivered with 8-bit samples, whatever the format.
    auto* T8 = reinterpret_cast<std::uint8_t*>(T);
    // Reduced within its own buffer, in one call on this thread, since stripes would overwrite
    // each other's input.
    Shift16To8(T, T8, s.w, s.h, n, pl->bitdepth, pl->UseSimd != 0);
    if (!out)
        return;
    ResizeFrame(s.ow, s.oh, s.w, s.h, out8, T8, n);
    GeometryStage8(pl, out8, s.ow, s.oh, turnableBytes(s.ow, s.oh, n, 1));
}

std::uint8_t* TargetOf8(Pipeline8* pl, std::uint8_t* out, const FrameSizes& s)
{
    // Equal sizes need no resize: the image is built in out itself.
    if (s.w == s.ow && s.h == s.oh)
        return out;
    return scratchOf(pl, imageBytes(s.w, s.h, pl->OutChannels, 1));
}

std::uint16_t* TargetOf16(Pipeline16* pl, void* out, std::uint16_t* wideOut, const FrameSizes& s)
{
    const bool wide = wideOutputFormat(pl->outputFormat);
    if (s.w == s.ow && s.h == s.oh) {
        if (wide)
            return static_cast<std::uint16_t*>(out);
        if (wideOut)
            return wideOut;
    }
    // The 16-bit image of an 8-bit format, or of a frame to resize, is built in the scratch image.
    return reinterpret_cast<std::uint16_t*>(scratchOf(pl, imageBytes(s.w, s.h, pl->OutChannels, 2)));
}

// The templates are defined in this source file, so each sample type used elsewhere has to be
// instantiated here.
#define HALVEC_FRAME_STEPS(S) \
    template const S* LinearLutOf<S>(PipelineT<S>*); \
    template void SharpenAndOverlay<S>(PipelineT<S>*, S*, std::int32_t, std::int32_t); \
    template void HistogramCallbacks<S>(PipelineT<S>*, bool, const S*, std::int32_t, std::int32_t, bool);
HALVEC_FRAME_STEPS(std::uint8_t)
HALVEC_FRAME_STEPS(std::uint16_t)
#undef HALVEC_FRAME_STEPS

}  // namespace halvec
