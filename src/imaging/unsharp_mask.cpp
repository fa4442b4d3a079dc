/*
 * Sharpens a frame in place by adding back a share of the difference between it and a blurred
 * copy. UnsharpMask decodes the settings, copies the frame into per-thread scratch, blurs the copy
 * in a horizontal and then a vertical pass, and only then writes the frame, by a vector combine
 * or, where that declines, by the scalar one. Blur and combine share one rule: samples the blur
 * does not treat equal the source, so a combine that runs over whole padded rows finds no
 * difference there.
 */
#include "imaging/unsharp_mask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/padded_rows.h"
#include "imaging/vector_kernels.h"
#include "os/aligned_memory.h"

namespace halvec {

namespace {

// k is the share of the detail in 1/128: amount 100 (percent) adds the full difference.
constexpr int kShareShift = 7;
constexpr int kRadiusMin = 1;
constexpr int kRadiusMax = 10;
constexpr int kMaxTaps = 2 * kRadiusMax + 1;

// The frame before sharpening, its blur and the blur's horizontal pass. They serve one frame at a
// time on the thread that sharpens it, so each such thread keeps one set, grown to the largest
// frame it has seen and reused for every later one.
struct UsmScratch {
    os::AlignedPtr<std::uint8_t> copy, blurred, work;
    std::size_t bytes = 0;

