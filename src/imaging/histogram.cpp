/*
 * Counts the samples of an output image into bins, publishes them as fractions of the pixel count,
 * and inverts a blinking rectangle on the image. CountHistogram fills a caller-owned set of counts
 * and either publishes it at once or leaves it to be merged with the sets of other row ranges by
 * PublishHistogram. PublishHistogram and CopyCameraHistogram both write PlHistogram, and both hold
 * mtxHisto while doing so. CountsCallback is independent of that path: it counts again at the full
 * sample depth and hands the result straight to a callback.
 */
#include "imaging/histogram.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "imaging/geometry.h"

namespace halvec {

namespace {

// Bit of the request word served by one frame only.
constexpr std::uint32_t kHistoOneShot = 1;
// The overlay is left out on one frame of this many, which makes it blink.
constexpr std::uint32_t kBlinkPeriod = 4;
constexpr std::uint32_t kBlinkGapPhase = 1;
// Added to the bit depth in the counts record of a grey image.
constexpr std::uint32_t kGreyWord = 0x8000;

// Bin of a sample: the top 8 of bitdepth bits. Samples above the depth land in the top bin
// instead of past the array.
inline unsigned binOf(unsigned v, int shift) { return std::min(v >> shift, 255u); }

}  // namespace

bool TakeHistogramRequest(PipelineHead* pl)
{
    // The old word decides the answer while bit 0 is cleared in the same atomic step, so a request
    // of 1 serves one frame. A word of 3 answers true and becomes 2, which goes on answering true
    // on later frames.
    return std::atomic_ref<std::uint32_t>(pl->histoRequest).fetch_and(~kHistoOneShot) != 0;
}

template <typename S>
void CountHistogram(PipelineT<S>* pl, bool grey, const S* image, int w, int rows, bool normalise, HistoCounts& counts)
{
    const int n = pl->OutChannels;
    // At 12 bits the shift is 4: sample 4095 falls in bin 255, and a stray 4096 would give 256 and
    // is held at 255.
    const int shift = pl->bitdepth > 8 ? pl->bitdepth - 8 : 0;
    const std::size_t stride = rowStride<S>(w, n);
    // A grey image of a colour camera has one sample a pixel: where colour counts are asked of
    // it, every channel and the luminance count that sample.
    if (grey || n < 3) {
        // With grey set, only counts[0] is written; the other three keep what they held, which is
        // why PublishHistogram must be given the same grey flag.
        std::fill(counts[0], counts[0] + 256, 0u);
        for (int i = 0; i < rows; ++i) {
            const S* p = image + stride * i;
            for (int j = 0; j < w; ++j)
                ++counts[0][binOf(p[static_cast<std::size_t>(j) * n], shift)];
        }
        if (!grey)
            for (int k = 1; k < 4; ++k)
                std::copy(counts[0], counts[0] + 256, counts[k]);
    } else {
        std::memset(counts, 0, sizeof(HistoCounts));
        const int ri = pl->ColorBGR ? 2 : 0;
        const int bi = pl->ColorBGR ? 0 : 2;
        const double* wr = pl->lumaWeight[0];
        const double* wg = pl->lumaWeight[1];
        const double* wb = pl->lumaWeight[2];
        // Luminance keeps the sample width (8 or 16 bits) before it is reduced to a bin.
        const unsigned lumMask = sizeof(S) == 1 ? 0xFFu : 0xFFFFu;
        // r, g and b index the weight tables, so they are limited before the lookup.
        const unsigned top = PipelineT<S>::kEntries - 1;
        for (int i = 0; i < rows; ++i) {
            const S* p = image + stride * i;
            for (int j = 0; j < w; ++j, p += n) {
                const unsigned r = std::min<unsigned>(p[ri], top);
                const unsigned g = std::min<unsigned>(p[1], top);
                const unsigned b = std::min<unsigned>(p[bi], top);
                // The weights are looked up per sample value, so no multiplication is needed here.
                // The sum is truncated, not rounded, and a different order of addition could round
                // differently and move a pixel to the neighbouring bin.
                const unsigned lum = static_cast<unsigned>(static_cast<std::int64_t>((wr[r] + wg[g]) + wb[b])) &
                                     lumMask;
                ++counts[0][binOf(lum, shift)];
                ++counts[1][binOf(r, shift)];
                ++counts[2][binOf(g, shift)];
                ++counts[3][binOf(b, shift)];
            }
        }
    }
    // The divisor is w * rows, so normalise suits a call that covers the whole image. For a
    // partial range, pass false and publish all sets together with the full pixel count.
    if (normalise) {
        const HistoCounts* one = &counts;
        PublishHistogram(pl, grey, &one, 1, static_cast<std::uint64_t>(w) * rows);
    }
}

void CountHistogram8(Pipeline8* pl, bool grey, const std::uint8_t* image, int w, int rows, bool normalise,
                     HistoCounts& counts)
{
    CountHistogram(pl, grey, image, w, rows, normalise, counts);
}

void CountHistogram16(Pipeline16* pl, bool grey, const std::uint16_t* image, int w, int rows, bool normalise,
                      HistoCounts& counts)
{
    CountHistogram(pl, grey, image, w, rows, normalise, counts);
}

// Sets of 300 and 100 samples in one bin of a 1600-pixel frame publish 0.25. Zero pixels leave the
// previous histogram standing. The sums are built before the lock is taken, so readers wait only
// for the final writes.
void PublishHistogram(PipelineHead* pl, bool grey, const HistoCounts* const* sets, int setCount, std::uint64_t pixels)
{
    if (pixels == 0)
        return;
    const int channels = grey ? 1 : 4;
    std::uint64_t sum[4][256] = {};
    for (int s = 0; s < setCount; ++s)
        for (int k = 0; k < channels; ++k)
            for (int i = 0; i < 256; ++i)
                sum[k][i] += (*sets[s])[k][i];
    const double n = static_cast<double>(pixels);
    std::lock_guard<std::mutex> lock(*pl->mtxHisto);
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 256; ++i)
            pl->PlHistogram[k][i] = static_cast<float>(static_cast<double>(sum[grey ? 0 : k][i]) / n);
}

