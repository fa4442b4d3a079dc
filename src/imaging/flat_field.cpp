#include "imaging/flat_field.h"

#include <algorithm>
#include <cstddef>
#include <mutex>

#include "imaging/padded_rows.h"
#include "imaging/vector_kernels.h"

namespace halvec {

namespace {

std::size_t pixelsOf(const PipelineHead& pl)
{
    return static_cast<std::size_t>(std::max(pl.width, 0)) * static_cast<std::size_t>(std::max(pl.height, 0));
}

// A frame the pipeline's buffers can hold.
bool fits(const PipelineHead& pl, std::int32_t w, std::int32_t h)
{
    return w > 0 && h > 0 && static_cast<std::size_t>(w) * static_cast<std::size_t>(h) <= pixelsOf(pl);
}

std::uint32_t boundedGain(double g, std::uint32_t bound)
{
    return g > static_cast<double>(bound) ? bound : static_cast<std::uint32_t>(g);
}

// Opens the frame of a capture step: a frame of another geometry than the capture's earlier
// frames starts the capture again, since its sums are indexed by the first frames' width.
// Answers the sums to add to, or null to skip the frame.
std::uint32_t* beginStep(PipelineHead& pl, std::int32_t w, std::int32_t h, std::size_t samplesPerPixel)
{
    if (!fits(pl, w, h))
        return nullptr;
    const PlFrameSize size{w, h};
    if (pl.ffcTaken > 0 && pl.ffcCaptureSize != size) {
        pl.ffcTaken = 0;
        std::fill(pl.ffcSums.begin(), pl.ffcSums.end(), 0u);
    }
    if (pl.ffcTaken == 0)
        pl.ffcCaptureSize = size;
    const std::size_t need = pixelsOf(pl) * samplesPerPixel;
    if (pl.ffcSums.size() < need)
        pl.ffcSums.resize(need, 0u);
    return pl.ffcSums.data();
}

// Counts the frame; answers whether it was the capture's last.
bool endStep(PipelineHead& pl)
{
    ++pl.ffcTaken;
    return pl.ffcTaken >= std::max<std::uint8_t>(pl.ffcFrames, 1);
}

template <typename S>
void captureRaw(PipelineT<S>& pl, const S* frame, std::int32_t w, std::int32_t h)
{
    if (!frame || !pl.mtxFfc)
        return;
    {
        std::lock_guard<std::mutex> lock(*pl.mtxFfc);
        if (!pl.ffcCapturing)
            return;
        std::uint32_t* sums = beginStep(pl, w, h, 1);
        if (!sums)
            return;
        const std::size_t n = static_cast<std::size_t>(w) * h;
        for (std::size_t i = 0; i < n; ++i)
            sums[i] += frame[i];
        if (endStep(pl)) {
            if (pl.isMono() || pl.bayerOrder > BAYER_GRBG)
                CalcFfcGainMono(pl, w, h);
            else
                CalcFfcGainBayer(pl, w, h);
            pl.ffcCapturing = 0;
        }
    }
    if (pl.callbacks.onFfcState)
        pl.callbacks.onFfcState(pl.callbacks.ctx);
}

}  // namespace

bool IsRgbInputFormat(std::uint8_t pixelFormat)
{
    return pixelFormat == PF_Y411 || pixelFormat == PF_VUYY || pixelFormat == PF_Y444 || pixelFormat == PF_RGB888 ||
           pixelFormat == PF_UYVY;
}

HRESULT FfcCaptureStart(PipelineHead* pl)
{
    if (!pl || !pl->mtxFfc)
        return E_UNEXPECTED;
    std::lock_guard<std::mutex> lock(*pl->mtxFfc);
    if (pl->ffcFrames == 0)
        pl->ffcFrames = 1;
    pl->ffcTaken = 0;
    std::fill(pl->ffcSums.begin(), pl->ffcSums.end(), 0u);
    pl->ffcCapturing = 1;
    return S_OK;
}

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
    if (!frame || !pl.mtxFfc)
        return;
    {
        std::lock_guard<std::mutex> lock(*pl.mtxFfc);
        const int n = pl.OutChannels;
        if (!pl.ffcCapturing || n < 3)
            return;
        std::uint32_t* sums = beginStep(pl, w, h, 3);
        if (!sums)
            return;
        addRgbToSums(frame, w, h, n, sums);
        if (endStep(pl)) {
            CalcFfcGainBmp(pl, w, h);
            pl.ffcCapturing = 0;
        }
    }
    if (pl.callbacks.onFfcState)
        pl.callbacks.onFfcState(pl.callbacks.ctx);
}

void CalcFfcGainBayer(PipelineHead& pl, std::int32_t w, std::int32_t h)
{
    if (pl.bayerOrder > BAYER_GRBG) {
        CalcFfcGainMono(pl, w, h);
        return;
    }
    if (!fits(pl, w, h) || pl.ffcSums.size() < static_cast<std::size_t>(w) * h)
        return;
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
    if (!(total[0] > 0) || !(total[1] > 0) || !(total[2] > 0))
        return;
    if (pl.ffcGain.size() < pixelsOf(pl))
        pl.ffcGain.assign(pixelsOf(pl), kFfcUnity);
    const std::uint32_t bound = FfcGainBound(pl.bitdepth);
    std::uint32_t* gain = pl.ffcGain.data();
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const int c = cfa[(x & 1) * 2 + (y & 1)];
            const double s = sums[i] == 0 ? 1.0 : static_cast<double>(sums[i]);
            gain[i] = boundedGain(total[c] * 4096.0 / (count[c] * s), bound);
        }
    }
    pl.ffcValid = 1;
}

