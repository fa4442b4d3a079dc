#include "imaging/dark_field.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <mutex>

#include "imaging/bayer_order.h"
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

std::size_t pixelsOf(const PipelineHead& pl)
{
    return static_cast<std::size_t>(std::max(pl.width, 0)) * static_cast<std::size_t>(std::max(pl.height, 0));
}

bool fits(const PipelineHead& pl, std::int32_t w, std::int32_t h)
{
    return w > 0 && h > 0 && static_cast<std::size_t>(w) * static_cast<std::size_t>(h) <= pixelsOf(pl);
}

// As the flat field's: a frame of another geometry restarts the capture; null skips the frame.
std::uint32_t* beginStep(PipelineHead& pl, std::int32_t w, std::int32_t h, std::size_t samplesPerPixel)
{
    if (!fits(pl, w, h))
        return nullptr;
    const PlFrameSize size{w, h};
    if (pl.dfcTaken > 0 && pl.dfcCaptureSize != size) {
        pl.dfcTaken = 0;
        std::fill(pl.dfcSums.begin(), pl.dfcSums.end(), 0u);
    }
    if (pl.dfcTaken == 0)
        pl.dfcCaptureSize = size;
    const std::size_t need = pixelsOf(pl) * samplesPerPixel;
    if (pl.dfcSums.size() < need)
        pl.dfcSums.resize(need, 0u);
    return pl.dfcSums.data();
}

bool endStep(PipelineHead& pl)
{
    ++pl.dfcTaken;
    return pl.dfcTaken >= std::max<std::uint8_t>(pl.dfcFrames, 1);
}

// The sums hold exactly the frames taken: dividing by that count keeps every average inside the
// sample range even when the frame count changed during the capture.
std::uint32_t framesSummed(const PipelineHead& pl) { return std::max<std::uint32_t>(pl.dfcTaken, 1); }

template <typename S>
void findHotPixels(PipelineT<S>& pl, std::int32_t w, std::int32_t h)
{
    const S* dark = pl.dfcDark.get();
    if (!dark || !fits(pl, w, h))
        return;
    // A list found in frames of another geometry names other positions: start it anew.
    const PlFrameSize size{w, h};
    if (!pl.hotPixels.empty() && pl.hotPixelsSize != size)
        pl.hotPixels.clear();
    pl.hotPixelsSize = size;

    const bool mono = pl.isMono() || pl.bayerOrder > BAYER_GRBG;
    auto weighted = [&](std::int32_t x, std::int32_t y) {
        const double s = dark[static_cast<std::size_t>(y) * w + x];
        return mono ? s : s * kLumaWeight[bayerColourAt(pl.bayerOrder, x, y)];
    };
    double sum = 0;
    for (std::int32_t y = kHotBorder; y < h - kHotBorder; ++y)
        for (std::int32_t x = kHotBorder; x < w - kHotBorder; ++x)
            sum += weighted(x, y);
    // The mean and the margin on the 8-bit scale, compared in the frame's own units.
    const double scale = pl.bitdepth > 8 ? static_cast<double>(1u << (pl.bitdepth - 8)) : 1.0;
    const double mean = sum / (static_cast<double>(w) * h);
    if (mean / scale > kHotSearchMaxMean || h <= 2 * kHotBorder || w <= 2 * kHotBorder)
        return;
    const double limit = mean + kHotMargin * scale;
    constexpr std::int32_t kMaxListed = std::numeric_limits<std::uint16_t>::max();
    for (std::int32_t y = kHotBorder; y < h - kHotBorder && y <= kMaxListed; ++y) {
        for (std::int32_t x = kHotBorder; x < w - kHotBorder && x <= kMaxListed; ++x) {
            if (weighted(x, y) > limit) {
                pl.hotPixels.push_back(static_cast<std::uint16_t>(x));
                pl.hotPixels.push_back(static_cast<std::uint16_t>(y));
            }
        }
    }
}