// The block starts with 256 little-endian 64-bit counters, 2048 bytes, and must also reach the
// validity byte, whose bit 0 is tested. A false answer leaves PlHistogram unchanged.
bool CopyCameraHistogram(PipelineHead* pl, const std::uint8_t* block, int w, int h)
{
    if (!block || w <= 0 || h <= 0 || !(block[kCameraHistoValidOffset] & 1))
        return false;
    const double n = static_cast<double>(w) * h;
    std::lock_guard<std::mutex> lock(*pl->mtxHisto);
    for (int i = 0; i < 256; ++i) {
        std::uint64_t c = 0;
        // Starts at the most significant byte: stored bytes 0, 1, 0, 0, 0, 0, 0, 0 give 256.
        for (int b = 7; b >= 0; --b)
            c = (c << 8) | block[static_cast<std::size_t>(i) * 8 + b];
        const float v = static_cast<float>(static_cast<double>(c) / n);
        for (int k = 0; k < 4; ++k)
            pl->PlHistogram[k][i] = v;
    }
    return true;
}

template <typename S>
void CountsCallback(PipelineT<S>* pl, const S* image, int w, int h, bool grey, PlHistoCountsFn callback, void* ctx)
{
    if (!callback || !image)
        return;
    const int n = pl->OutChannels;
    grey = grey || n < 3;  // one sample a pixel, as in CountHistogram
    const std::size_t bins = std::size_t{1} << pl->bitdepth;
    const unsigned top = static_cast<unsigned>(bins - 1);
    // Colour planes lie one after another: at 12 bits red starts at 0, green at 4096 and blue at
    // 8192. Limiting samples to top keeps a too large red from being counted as green.
    std::vector<std::uint32_t> counts(grey ? bins : 3 * bins, 0u);
    const std::size_t stride = rowStride<S>(w, n);
    const int ri = pl->ColorBGR ? 2 : 0;
    const int bi = pl->ColorBGR ? 0 : 2;
    for (int i = 0; i < h; ++i) {
        const S* p = image + stride * i;
        for (int j = 0; j < w; ++j, p += n) {
            if (grey) {
                ++counts[std::min<unsigned>(p[0], top)];
            } else {
                ++counts[std::min<unsigned>(p[ri], top)];
                ++counts[bins + std::min<unsigned>(p[1], top)];
                ++counts[2 * bins + std::min<unsigned>(p[bi], top)];
            }
        }
    }
    // The record points into the local vector, so the callback must copy what it wants to keep
    // after returning. A 12-bit grey image is marked 0x800C.
    const PlHistoCounts record{counts.data(), pl->bitdepth | (grey ? kGreyWord : 0u)};
    callback(&record, ctx);
}