void CalcFfcGainMono(PipelineHead& pl, std::int32_t w, std::int32_t h)
{
    const std::size_t n = static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0));
    if (!fits(pl, w, h) || pl.ffcSums.size() < n)
        return;
    const std::uint32_t* sums = pl.ffcSums.data();
    double total = 0;
    for (std::size_t i = 0; i < n; ++i)
        total += sums[i];
    if (!(total > 0))
        return;
    const double count = static_cast<double>(n);
    if (pl.ffcGain.size() < pixelsOf(pl))
        pl.ffcGain.assign(pixelsOf(pl), kFfcUnity);
    const std::uint32_t bound = FfcGainBound(pl.bitdepth);
    std::uint32_t* gain = pl.ffcGain.data();
    for (std::size_t i = 0; i < n; ++i) {
        const double s = sums[i] == 0 ? 1.0 : static_cast<double>(sums[i]);
        gain[i] = boundedGain(total * 4096.0 / (s * count), bound);
    }
    pl.ffcValid = 1;
}

void CalcFfcGainBmp(PipelineHead& pl, std::int32_t w, std::int32_t h)
{
    const std::size_t n = static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0));
    if (!fits(pl, w, h) || pl.ffcSums.size() < 3 * n)
        return;
    const std::uint32_t* sums = pl.ffcSums.data();
    double total[3] = {};
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            total[k] += sums[3 * i + k];
    if (!(total[0] > 0) || !(total[1] > 0) || !(total[2] > 0))
        return;
    const std::size_t pixels = pixelsOf(pl);
    for (auto* plane : {&pl.ffcGainR, &pl.ffcGainG, &pl.ffcGainB})
        if (plane->size() < pixels)
            plane->assign(pixels, kFfcUnity);
    // Byte 2 carries red in BGR order, byte 0 otherwise.
    const int redByte = pl.ColorBGR ? 2 : 0;
    const int blueByte = 2 - redByte;
    std::uint32_t* planes[3] = {nullptr, pl.ffcGainG.data(), nullptr};
    planes[redByte] = pl.ffcGainR.data();
    planes[blueByte] = pl.ffcGainB.data();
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
    const std::uint32_t max = 255u >> (8 - std::clamp(bitdepth, 1, 8));
    const std::size_t n = static_cast<std::size_t>(w) * h;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t v = (static_cast<std::uint32_t>(frame[i]) * gains[i]) >> kFfcFractionBits;
        frame[i] = static_cast<std::uint8_t>(std::min(v, max));
    }
}

void ApplyFfc16(std::int32_t w, std::int32_t h, std::uint16_t* frame, int bitdepth, const std::uint32_t* gains,
                bool useSimd)
{
    if (!frame || !gains || w <= 0 || h <= 0)
        return;
    if (useSimd && ApplyFfcSimd16(w, h, frame, bitdepth, gains))
        return;
    const std::uint32_t max = 0xFFFFu >> (16 - std::clamp(bitdepth, 1, 16));
    const std::size_t n = static_cast<std::size_t>(w) * h;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t v = (static_cast<std::uint32_t>(frame[i]) * gains[i]) >> kFfcFractionBits;
        frame[i] = static_cast<std::uint16_t>(std::min(v, max));
    }
}

void ApplyFfcBmp(const Pipeline8& pl, std::uint8_t* frame, std::int32_t w, std::int32_t h)
{
    const int n = pl.OutChannels;
    const std::size_t pixels = static_cast<std::size_t>(std::max(w, 0)) * static_cast<std::size_t>(std::max(h, 0));
    if (!frame || n < 3 || pl.ffcGainR.size() < pixels || pl.ffcGainG.size() < pixels ||
        pl.ffcGainB.size() < pixels)
        return;
    const int redByte = pl.ColorBGR ? 2 : 0;
    const std::uint32_t* planes[3] = {nullptr, pl.ffcGainG.data(), nullptr};
    planes[redByte] = pl.ffcGainR.data();
    planes[2 - redByte] = pl.ffcGainB.data();
    const std::size_t stride = paddedRowSamples<std::uint8_t>(w, n);
    for (std::int32_t y = 0; y < h; ++y) {
        std::uint8_t* px = frame + y * stride;
        const std::size_t row = static_cast<std::size_t>(y) * w;
        for (std::int32_t x = 0; x < w; ++x, px += n) {
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t v = (static_cast<std::uint32_t>(px[k]) * planes[k][row + x]) >> kFfcFractionBits;
                px[k] = static_cast<std::uint8_t>(std::min<std::uint32_t>(v, 255));
            }
        }
    }
}

}  // namespace halvec
