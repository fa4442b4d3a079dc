/*
 * Derives flat-field gains from summed capture frames and applies them to samples in place. The
 * capture functions pass each frame to CorrectionCapture together with a callback that picks the
 * matching gain calculation. Each calculation checks its input first, writes the gains and sets
 * ffcValid last, so an early return leaves earlier gains and the flag as they were. The apply
 * functions for raw frames try a vector kernel and fall back to the scalar rule, while RGB frames
 * use three separate gain planes.
 */
#include "imaging/flat_field.h"

#include <algorithm>
#include <cstddef>
#include <mutex>

#include "imaging/correction_capture.h"
#include "imaging/padded_rows.h"
#include "imaging/vector_kernels.h"

namespace halvec {

namespace {

// The comparison is made in double because converting a value too large for 32 bits is undefined.
// The fraction is cut off, not rounded.
std::uint32_t boundedGain(double g, std::uint32_t bound)
{
    return g > static_cast<double>(bound) ? bound : static_cast<std::uint32_t>(g);
}

// The scalar rule of the correction: sample x gain, limited to max.
template <typename S>
void applyGains(S* frame, std::size_t n, const std::uint32_t* gains, std::uint32_t max)
{
    for (std::size_t i = 0; i < n; ++i) {
        // Gains within FfcGainBound keep this product inside 32 bits. A sample of 200 with gain
        // 6144 (1.5) gives 1228800 >> 12 = 300, which an 8-bit frame then limits to 255.
        const std::uint32_t v = (static_cast<std::uint32_t>(frame[i]) * gains[i]) >> kFfcFractionBits;
        frame[i] = static_cast<S>(std::min(v, max));
    }
}

template <typename S>
void captureRaw(PipelineT<S>& pl, const S* frame, std::int32_t w, std::int32_t h)
{
    CorrectionCapture::flatField(pl).stepRaw(frame, w, h, [&] {
        // A mono model, or an order beyond the four Bayer ones, has no colours to separate, so all
        // samples share one mean.
        if (pl.isMono() || pl.bayerOrder > BAYER_GRBG)
            CalcFfcGainMono(pl, w, h);
        else
            CalcFfcGainBayer(pl, w, h);
    });
}

}  // namespace

bool IsRgbInputFormat(std::uint8_t pixelFormat)
{
    return pixelFormat == PF_Y411 || pixelFormat == PF_VUYY || pixelFormat == PF_Y444 || pixelFormat == PF_RGB888 ||
           pixelFormat == PF_UYVY;
}

HRESULT FfcCaptureStart(PipelineHead* pl) { return pl ? CorrectionCapture::flatField(*pl).start() : E_UNEXPECTED; }

void CaptureFfc8(Pipeline8& pl, const std::uint8_t* frame, std::int32_t w, std::int32_t h)
{
    captureRaw(pl, frame, w, h);
}

void CaptureFfc16(Pipeline16& pl, const std::uint16_t* frame, std::int32_t w, std::int32_t h)
{
    captureRaw(pl, frame, w, h);
}

void CaptureFfcBmp(Pipeline8& pl, const std::uint8_t* frame, std::int32_t w, std::int32_t h)
{
    CorrectionCapture::flatField(pl).stepRgb(frame, w, h, pl.OutChannels, [&] { CalcFfcGainBmp(pl, w, h); });
}

void CalcFfcGainBayer(PipelineHead& pl, std::int32_t w, std::int32_t h)
{
    if (pl.bayerOrder > BAYER_GRBG) {
        CalcFfcGainMono(pl, w, h);
        return;
    }
    if (!fitsPipeline(pl, w, h) || pl.ffcSums.size() < static_cast<std::size_t>(w) * h)
        return;
    // The table is indexed by column parity times 2 plus row parity: x = 3, y = 0 reads entry 2.
    const std::uint8_t* cfa = pl.CfaChannel[pl.bayerOrder];
    const std::uint32_t* sums = pl.ffcSums.data();
    double total[3] = {};
    double count[3] = {};
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            const int c = cfa[(x & 1) * 2 + (y & 1)];
            total[c] += sums[static_cast<std::size_t>(y) * w + x];
            count[c] += 1;
        }
    }
    // A colour without any light has no usable mean, so the whole calculation is dropped, not just
    // that colour.
    if (!(total[0] > 0) || !(total[1] > 0) || !(total[2] > 0))
        return;
    // Sized for the full pipeline frame, not for w x h; entries beyond the captured frame stay at
    // unity after a fresh allocation.
    if (pl.ffcGain.size() < pipelinePixels(pl))
        pl.ffcGain.assign(pipelinePixels(pl), kFfcUnity);
    const std::uint32_t bound = FfcGainBound(pl.bitdepth);
    std::uint32_t* gain = pl.ffcGain.data();
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const int c = cfa[(x & 1) * 2 + (y & 1)];
            // A sample that stayed dark counts as 1, which avoids a division by zero.
            const double s = sums[i] == 0 ? 1.0 : static_cast<double>(sums[i]);
            // Colour mean over sample sum, in units of 1/4096. With total 8000 over 4 samples and
            // s = 1000 the gain is 2000 / 1000 * 4096 = 8192, or 2.0. Counting per colour matters
            // because green has twice as many sites as red or blue.
            gain[i] = boundedGain(total[c] * 4096.0 / (count[c] * s), bound);
        }
    }
    pl.ffcValid = 1;
}