void CountsCallback8(Pipeline8* pl, const std::uint8_t* image, int w, int h, bool grey, PlHistoCountsFn callback,
                     void* ctx)
{
    CountsCallback(pl, image, w, h, grey, callback, ctx);
}

void CountsCallback16(Pipeline16* pl, const std::uint16_t* image, int w, int h, bool grey, PlHistoCountsFn callback,
                      void* ctx)
{
    CountsCallback(pl, image, w, h, grey, callback, ctx);
}

template <typename S>
void DrawAeRect(PipelineT<S>* pl, S* image, int w, int h)
{
    if (!image)
        return;
    // The counter advances before the test, so starting from 0 the calls numbered 1, 5, 9 and so
    // on draw nothing.
    if (++pl->overlayCounter % kBlinkPeriod == kBlinkGapPhase)
        return;
    const PlRect r = pl->aeRectPx;
    const int n = pl->OutChannels;
    // Grey pixels have one sample; the fourth sample of a 4-sample pixel is not colour.
    const int color = std::min(n, 3);
    const S top = static_cast<S>(pl->tmax());
    const std::size_t stride = rowStride<S>(w, n);
    // Right and bottom are exclusive. Clipping to the image keeps the writes inside it, and an
    // empty or fully outside rectangle makes the loops run zero times.
    const int x0 = std::max(r.left, 0);
    const int x1 = std::min(r.right, w);
    const int y0 = std::max(r.top, 0);
    const int y1 = std::min(r.bottom, h);
    for (int y = y0; y < y1; ++y) {
        // The rectangle counts rows from the top of the picture; in a bottom-up image of 480 rows,
        // y = 0 is stored row 479.
        const int stored = pl->TopDown ? y : h - 1 - y;
        S* row = image + stride * stored;
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < color; ++c) {
                S& v = row[static_cast<std::size_t>(x) * n + c];
                // Limiting v first makes a sample above top become 0 instead of wrapping round to
                // a large value.
                v = static_cast<S>(top - std::min(v, top));
            }
    }
}

void DrawAeRect8(Pipeline8* pl, std::uint8_t* image, int w, int h) { DrawAeRect(pl, image, w, h); }
void DrawAeRect16(Pipeline16* pl, std::uint16_t* image, int w, int h) { DrawAeRect(pl, image, w, h); }

// The template bodies live in this source file, so these instantiations are what lets other
// sources link to the two sample widths.
template void CountHistogram<std::uint8_t>(Pipeline8*, bool, const std::uint8_t*, int, int, bool, HistoCounts&);
template void CountHistogram<std::uint16_t>(Pipeline16*, bool, const std::uint16_t*, int, int, bool, HistoCounts&);
template void CountsCallback<std::uint8_t>(Pipeline8*, const std::uint8_t*, int, int, bool, PlHistoCountsFn, void*);
template void CountsCallback<std::uint16_t>(Pipeline16*, const std::uint16_t*, int, int, bool, PlHistoCountsFn, void*);
template void DrawAeRect<std::uint8_t>(Pipeline8*, std::uint8_t*, int, int);
template void DrawAeRect<std::uint16_t>(Pipeline16*, std::uint16_t*, int, int);

}  // namespace halvec