    bool reserve(std::size_t need)
    {
        // Growing the buffers drops their contents, so this has to be called before any frame data
        // is copied in.
        if (need <= bytes)
            return true;
        copy = os::makeAligned<std::uint8_t>(need);
        blurred = os::makeAligned<std::uint8_t>(need);
        work = os::makeAligned<std::uint8_t>(need);
        // All three or none: a failed allocation leaves bytes at 0 and frees the rest, so the next
        // frame tries again.
        bytes = copy && blurred && work ? need : 0;
        if (!bytes) {
            copy.reset();
            blurred.reset();
            work.reset();
        }
        return bytes != 0;
    }
};

UsmScratch& scratch()
{
    thread_local UsmScratch s;
    return s;
}

// Sum of the weights of the taps that fall inside a line of `count` positions at position p,
// and the first and last such tap. Taps outside are dropped, the rest renormalised.
struct Taps {
    int first;
    int last;
    double weight;
};

// Tap i reads position p + i - K / 2. With K = 5 and count = 100, p = 0 keeps taps 2 to 4 and p =
// 99 keeps taps 0 to 2; with the fixed 5-tap kernel either set weighs 0.6875. Away from the edges
// the full weight is passed on without summing.
Taps tapsAt(std::int32_t p, std::int32_t count, const double* w, int K, double full)
{
    const int e = K / 2;
    // The 64-bit arithmetic keeps count - 1 - p + e from overflowing on a very long line.
    Taps t{std::max(0, e - static_cast<int>(std::min<std::int32_t>(p, e))),
           std::min(K - 1,
                    static_cast<int>(std::min<std::int64_t>(K - 1, static_cast<std::int64_t>(count) - 1 - p + e))),
           full};
    if (t.first != 0 || t.last != K - 1) {
        t.weight = 0;
        for (int i = t.first; i <= t.last; ++i)
            t.weight += w[i];
    }
    return t;
}

// Rounds to nearest by adding one half before truncation, which works because weights and samples
// are not negative. A weighted mean cannot pass the largest sample, so the result fits S.
template <typename S>
S blurred(double sum, double weight)
{
    return static_cast<S>(static_cast<std::int64_t>(sum / weight + 0.5));
}

// Horizontal pass, source to work: along each row.
template <typename S>
void blurRows(const S* src, S* dst, int n, int treated, std::int32_t width, std::int32_t height, std::size_t stride,
              const double* w, int K, double full)
{
    const int e = K / 2;
    for (std::int32_t y = 0; y < height; ++y) {
        const S* in = src + y * stride;
        S* out = dst + y * stride;
        for (std::int32_t x = 0; x < width; ++x) {
            const Taps t = tapsAt(x, width, w, K, full);
            for (int c = 0; c < treated; ++c) {
                double sum = 0;
                // Points at channel c of the first tap's pixel; steps of n samples then stay in
                // that channel.
                const S* tap = in + (static_cast<std::ptrdiff_t>(x) + t.first - e) * n + c;
                for (int i = t.first; i <= t.last; ++i, tap += n)
                    sum += *tap * w[i];
                // Only the treated samples of the output are written, and the vertical pass reads
                // no others.
                out[static_cast<std::size_t>(x) * n + c] = blurred<S>(sum, t.weight);
            }
        }
    }
}

// Vertical pass, work to destination: along each column, walked row by row so that every tap
// reads a whole row in order.
template <typename S>
void blurColumns(const S* src, S* dst, int n, int treated, std::int32_t width, std::int32_t height, std::size_t stride,
                 const double* w, int K, double full)
{
    const int e = K / 2;
    // One running sum for each treated sample of a row; the row is divided and rounded only after
    // its last tap row is added.
    std::vector<double> sums(static_cast<std::size_t>(width) * treated);
    for (std::int32_t y = 0; y < height; ++y) {
        const Taps t = tapsAt(y, height, w, K, full);
        std::fill(sums.begin(), sums.end(), 0.0);
        for (int i = t.first; i <= t.last; ++i) {
            const S* row = src + (static_cast<std::ptrdiff_t>(y) + i - e) * static_cast<std::ptrdiff_t>(stride);
            double* s = sums.data();
            for (std::int32_t x = 0; x < width; ++x, row += n)
                for (int c = 0; c < treated; ++c)
                    *s++ += row[c] * w[i];
        }
        S* out = dst + y * stride;
        const double* s = sums.data();
        for (std::int32_t x = 0; x < width; ++x, out += n)
            for (int c = 0; c < treated; ++c)
                out[c] = blurred<S>(*s++, t.weight);
    }
}

template <typename S>
void gaussianBlur(const S* source, S* destination, S* work, int n, std::int32_t width, std::int32_t height, int K,
                  int treated)
{
    if (!source || !destination || !work || width <= 0 || height <= 0 || n <= 0 || K < 1)
        return;
    // K | 1 makes an even count odd so that there is a centre tap (4 becomes 5), and the cap
    // matches the size of w.
    K = std::min(K | 1, kMaxTaps);
    double w[kMaxTaps];
    GaussianKernel(w, K);
    double full = 0;
    for (int i = 0; i < K; ++i)
        full += w[i];
    const std::size_t stride = paddedRowSamples<S>(width, n);
    // What the blur does not treat stays as in the source, so that source and blur agree there.
    std::memcpy(destination, source, stride * height * sizeof(S));
    blurRows(source, work, n, treated, width, height, stride, w, K, full);
    blurColumns(work, destination, n, treated, width, height, stride, w, K, full);
}

template <typename S>
void combine(const S* copy, const S* blurred, S* frame, int n, int treated, std::int32_t width, std::int32_t height,
             int k, int threshold, std::int32_t max)
{
    const std::size_t stride = paddedRowSamples<S>(width, n);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::size_t row = y * stride;
        for (std::int32_t x = 0; x < width; ++x) {
            for (int c = 0; c < treated; ++c) {
                const std::size_t i = row + static_cast<std::size_t>(x) * n + c;
                const std::int32_t o = copy[i];
                const std::int32_t d = o - static_cast<std::int32_t>(blurred[i]);
                std::int32_t r = o;
                // With k = 64, a sample of 100 over a blur of 90 gains 640 >> 7 = 5 and becomes
                // 105. The shift rounds down, so d = 3 adds 1 while d = -3 takes off 2. A
                // difference equal to the threshold is left alone.
                if (threshold == 0 || std::abs(d) > threshold)
                    r = o + ((k * d) >> kShareShift);
                // Sharpening overshoots at edges, so the clamp has to come before the narrowing:
                // at 8 bits 260 would otherwise wrap to 4.
                frame[i] = static_cast<S>(std::clamp(r, 0, max));
            }
        }
    }
}

}  // namespace

// weights needs room for K values; a null pointer or a K below 1 writes nothing.
void GaussianKernel(double* weights, int K)
{
    static constexpr double k3[] = {0.25, 0.5, 0.25};
    static constexpr double k5[] = {0.0625, 0.25, 0.375, 0.25, 0.0625};
    static constexpr double k7[] = {0.03125, 0.109375, 0.21875, 0.28125, 0.21875, 0.109375, 0.03125};
    if (!weights || K < 1)
        return;
    switch (K) {
    case 1:
        weights[0] = 1;
        break;
    case 3:
        std::copy(std::begin(k3), std::end(k3), weights);
        break;
    case 5:
        std::copy(std::begin(k5), std::end(k5), weights);
        break;
    case 7:
        std::copy(std::begin(k7), std::end(k7), weights);
        break;
    default: {
        // The spread grows with the tap count: sigma is 1.7 for K = 9 and 3.5 for K = 21.
        const double sigma = ((K - 1) * 0.5 - 1) * 0.3 + 0.8;
        const double m = (K - 1) / 2;
        for (int i = 0; i < K; ++i)
            weights[i] = std::exp(-((i - m) * (i - m)) / (2 * sigma * sigma));
    }
    }
    // The fixed kernels already sum to 1, so this step changes only the computed ones.
    double sum = 0;
    for (int i = 0; i < K; ++i)
        sum += weights[i];
    const double scale = 1 / sum;
    for (int i = 0; i < K; ++i)
        weights[i] *= scale;
}

