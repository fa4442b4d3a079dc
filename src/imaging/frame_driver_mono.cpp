/*
 * Takes frames that need no demosaic through their stages. A monochrome frame is corrected in its
 * raw samples, copied into an image in the output layout and finished there, while an RGB frame is
 * first re-laid into that layout and then worked on in the buffer it arrived in. Both paths build
 * their stages on the stack and hand RunStages a list whose order is part of the result: raw
 * corrections, then tables, then the histogram ahead of the level range, with sharpening last.
 * Decisions such as whether a histogram is due pass between stages through captured locals, so the
 * stage that sets one must stand ahead of its readers.
 */
#include "imaging/frame_driver_mono.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "imaging/call_stage.h"
#include "imaging/color_stage.h"
#include "imaging/color_stripe.h"
#include "imaging/dark_field.h"
#include "imaging/dark_field_stage.h"
#include "imaging/defect_correction.h"
#include "imaging/flat_field.h"
#include "imaging/flat_field_stage.h"
#include "imaging/frame_driver.h"
#include "imaging/frame_steps.h"
#include "imaging/geometry.h"
#include "imaging/histogram.h"
#include "imaging/kernel_form.h"
#include "imaging/raw_color_fold.h"
#include "imaging/unsharp_mask.h"
#include "imaging/vector_kernels.h"
#include "imaging/vignetting.h"
#include "pipeline/white_balance.h"
#include "transport/model_info.h"