void CalcFfcGainMono(PipelineHead& pl, std::int32_t w, std::int32_t h)
{
    // Negative sizes become 0 here instead of wrapping to huge unsigned values.
    const std::size_t n = static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0));
    if (!fitsPipeline(pl, w, h) || pl.ffcSums.size() < n)
        return;
    const std::uint32_t* sums = pl.ffcSums.data();
    double total = 0;
    for (std::size_t i = 0; i < n; ++i)
        total += sums[i];
    if (!(total > 0))
        return;
    const double count = static_cast<double>(n);
    if (pl.ffcGain.size() < pipelinePixels(pl))
        pl.ffcGain.assign(pipelinePixels(pl), kFfcUnity);
    const std::uint32_t bound = FfcGainBound(pl.bitdepth);
    std::uint32_t* gain = pl.ffcGain.data();
    for (std::size_t i = 0; i < n; ++i) {
        const double s = sums[i] == 0 ? 1.0 : static_cast<double>(sums[i]);
        // The bound takes effect on dark samples: at 8 bits, a mean of 10000 over s = 1 asks for
        // 40960000 and gets 16777215.
        gain[i] = boundedGain(total * 4096.0 / (s * count), bound);
    }
    pl.ffcValid = 1;
}

void CalcFfcGainBmp(PipelineHead& pl, std::int32_t w, std::int32_t h)
{
    const std::size_t n = static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0));
    // The sums are three per pixel in the frame's byte order, without the row padding of the
    // image.
    if (!fitsPipeline(pl, w, h) || pl.ffcSums.size() < 3 * n)
        return;
    const std::uint32_t* sums = pl.ffcSums.data();
    double total[3] = {};
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            total[k] += sums[3 * i + k];
    if (!(total[0] > 0) || !(total[1] > 0) || !(total[2] > 0))
        return;
    const std::size_t pixels = pipelinePixels(pl);
    for (auto* plane : {&pl.ffcGainR, &pl.ffcGainG, &pl.ffcGainB})
        if (plane->size() < pixels)
            plane->assign(pixels, kFfcUnity);
    // Maps byte position k to the plane of its colour; ApplyFfcBmp uses the same mapping, so the
    // planes keep their meaning in either byte order. The pointers are taken after the assignments
    // above, which may move the storage.
    const auto planes = planesInByteOrder(pl.ColorBGR != 0, pl.ffcGainR.data(), pl.ffcGainG.data(), pl.ffcGainB.data());
    const double count = static_cast<double>(n);
    const std::uint32_t bound = FfcGainBound(pl.bitdepth);
    for (std::size_t i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t v = sums[3 * i + k];
            const double s = v == 0 ? 1.0 : static_cast<double>(v);
            planes[k][i] = boundedGain(total[k] * 4096.0 / (count * s), bound);
        }
    }
    pl.ffcValid = 1;
}

void ApplyFfc8(std::int32_t w, std::int32_t h, std::uint8_t* frame, int bitdepth, const std::uint32_t* gains,
               bool useSimd)
{
    if (!frame || !gains || w <= 0 || h <= 0)
        return;
    // The vector kernel limits to 255, the only maximum an 8-bit pipeline has.
    if (useSimd && bitdepth == 8 && ApplyFfcSimd8(w, h, frame, 0, gains))
        return;
    // Reached when the kernel is not used or declines the frame. The limit follows the depth: 8
    // bits give 255, 6 bits give 63.
    applyGains(frame, static_cast<std::size_t>(w) * h, gains, 255u >> (8 - std::clamp(bitdepth, 1, 8)));
}

void ApplyFfc16(std::int32_t w, std::int32_t h, std::uint16_t* frame, int bitdepth, const std::uint32_t* gains,
                bool useSimd)
{
    if (!frame || !gains || w <= 0 || h <= 0)
        return;
    if (useSimd && ApplyFfcSimd16(w, h, frame, bitdepth, gains))
        return;
    // A depth of 12 gives 0xFFFF >> 4 = 4095, the largest sample at that depth.
    applyGains(frame, static_cast<std::size_t>(w) * h, gains, 0xFFFFu >> (16 - std::clamp(bitdepth, 1, 16)));
}

void ApplyFfcBmp(const Pipeline8& pl, std::uint8_t* frame, std::int32_t w, std::int32_t h)
{
    const int n = pl.OutChannels;
    const std::size_t pixels = static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0));
    // All three planes must cover the frame, since the loop indexes them by pixel without a
    // further check.
    if (!frame || n < 3 || pl.ffcGainR.size() < pixels || pl.ffcGainG.size() < pixels || pl.ffcGainB.size() < pixels)
        return;
    const auto planes = planesInByteOrder(pl.ColorBGR != 0, pl.ffcGainR.data(), pl.ffcGainG.data(), pl.ffcGainB.data());
    forEachRgbSample(frame, w, h, n, [&](std::uint8_t& sample, int k, std::size_t i) {
        const std::uint32_t v = (static_cast<std::uint32_t>(sample) * planes[k][i]) >> kFfcFractionBits;
        sample = static_cast<std::uint8_t>(std::min<std::uint32_t>(v, 255));
    });
}

}  // namespace halvec