template <typename S>
void GaussianBlurGrey(const S* source, S* destination, S* work, int outChannels, std::int32_t width,
                      std::int32_t height, int K)
{
    gaussianBlur(source, destination, work, outChannels, width, height, K, 1);
}

template <typename S>
void GaussianBlurColor(const S* source, S* destination, S* work, int outChannels, std::int32_t width,
                       std::int32_t height, int K)
{
    // Three samples are treated per pixel, so with a narrower pixel the blur would run into the
    // next one.
    if (outChannels < 3)
        return;
    gaussianBlur(source, destination, work, outChannels, width, height, K, 3);
}

template <typename S>
void UnsharpMask(PipelineT<S>& pl, S* frame, std::int32_t width, std::int32_t height)
{
    const int amount = static_cast<int>((PlLoadFlags(&pl) & pl_flags::kUsmMask) >> pl_flags::kUsmShift);
    if (amount == 0 || !frame || width <= 0 || height <= 0)
        return;
    // Percent to 1/128 in integers: 50 becomes 64.
    const int k = amount * 128 / 100;
    if (k <= 0)
        return;
    const int n = pl.OutChannels;
    // Two samples per pixel fit neither the grey nor the colour path.
    if (n != 1 && n < 3)
        return;
    const std::size_t samples = paddedRowSamples<S>(width, n) * static_cast<std::size_t>(height);
    UsmScratch& s = scratch();
    if (!s.reserve(samples * sizeof(S)))
        return;  // no memory: this frame goes unsharpened
    S* copy = reinterpret_cast<S*>(s.copy.get());
    S* blurred = reinterpret_cast<S*>(s.blurred.get());
    S* work = reinterpret_cast<S*>(s.work.get());
    std::memcpy(copy, frame, samples * sizeof(S));

    const int radius = std::clamp<int>(pl.usmRadius, kRadiusMin, kRadiusMax);
    const int K = 2 * radius + 1;
    const int treated = n == 1 ? 1 : 3;
    if (treated == 1)
        GaussianBlurGrey(copy, blurred, work, n, width, height, K);
    else
        GaussianBlurColor(copy, blurred, work, n, width, height, K);

    // A negative threshold counts as 0, which lets every difference through.
    const int threshold = std::max(0, pl.usmThreshold);
    const int depth = sizeof(S) == 1 ? 8 : std::clamp<int>(pl.bitdepth, 1, 16);
    // Depth 12 gives 0xFFFF >> 4 = 4095; the clamp to 1..16 keeps the shift within 0..15.
    const std::int32_t max = sizeof(S) == 1 ? 255 : 0xFFFF >> (16 - depth);
    if (pl.UseSimd) {
        // The vector combine also covers padding and a 4th sample, where blur and copy are equal.
        // Without AVX2 it returns false and writes nothing, and the scalar combine then does the
        // whole frame.
        bool handled;
        if constexpr (sizeof(S) == 1)
            handled = UsmCombineSimd8(copy, blurred, frame, width, height, n, k, threshold);
        else
            handled = UsmCombineSimd16(copy, blurred, frame, width, height, n, depth, k, threshold);
        if (handled)
            return;
    }
    combine(copy, blurred, frame, n, treated, width, height, k, threshold, max);
}

// The templates are defined here and not in the header, so another sample type needs its own lines
// here to link.
template void GaussianBlurGrey<std::uint8_t>(const std::uint8_t*, std::uint8_t*, std::uint8_t*, int, std::int32_t,
                                             std::int32_t, int);
template void GaussianBlurGrey<std::uint16_t>(const std::uint16_t*, std::uint16_t*, std::uint16_t*, int, std::int32_t,
                                              std::int32_t, int);
template void GaussianBlurColor<std::uint8_t>(const std::uint8_t*, std::uint8_t*, std::uint8_t*, int, std::int32_t,
                                              std::int32_t, int);
template void GaussianBlurColor<std::uint16_t>(const std::uint16_t*, std::uint16_t*, std::uint16_t*, int, std::int32_t,
                                               std::int32_t, int);
template void UnsharpMask<std::uint8_t>(Pipeline8&, std::uint8_t*, std::int32_t, std::int32_t);
template void UnsharpMask<std::uint16_t>(Pipeline16&, std::uint16_t*, std::int32_t, std::int32_t);

}  // namespace halvec