namespace halvec {

namespace {

template <typename S>
void vignetStage(PipelineT<S>* pl, S* T, std::int32_t w, std::int32_t h, const PlRect* roi)
{
    // A cropped frame keeps its shading even with the setting on. The setting is a plain byte, so
    // atomic_ref makes this read atomic against atomic writes from other threads.
    if (roi || !std::atomic_ref<std::uint8_t>(pl->settings.vignetEnable).load())
        return;
    const VignetTable table = VignetTableOf(*pl);
    if (!table.radius || !table.gain)
        return;
    if constexpr (sizeof(S) == 1)
        ApplyVignet8(*pl, T, w, h, 0, h, table);
    else
        ApplyVignet16(*pl, T, w, h, 0, h, table);
}

template <typename S>
void toneMapStage(PipelineT<S>* pl, S* T, std::int32_t w, std::int32_t h)
{
    // A null table means there is no curve to apply and the image stays as it is; pipelines with
    // an ISP are passed over altogether.
    if (pl->modelFacts.hasCurve && !pl->isIsp())
        if (const void* lut = SelectToneMapLut(*pl, pl->bitdepth))
            ApplyToneMap(static_cast<const S*>(lut), w, h, T, pl->OutChannels);
}

// The black offset and the user linear table on the grey samples: the vector subtraction alone,
// or both composed into one table and read once.
template <typename S>
void greyRawStages(PipelineT<S>* pl, S* raw, std::int32_t w, std::int32_t h)
{
    // Widened before the multiplication, as w * h could overflow 32 bits. The raw rows lie back to
    // back, so one count covers the frame.
    const std::size_t count = static_cast<std::size_t>(w) * h;
    const std::uint16_t offset = std::atomic_ref<std::uint16_t>(pl->settings.blackOffset[0]).load();
    const bool black = !pl->ispHasBB && offset != 0;
    const S* lut = LinearLutOf(pl);
    // The fold works per colour. A grey frame gives it the same offset three times and one linear
    // table, so the entry for colour 0 serves each sample. The return is needed: falling through
    // would apply the offset and the table a second time.
    if (black && lut) {
        RawColorFold<S> fold(pl->tmax());
        const S offsets[3] = {static_cast<S>(offset), static_cast<S>(offset), static_cast<S>(offset)};
        fold.setBlackOffsets(offsets);
        fold.setLinear(lut);
        fold.compose(pl->rawLuts);
        fold.applySamples(0, count, raw);
        return;
    }
    if (black) {
        const KernelForm form = bestKernelForm(pl->UseSimd != 0);
        if constexpr (sizeof(S) == 1)
            kernel_forms::subBlack8(form, w, h, raw, static_cast<std::uint8_t>(offset));
        else
            kernel_forms::subBlack16(form, w, h, raw, offset);
    }
    // Reached with a table only when no black offset applies. The sample itself is the index, so
    // the table needs an entry for each value a raw sample can take.
    if (lut)
        for (std::size_t i = 0; i < count; ++i)
            raw[i] = lut[raw[i]];
}

// Resolves the sizes and the target image, runs the stage list and leaves delivery to Tail8 or
// Tail16. Stages ahead of copy can reach the picture only through raw, and those behind it only
// through T, so a stage moved across copy must also change the buffer it works on.
template <typename S>
void processMono(PipelineT<S>* pl, S* raw, void* out, std::uint16_t* wideOut, const PlRect* roi, std::uint8_t binFactor)
{
    if (!pl || !raw)
        return;
    const FrameSizes s = FrameSizesOf(pl, roi, binFactor);
    S* T = TargetOf(pl, out, wideOut, s);
    // The target is null when, for example, out is null and no resize is needed, or when the
    // scratch image could not be allocated. Leaving before any stage runs keeps one-shot requests
    // pending for the next frame.
    if (!T || s.w <= 0 || s.h <= 0)
        return;
    FlatFieldStage<S> flatField;
    DarkFieldStage<S> darkField;
    // The exchange reads and clears the request in one step, so one request gives one balance and
    // a request arriving meanwhile waits for the next frame. This stage stands ahead of greyRaw,
    // which loads the offset afresh and so uses what the settings hold after the balance.
    auto blackBalanceOnce = callStage<S>([](StageFrame<S>& f) {
        PipelineT<S>* p = f.pl;
        if (p->abbRequest.exchange(0)) {
            BlackBalanceInitMono(p, f.raw, f.roi, f.binFactor);
            if (p->callbacks.onAbb)
                p->callbacks.onAbb(p->settings.blackOffset, p->callbacks.ctx);
        }
    });
    auto greyRaw = callStage<S>([](StageFrame<S>& f) { greyRawStages(f.pl, f.raw, f.sizes.w, f.sizes.h); });
    auto copy = callStage<S>([](StageFrame<S>& f) {
        if constexpr (sizeof(S) == 1)
            MonoCopy8(f.pl, f.sizes.w, f.sizes.h, f.raw, f.T);
        else
            MonoCopy16(f.pl, f.sizes.w, f.sizes.h, f.raw, f.T);
    });
    auto vignet = callStage<S>([](StageFrame<S>& f) { vignetStage(f.pl, f.T, f.sizes.w, f.sizes.h, f.roi); });
    auto tone = callStage<S>([](StageFrame<S>& f) {
        PipelineT<S>* p = f.pl;
        // Held until MonoLut returns, because the tone table is read through it. Contrast 0, gamma
        // 100 and brightness 0 together are neutral and cost no pass; a single departure, such as
        // gamma 120, brings the table in.
        auto guard = p->readTables();
        const PlSettings& st = p->settings;
        if ((!p->isIsp() || p->ispGammaFixed) && (st.Contrast != 0 || st.Gamma != 100 || st.Brightness != 0))
            MonoLut(guard.tables().tone, f.sizes.w, f.sizes.h, f.T, p->OutChannels);
    });
    // Written by the histogram stage and read by the callbacks stage. The latter runs even when
    // nothing is due, since HistogramCallbacks also serves a counts callback that does not wait
    // for a request.
    bool due = false;
    auto histogram = callStage<S>([&due](StageFrame<S>& f) {
        PipelineT<S>* p = f.pl;
        due = TakeHistogramRequest(p);
        if (!due)
            return;
        // Counted in samples: at 640 x 480 with 16-bit samples the pointer moves 307200 samples,
        // or 614400 bytes, before the byte offset of the camera's block is added. A binned frame
        // is counted here instead, as its reduced w and h no longer lead to the end of the pixels
        // received.
        const std::size_t count = static_cast<std::size_t>(f.sizes.w) * f.sizes.h;
        if (f.binFactor <= 1 && (p->modelFacts.flags & MF_LEVELRANGE))
            CopyCameraHistogram(p, reinterpret_cast<const std::uint8_t*>(f.raw + count) + kCameraHistoOffset, f.sizes.w,
                                f.sizes.h);
        else
            CountHistogram(p, true, f.T, f.sizes.w, f.sizes.h, true, p->histoCounts);
    });
    auto callbacks = callStage<S>(
        [&due](StageFrame<S>& f) { HistogramCallbacks<S>(f.pl, due, f.T, f.sizes.w, f.sizes.h, true); });
    // Placed behind the histogram, so the counts describe the image before the level range changes
    // it.
    auto levels = callStage<S>([](StageFrame<S>& f) {
        if (SoftLevelRangeDue(f.pl)) {
            auto guard = f.pl->readTables();
            ApplyLevelRange(*f.pl, guard.tables(), true, f.T, f.sizes.w, f.sizes.h);
        }
    });
    auto sharpen = callStage<S>([](StageFrame<S>& f) { SharpenAndOverlay(f.pl, f.T, f.sizes.w, f.sizes.h); });
    StageFrame<S> frame{pl, raw, T, s, roi, binFactor};
    RunStages(frame, {&flatField, &darkField, &blackBalanceOnce, &greyRaw, &copy, &vignet, &tone, &histogram,
                      &callbacks, &levels, &sharpen});
    if constexpr (sizeof(S) == 1)
        Tail8(pl, T, static_cast<std::uint8_t*>(out), s);
    else
        Tail16(pl, T, out, wideOut, s);
}

// Flat and dark field of an RGB frame: running captures take it first, then the per-colour
// gains and dark planes apply, the hot pixels found in the dark frame are mended.
void rgbFlatDarkStages(Pipeline8* pl, std::uint8_t* T, std::int32_t w, std::int32_t h)
{
    // The flag is copied under the lock and the lock released, so the capture call runs without
    // this function holding mtxFfc. The capture comes before ApplyFfcBmp and therefore sees the
    // frame without this frame's gains.
    bool capturing;
    {
        std::lock_guard<std::mutex> lock(*pl->mtxFfc);
        capturing = pl->ffcCapturing != 0;
    }
    if (capturing)
        CaptureFfcBmp(*pl, T, w, h);
    {
        std::lock_guard<std::mutex> lock(*pl->mtxFfc);
        if (pl->ffcOn && pl->ffcValid)
            ApplyFfcBmp(*pl, T, w, h);
    }
    {
        // Dark capture and dark subtraction both stand behind the flat-field gains. Moving only
        // one of them could put the dark planes and the image on different scales.
        std::lock_guard<std::mutex> lock(*pl->mtxDfc);
        capturing = pl->dfcCapturing != 0;
    }
    if (capturing)
        CaptureDfcBmp(*pl, T, w, h);
    std::lock_guard<std::mutex> lock(*pl->mtxDfc);
    // One lock spans both calls, so the dark data cannot be changed between them by a thread that
    // takes mtxDfc. Hot pixels are mended last, from neighbours already freed of their dark level.
    if (pl->dfcOn && pl->dfcValid) {
        SubtractDarkBmp(*pl, T, w, h);
        FixHotPixelsRgb(w, h, T, *pl);
    }
}

// The one-shot black balance, then black offsets, white-balance tables and the user linear table
// on an RGB frame, composed into one table per colour; a one-shot white balance measures the frame
// between the offsets and the tables. source: the camera's packed frame.
void rgbRawColorStages(StageFrame<std::uint8_t>& f, const std::uint8_t* source)
{
    Pipeline8* pl = f.pl;
    std::uint8_t* T = f.T;
    const FrameSizes& s = f.sizes;
    // Measured before any table touches the frame. The offsets are loaded further down, so values
    // the balance leaves in the settings already count for this frame.
    if (pl->abbRequest.exchange(0)) {
        BlackBalanceInitBmp(pl, T, f.roi, f.binFactor, source);
        if (pl->callbacks.onAbb)
            pl->callbacks.onAbb(pl->settings.blackOffset, pl->callbacks.ctx);
    }
    const int n = pl->OutChannels;
    const std::size_t stride = rowBytes8(s.w, n);
    // Sample position of red, green and blue in a pixel.
    const int pos[3] = {pl->ColorBGR ? 2 : 0, 1, pl->ColorBGR ? 0 : 2};
    // With four samples per pixel only the first three carry colour and the last is left alone. A
    // one-sample pixel goes through the table of colour 1, green.
    const int colors = std::min(n, 3);
    RawColorFold<std::uint8_t> fold(pl->tmax());
    // Captures fold by reference, so each call applies what fold holds at that moment. It runs up
    // to twice per frame, and the inner loop ends at s.w, leaving the row padding untouched.
    auto applyFold = [&] {
        if (fold.empty())
            return;
        fold.compose(pl->rawLuts);
        for (std::int32_t i = 0; i < s.h; ++i) {
            std::uint8_t* p = T + stride * i;
            for (std::int32_t j = 0; j < s.w; ++j, p += n)
                for (int c = 0; c < colors; ++c) {
                    std::uint8_t& v = p[n == 1 ? 0 : pos[c]];
                    v = fold(n == 1 ? 1 : c, v);
                }
        }
    };
    std::uint8_t off[3];
    for (int c = 0; c < 3; ++c)
        off[c] = static_cast<std::uint8_t>(std::atomic_ref<std::uint16_t>(pl->settings.blackOffset[c]).load());
    if (!pl->ispHasBB && (off[0] || off[1] || off[2]))
        fold.setBlackOffsets(off);
    const bool balanceOnce = !pl->isMono() && pl->awbRequest.exchange(0);
    // The offsets are written into the frame before the measurement, then the fold starts anew;
    // kept as it was, it would subtract them again in the last applyFold. On this frame the fold
    // takes no white-balance tables, though the linear table still goes in.
    if (balanceOnce) {
        applyFold();
        fold = RawColorFold<std::uint8_t>(pl->tmax());
        WhiteBalanceInitBmp(pl, T, f.roi, f.binFactor, source);
        NotifyWhiteBalance(pl);
    }
    // Taken only after the balance and its notification, so neither runs while this guard is held.
    // It lasts to the end of the function because the final applyFold composes from these tables.
    auto guard = pl->readTables();
    const PlTables<std::uint8_t>& t = guard.tables();
    if (!pl->isMono() && !balanceOnce && !pl->isIsp() && t.wbActive)
        fold.setWhiteBalance(t.wb[0], t.wb[1], t.wb[2]);
    if (const std::uint8_t* lut = LinearLutOf(pl))
        fold.setLinear(lut);
    applyFold();
}

}  // namespace

// With w = 5 and three channels a dense row has 15 bytes and a padded one 16, so row 1 is read
// from byte 15, written from byte 16, and byte 31 is cleared as padding. The buffer must hold the
// padded rows, not just the dense ones.
void LayOutRgbFrame(const PipelineHead* pl, std::uint8_t* frame, std::int32_t w, std::int32_t h)
{
    const int n = pl->OutChannels;
    const std::size_t stride = rowBytes8(w, n);
    const int ri = pl->ColorBGR ? 2 : 0;
    const int bi = pl->ColorBGR ? 0 : 2;
    // From the last pixel backwards: every output position lies at or after its input, so no
    // pixel is overwritten before it has been read.
    for (std::int32_t i = h - 1; i >= 0; --i) {
        const std::uint8_t* src = frame + static_cast<std::size_t>(i) * w * 3;
        std::uint8_t* dst = frame + stride * i;
        for (std::int32_t j = w - 1; j >= 0; --j) {
            // All three samples are read before any is written, since a pixel can overlap its own
            // input: in row 0 with three channels they coincide, and swapping red and blue
            // directly would lose one of them.
            const std::uint8_t r = src[j * 3], g = src[j * 3 + 1], b = src[j * 3 + 2];
            std::uint8_t* p = dst + static_cast<std::size_t>(j) * n;
            if (n == 1) {
                p[0] = g;  // a grey format takes the green sample
                continue;
            }
            p[ri] = r;
            p[1] = g;
            p[bi] = b;
            if (n == 4)
                p[3] = 0;
        }
        std::fill(dst + static_cast<std::size_t>(w) * n, dst + stride, std::uint8_t{0});
    }
    // Mirrored only once all rows are laid out, as the loop above relies on the first row coming
    // first.
    if (!pl->TopDown)
        MirrorFrame8(kMirrorUpsideDown, w, h, frame, n, false);
}

void ProcessMono8(Pipeline8* pl, std::uint8_t* raw, std::uint8_t* out, const void*, const PlRect* roi,
                  std::uint8_t binFactor)
{
    processMono(pl, raw, out, nullptr, roi, binFactor);
}

void ProcessMono16(Pipeline16* pl, std::uint16_t* raw, void* out, std::uint16_t* wideOut, const PlRect* roi,
                   std::uint8_t binFactor)
{
    processMono(pl, raw, out, wideOut, roi, binFactor);
}

// One buffer serves as input, working image and output, so no target is chosen and no tail is
// called. The layout step must come first, because the stages expect padded rows in the output
// channel order. source goes only to the black and white balance measurements.
void ProcessBmp8(Pipeline8* pl, std::uint8_t* frame, const PlRect* roi, std::uint8_t binFactor,
                 const std::uint8_t* source)
{
    if (!pl || !frame)
        return;
    const FrameSizes s = FrameSizesOf(pl, roi, binFactor);
    if (s.w <= 0 || s.h <= 0)
        return;
    const int n = pl->OutChannels;
    LayOutRgbFrame(pl, frame, s.w, s.h);

    using S = std::uint8_t;
    auto flatDark = callStage<S>([](StageFrame<S>& f) { rgbFlatDarkStages(f.pl, f.T, f.sizes.w, f.sizes.h); });
    auto rawColor = callStage<S>([source](StageFrame<S>& f) { rgbRawColorStages(f, source); });
    // Read once, in the vignet stage, and shared by the later stages, so a setting switched during
    // the frame cannot make colour, histogram and level range disagree. It is set before
    // vignetStage, which may return early.
    bool grey = false;
    auto vignet = callStage<S>([&grey](StageFrame<S>& f) {
        grey = std::atomic_ref<std::uint8_t>(f.pl->settings.MonochromeEnable).load() != 0;
        vignetStage(f.pl, f.T, f.sizes.w, f.sizes.h, f.roi);
    });
    auto color = callStage<S>([&grey](StageFrame<S>& f) {
        auto guard = f.pl->readTables();
        ColorAdjust(*f.pl, guard.tables(), grey, f.T, f.sizes.w, f.sizes.h);
    });
    bool due = false;
    auto histogram = callStage<S>([&grey, &due](StageFrame<S>& f) {
        due = TakeHistogramRequest(f.pl);
        if (due)
            CountHistogram(f.pl, grey, f.T, f.sizes.w, f.sizes.h, true, f.pl->histoCounts);
    });
    auto callbacks = callStage<S>(
        [&grey, &due](StageFrame<S>& f) { HistogramCallbacks<S>(f.pl, due, f.T, f.sizes.w, f.sizes.h, grey); });
    auto levels = callStage<S>([&grey](StageFrame<S>& f) {
        if (SoftLevelRangeDue(f.pl)) {
            auto guard = f.pl->readTables();
            ApplyLevelRange(*f.pl, guard.tables(), grey, f.T, f.sizes.w, f.sizes.h);
        }
    });
    auto tone = callStage<S>([](StageFrame<S>& f) { toneMapStage(f.pl, f.T, f.sizes.w, f.sizes.h); });
    auto sharpen = callStage<S>([](StageFrame<S>& f) { SharpenAndOverlay(f.pl, f.T, f.sizes.w, f.sizes.h); });
    // The frame is its own raw input: the conversion wrote it, every stage works on it in place.
    StageFrame<S> f{pl, frame, frame, s, roi, binFactor};
    RunStages(f, {&flatDark, &rawColor, &vignet, &color, &histogram, &callbacks, &levels, &tone, &sharpen});
    ResizeFrame(s.ow, s.oh, s.w, s.h, frame, frame, n);
    // The two orientations can differ in size through padding: 5 x 4 pixels of three channels take
    // 16 * 4 = 64 bytes, turned to 4 x 5 they take 12 * 5 = 60. The size passed here allows for
    // either.
    GeometryStage8(pl, frame, s.ow, s.oh, turnableBytes(s.ow, s.oh, n, 1));
}

}  // namespace halvec
