/*
 * Averages captured frames into dark planes and subtracts those planes from later frames. Each
 * capture step goes through CorrectionCapture with a callback that divides the sums by the frames
 * summed, stores the result in the pipeline and sets dfcValid; for raw frames the hot-pixel search
 * then runs on the new average. Subtraction tries a SIMD kernel when asked and otherwise uses a
 * scalar loop. The subtraction functions take no lock themselves, so the caller must keep the dark
 * planes from being replaced meanwhile.
 */
#include "imaging/dark_field.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <mutex>

#include "imaging/bayer_order.h"
#include "imaging/correction_capture.h"
#include "imaging/padded_rows.h"
#include "imaging/vector_kernels.h"

namespace halvec {

namespace {

// Luma weights of red, green and blue: a hot pixel is judged by how bright it shows.
constexpr double kLumaWeight[3] = {0.299, 0.587, 0.114};
// Dark frames brighter than this (8-bit scale) are not dark enough to judge hot pixels in.
constexpr double kHotSearchMaxMean = 64.0;
// A hot pixel stands this far (8-bit scale) above the frame's mean.
constexpr double kHotMargin = 16.0;
// Pixels this close to an edge are never listed: their repair reads two pixels out.
constexpr std::int32_t kHotBorder = 2;

template <typename S>
void findHotPixels(PipelineT<S>& pl, std::int32_t w, std::int32_t h)
{
    const S* dark = pl.dfcDark.get();
    if (!dark || !fitsPipeline(pl, w, h))
        return;
    // A list found in frames of another geometry names other positions: start it anew.
    const PlFrameSize size{w, h};
    // Compared before hotPixelsSize is overwritten below. With the same geometry the list is kept,
    // so a pixel found again in a later capture is appended a second time.
    if (!pl.hotPixels.empty() && pl.hotPixelsSize != size)
        pl.hotPixels.clear();
    pl.hotPixelsSize = size;

    // Samples count unweighted on a mono sensor and for bayerOrder values above BAYER_GRBG, for
    // which no colour is looked up.
    const bool mono = pl.isMono() || pl.bayerOrder > BAYER_GRBG;
    // The weights make the test stricter for dim colours: with a mean near 0 and an 8-bit limit of
    // 16, a green sample is listed from 28 (28 * 0.587 = 16.4), a blue one only from 141 (141 *
    // 0.114 = 16.1).
    auto weighted = [&](std::int32_t x, std::int32_t y) {
        const double s = dark[static_cast<std::size_t>(y) * w + x];
        return mono ? s : s * kLumaWeight[bayerColorAt(pl.bayerOrder, x, y)];
    };
    double sum = 0;
    for (std::int32_t y = kHotBorder; y < h - kHotBorder; ++y)
        for (std::int32_t x = kHotBorder; x < w - kHotBorder; ++x)
            sum += weighted(x, y);
    // The mean and the margin on the 8-bit scale, compared in the frame's own units.
    const double scale = pl.bitdepth > 8 ? static_cast<double>(1u << (pl.bitdepth - 8)) : 1.0;
    const double mean = sum / (static_cast<double>(w) * h);
    // Ends the search without adding to the list. Frames of four or fewer rows or columns have no
    // pixel inside the border.
    if (mean / scale > kHotSearchMaxMean || h <= 2 * kHotBorder || w <= 2 * kHotBorder)
        return;
    // At 12 bits scale is 16, so a mean of 100 gives a limit of 100 + 16 * 16 = 356 in frame
    // units.
    const double limit = mean + kHotMargin * scale;
    // Coordinates are stored as 16-bit values; the loops stop at 65535 so that no position wraps
    // to another pixel.
    constexpr std::int32_t kMaxListed = std::numeric_limits<std::uint16_t>::max();
    for (std::int32_t y = kHotBorder; y < h - kHotBorder && y <= kMaxListed; ++y) {
        for (std::int32_t x = kHotBorder; x < w - kHotBorder && x <= kMaxListed; ++x) {
            if (weighted(x, y) > limit) {
                // The list is flat, x then y for each pixel; the repair code reads it back in such
                // pairs.
                pl.hotPixels.push_back(static_cast<std::uint16_t>(x));
                pl.hotPixels.push_back(static_cast<std::uint16_t>(y));
            }
        }
    }
}

template <typename S>
void captureRaw(PipelineT<S>& pl, const S* frame, std::int32_t w, std::int32_t h)
{
    CorrectionCapture capture = CorrectionCapture::darkField(pl);
    capture.stepRaw(frame, w, h, [&] {
        // Allocated once for the pipeline's full pixel count, then reused by later captures. If
        // the allocation fails, dfcValid is left as it was.
        if (!pl.dfcDark)
            pl.dfcDark = os::makeAligned<S>(pipelinePixels(pl));
        if (!pl.dfcDark)
            return;
        const std::uint32_t frames = capture.framesSummed();
        const std::uint32_t* sums = pl.dfcSums.data();
        S* dark = pl.dfcDark.get();
        const std::size_t n = static_cast<std::size_t>(w) * h;
        // Integer division drops the fraction: a sum of 1023 over 4 frames gives 255.
        for (std::size_t i = 0; i < n; ++i)
            dark[i] = static_cast<S>(sums[i] / frames);
        // Set whatever the search below finds: a dark frame too bright for judging hot pixels is
        // still valid for subtraction.
        pl.dfcValid = 1;
        findHotPixels(pl, w, h);
    });
}

template <typename S>
void subtractDark(std::int32_t w, std::int32_t h, S* frame, const S* dark)
{
    const std::size_t n = static_cast<std::size_t>(w) * h;
    // The comparison clamps at 0; a plain 8-bit 10 - 12 would wrap to 254 and show as a bright
    // pixel.
    for (std::size_t i = 0; i < n; ++i)
        frame[i] = static_cast<S>(frame[i] > dark[i] ? frame[i] - dark[i] : 0);
}

}  // namespace

HRESULT DfcCaptureStart(PipelineHead* pl) { return pl ? CorrectionCapture::darkField(*pl).start() : E_UNEXPECTED; }

void CaptureDfc8(Pipeline8& pl, const std::uint8_t* frame, std::int32_t w, std::int32_t h)
{
    captureRaw(pl, frame, w, h);
}

void CaptureDfc16(Pipeline16& pl, const std::uint16_t* frame, std::int32_t w, std::int32_t h)
{
    captureRaw(pl, frame, w, h);
}

void CaptureDfcBmp(Pipeline8& pl, const std::uint8_t* frame, std::int32_t w, std::int32_t h)
{
    CorrectionCapture::darkField(pl).stepRgb(frame, w, h, pl.OutChannels, [&] { AverageDfcBmp(pl, w, h); });
}

void FindHotPixels8(Pipeline8& pl, std::int32_t w, std::int32_t h) { findHotPixels(pl, w, h); }

void FindHotPixels16(Pipeline16& pl, std::int32_t w, std::int32_t h) { findHotPixels(pl, w, h); }

void AverageDfcBmp(Pipeline8& pl, std::int32_t w, std::int32_t h)
{
    if (!fitsPipeline(pl, w, h))
        return;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    // The sums are interleaved, three per pixel, so pixel i starts at 3 * i.
    if (pl.dfcSums.size() < 3 * n)
        return;
    const std::size_t pixels = pipelinePixels(pl);
    // A plane that is too small is resized to the pipeline's full pixel count and zeroed, so
    // smaller modes can share it, packed from index 0.
    for (auto* plane : {&pl.dfcDarkR, &pl.dfcDarkG, &pl.dfcDarkB})
        if (plane->size() < pixels)
            plane->assign(pixels, 0);
    // SubtractDarkBmp orders the planes by the same ColorBGR test; the two must agree, or a
    // channel would lose another channel's average.
    const auto planes = planesInByteOrder(pl.ColorBGR != 0, pl.dfcDarkR.data(), pl.dfcDarkG.data(), pl.dfcDarkB.data());
    // Used as the divisor below, so it must be at least 1.
    const std::uint32_t frames = CorrectionCapture::darkField(pl).framesSummed();
    const std::uint32_t* sums = pl.dfcSums.data();
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            planes[k][i] = static_cast<std::uint8_t>(std::min<std::uint32_t>(sums[3 * i + k] / frames, 255));
    pl.dfcValid = 1;
}

void SubtractDark8(std::int32_t w, std::int32_t h, std::uint8_t* frame, const std::uint8_t* dark, bool useSimd)
{
    if (!frame || !dark || w <= 0 || h <= 0)
        return;
    // The scalar loop starts again at the first sample, so a kernel that returns false must have
    // left the frame unchanged, or dark would be subtracted twice.
    if (useSimd && SubDarkSimd8(w, h, frame, dark))
        return;
    subtractDark(w, h, frame, dark);
}

void SubtractDark16(std::int32_t w, std::int32_t h, std::uint16_t* frame, const std::uint16_t* dark, bool useSimd)
{
    if (!frame || !dark || w <= 0 || h <= 0)
        return;
    if (useSimd && SubDarkSimd16(w, h, frame, dark))
        return;
    subtractDark(w, h, frame, dark);
}

void SubtractDarkBmp(const Pipeline8& pl, std::uint8_t* frame, std::int32_t w, std::int32_t h)
{
    const int n = pl.OutChannels;
    const std::size_t pixels = static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0));
    // Planes that were never filled are empty and fail the size test for a non-empty frame, which
    // then stays as it is.
    if (!frame || n < 3 || pl.dfcDarkR.size() < pixels || pl.dfcDarkG.size() < pixels || pl.dfcDarkB.size() < pixels)
        return;
    const auto planes = planesInByteOrder(pl.ColorBGR != 0, pl.dfcDarkR.data(), pl.dfcDarkG.data(), pl.dfcDarkB.data());
    // i indexes the dark planes, which have no row padding, while the frame's rows may have some.
    forEachRgbSample(frame, w, h, n, [&](std::uint8_t& sample, int k, std::size_t i) {
        const std::uint8_t d = planes[k][i];
        sample = static_cast<std::uint8_t>(sample > d ? sample - d : 0);
    });
}

}  // namespace halvec