template <typename S>
void captureRaw(PipelineT<S>& pl, const S* frame, std::int32_t w, std::int32_t h)
{
    if (!frame || !pl.mtxDfc)
        return;
    {
        std::lock_guard<std::mutex> lock(*pl.mtxDfc);
        if (!pl.dfcCapturing)
            return;
        std::uint32_t* sums = beginStep(pl, w, h, 1);
        if (!sums)
            return;
        const std::size_t n = static_cast<std::size_t>(w) * h;
        for (std::size_t i = 0; i < n; ++i)
            sums[i] += frame[i];
        if (endStep(pl)) {
            if (!pl.dfcDark)
                pl.dfcDark = os::makeAligned<S>(pixelsOf(pl));
            if (pl.dfcDark) {
                const std::uint32_t frames = framesSummed(pl);
                S* dark = pl.dfcDark.get();
                for (std::size_t i = 0; i < n; ++i)
                    dark[i] = static_cast<S>(sums[i] / frames);
                pl.dfcValid = 1;
                findHotPixels(pl, w, h);
            }
            pl.dfcCapturing = 0;
        }
    }
    if (pl.callbacks.onDfcState)
        pl.callbacks.onDfcState(pl.callbacks.ctx);
}

template <typename S>
void subtractDark(std::int32_t w, std::int32_t h, S* frame, const S* dark)
{
    const std::size_t n = static_cast<std::size_t>(w) * h;
    for (std::size_t i = 0; i < n; ++i)
        frame[i] = static_cast<S>(frame[i] > dark[i] ? frame[i] - dark[i] : 0);
}

}  // namespace

HRESULT DfcCaptureStart(PipelineHead* pl)
{
    if (!pl || !pl->mtxDfc)
        return E_UNEXPECTED;
    std::lock_guard<std::mutex> lock(*pl->mtxDfc);
    if (pl->dfcFrames == 0)
        pl->dfcFrames = 1;
    pl->dfcTaken = 0;
    std::fill(pl->dfcSums.begin(), pl->dfcSums.end(), 0u);
    pl->dfcCapturing = 1;
    return S_OK;
}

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
    if (!frame || !pl.mtxDfc)
        return;
    {
        std::lock_guard<std::mutex> lock(*pl.mtxDfc);
        const int n = pl.OutChannels;
        if (!pl.dfcCapturing || n < 3)
            return;
        std::uint32_t* sums = beginStep(pl, w, h, 3);
        if (!sums)
            return;
        addRgbToSums(frame, w, h, n, sums);
        if (endStep(pl)) {
            AverageDfcBmp(pl, w, h);
            pl.dfcCapturing = 0;
        }
    }
    if (pl.callbacks.onDfcState)
        pl.callbacks.onDfcState(pl.callbacks.ctx);
}

void FindHotPixels8(Pipeline8& pl, std::int32_t w, std::int32_t h) { findHotPixels(pl, w, h); }

void FindHotPixels16(Pipeline16& pl, std::int32_t w, std::int32_t h) { findHotPixels(pl, w, h); }

void AverageDfcBmp(Pipeline8& pl, std::int32_t w, std::int32_t h)
{
    if (!fits(pl, w, h))
        return;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    if (pl.dfcSums.size() < 3 * n)
        return;
    const std::size_t pixels = pixelsOf(pl);
    for (auto* plane : {&pl.dfcDarkR, &pl.dfcDarkG, &pl.dfcDarkB})
        if (plane->size() < pixels)
            plane->assign(pixels, 0);
    const int redByte = pl.ColorBGR ? 2 : 0;
    std::uint8_t* planes[3] = {nullptr, pl.dfcDarkG.data(), nullptr};
    planes[redByte] = pl.dfcDarkR.data();
    planes[2 - redByte] = pl.dfcDarkB.data();
    const std::uint32_t frames = framesSummed(pl);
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
    if (!frame || n < 3 || pl.dfcDarkR.size() < pixels || pl.dfcDarkG.size() < pixels ||
        pl.dfcDarkB.size() < pixels)
        return;
    const int redByte = pl.ColorBGR ? 2 : 0;
    const std::uint8_t* planes[3] = {nullptr, pl.dfcDarkG.data(), nullptr};
    planes[redByte] = pl.dfcDarkR.data();
    planes[2 - redByte] = pl.dfcDarkB.data();
    const std::size_t stride = paddedRowSamples<std::uint8_t>(w, n);
    for (std::int32_t y = 0; y < h; ++y) {
        std::uint8_t* px = frame + y * stride;
        const std::size_t row = static_cast<std::size_t>(y) * w;
        for (std::int32_t x = 0; x < w; ++x, px += n) {
            for (int k = 0; k < 3; ++k) {
                const std::uint8_t d = planes[k][row + x];
                px[k] = static_cast<std::uint8_t>(px[k] > d ? px[k] - d : 0);
            }
        }
    }
}

}  // namespace halvec
