/*
 * Builds a radius table and a gain table for the full image, then looks up a gain for each pixel
 * through its radius. InitVignetTables fills the buffers held in PipelineHead, VignetTableOf hands
 * out a view of them, and both ApplyVignet entry points pass such a view to one shared template.
 * Allocation, filling and the lookup limit all rely on gainEntries, so they must keep agreeing.
 * Build the tables before taking a view: mismatched sizes give an empty view, and correction then
 * does nothing.
 */
#include "imaging/vignetting.h"

#include <algorithm>
#include <cmath>

#include "imaging/padded_rows.h"

namespace halvec {

namespace {

// Luma weights folded into the per-channel factors, with the luma offset scaled along.
constexpr double kFoldRed = 0.29901792;
constexpr double kFoldGreen = 0.58697404;
constexpr double kFoldBlue = 0.11399476;
constexpr double kFoldOffset = 18.6304;
// The offset added to the luma before scaling; a grey pixel's luma is its value.
constexpr double kLumaOffset = 18.63;
// Gains beyond this saturate every sample anyway; it keeps an angle near a right angle (cos t
// near 0) from producing an infinite gain.
constexpr double kMaxGain = 1e9;

// The half-diagonal rounded to the nearest whole number, plus one because distance 0 has its own
// entry: 640 x 480 gives 400, so 401 entries.
std::int32_t gainEntries(std::int32_t W, std::int32_t H)
{
    const double d = std::sqrt((W * 0.5) * (W * 0.5) + (H * 0.5) * (H * 0.5));
    return static_cast<std::int32_t>(d + 0.5) + 1;
}

// Sample from a double: negative (or NaN) gives 0, above the maximum the maximum, else truncated.
template <typename S>
S toSample(double v, std::uint32_t max)
{
    if (!(v > 0.0))
        return 0;
    // This test has to come before the cast, because converting a double outside the uint32 range
    // is undefined.
    if (v >= static_cast<double>(max))
        return static_cast<S>(max);
    return static_cast<S>(static_cast<std::uint32_t>(v));
}

template <typename S>
void applyVignet(const PipelineHead& pl, S* image, std::int32_t w, std::int32_t h, std::int32_t firstRow,
                 std::int32_t rows, const VignetTable& table)
{
    if (!image || !table.radius || !table.gain || w <= 0 || h <= 0 || table.width <= 0 || table.height <= 0 ||
        firstRow < 0 || rows <= 0 || firstRow + rows > h)
        return;
    const int n = pl.OutChannels;
    // Two-sample pixels are refused; with four or more, the samples from index 3 on are left as
    // they were.
    if (n != 1 && n < 3)
        return;
    const int depth = sizeof(S) == 1 ? 8 : std::clamp<int>(pl.bitdepth, 1, 16);
    const std::uint32_t max = sizeof(S) == 1 ? 255u : 0xFFFFu >> (16 - depth);
    const std::int32_t lastGain = gainEntries(table.width, table.height) - 1;
    const bool sameSize = w == table.width && h == table.height;
    const std::size_t stride = paddedRowSamples<S>(w, n);
    const int blue = pl.ColorBGR ? 0 : 2;
    const int red = 2 - blue;

    for (std::int32_t r = 0; r < rows; ++r) {
        const std::int32_t y = firstRow + r;
        S* px = image + static_cast<std::size_t>(r) * stride;
        // A binned frame reads the table at the full-image position its pixel covers.
        const std::int64_t ty = sameSize ? y : static_cast<std::int64_t>(y) * table.height / h;
        const std::int32_t* radiusRow = table.radius + ty * table.width;
        for (std::int32_t x = 0; x < w; ++x, px += n) {
            // The product is 64-bit so that large sizes do not overflow. With w = 1000 and a
            // 2000-wide table, x = 10 reads column 20.
            const std::int64_t tx = sameSize ? x : static_cast<std::int64_t>(x) * table.width / w;
            const std::int32_t radius = std::clamp(radiusRow[tx], 0, lastGain);
            const double k = table.gain[radius];
            // The exact comparison works because an angle of 0 gives a gain of exactly 1. Without
            // the skip, the rounded constants below would turn a grey 100 into 99.99, truncated to
            // 99.
            if (k == 1.0)  // inside the untouched disc
                continue;
            if (n == 1) {
                const double v = px[0];
                // With k = 1.5 and v = 100 this is 100 + 0.5 x 118.63 = 159.3, stored as 159.
                px[0] = toSample<S>(v + (k - 1.0) * (v + kLumaOffset), max);
                continue;
            }
            const double R = px[red];
            const double G = px[1];
            const double B = px[blue];
            const double a = kFoldRed * k;
            const double g = kFoldGreen * k;
            const double b = kFoldBlue * k;
            const double o = kFoldOffset * k;
            // Each line is k x (luma + 18.63) - 18.63 + (channel - luma) multiplied out, with
            // slightly rounded constants. All three need the unmodified R, G and B, so they are
            // computed before any sample is written.
            const double nb = (a - 0.29895) * R + (g - 0.58701) * G + (b + 0.88595) * B + o - 18.635;
            const double ng = (a - 0.299) * R + (g + 0.41304) * G + (b - 0.11403) * B + o - 18.639;
            const double nr = (a + 0.70096) * R + (g - 0.58701) * G + (b - 0.11395) * B + o - 18.634;
            px[blue] = toSample<S>(nb, max);
            px[1] = toSample<S>(ng, max);
            px[red] = toSample<S>(nr, max);
        }
    }
}

}  // namespace

std::size_t VignetGainCount(std::int32_t W, std::int32_t H)
{
    if (W <= 0 || H <= 0)
        return 0;
    return static_cast<std::size_t>(gainEntries(W, H));
}

void InitVignetTable(const PipelineHead& pl, std::int32_t W, std::int32_t H, std::int32_t* radius, double* gain)
{
    if (W <= 0 || H <= 0 || !radius || !gain)
        return;
    const std::int32_t halfW = W / 2;
    const std::int32_t halfH = H / 2;
    for (std::int32_t row = 0; row < H; ++row) {
        const double dy = halfH - row;
        std::int32_t* out = radius + static_cast<std::size_t>(row) * W;
        for (std::int32_t col = 0; col < W; ++col) {
            const double dx = halfW - col;
            out[col] = static_cast<std::int32_t>(std::sqrt(dy * dy + dx * dx));
        }
    }
    const std::int32_t N = gainEntries(W, H) - 1;
    const double amount = std::isfinite(pl.settings.vignetAmount) ? pl.settings.vignetAmount : 0.0;
    const double mid = std::isfinite(pl.settings.vignetMidPoint) ? pl.settings.vignetMidPoint : 0.0;
    for (std::int32_t r = 0; r <= N; ++r) {
        // With N = 400, mid = 0.5, amount = 0.8 and r = 300, t = (300 - 200) / 400 x 0.8 = 0.2,
        // and the gain is 1 / cos^4(0.2), about 1.084.
        const double t = N > 0 ? std::max(0.0, r - N * mid) / N * amount : 0.0;
        const double c = std::cos(t);
        const double c4 = (c * c) * (c * c);
        double k = amount >= 0 ? 1.0 / c4 : c4;
        // Written as a negation so that a NaN gain is replaced too.
        if (!(k <= kMaxGain))
            k = kMaxGain;
        gain[r] = k;
    }
}

void InitVignetTables(PipelineHead& pl)
{
    if (pl.width <= 0 || pl.height <= 0)
        return;
    const std::size_t pixels = static_cast<std::size_t>(pl.width) * static_cast<std::size_t>(pl.height);
    if (pl.vignetRadius.size() != pixels)
        pl.vignetRadius.assign(pixels, 0);
    const std::size_t gains = VignetGainCount(pl.width, pl.height);
    if (pl.vignetGain.size() != gains)
        pl.vignetGain.assign(gains, 1.0);
    // Refilled on every call, even when the sizes already match, so that changed settings take
    // effect.
    InitVignetTable(pl, pl.width, pl.height, pl.vignetRadius.data(), pl.vignetGain.data());
}

VignetTable VignetTableOf(const PipelineHead& pl)
{
    if (pl.width <= 0 || pl.height <= 0)
        return {};
    const std::size_t pixels = static_cast<std::size_t>(pl.width) * static_cast<std::size_t>(pl.height);
    if (pl.vignetRadius.size() != pixels || pl.vignetGain.size() != VignetGainCount(pl.width, pl.height))
        return {};
    return {pl.vignetRadius.data(), pl.vignetGain.data(), pl.width, pl.height};
}

void ApplyVignet8(const PipelineHead& pl, std::uint8_t* image, std::int32_t w, std::int32_t h, std::int32_t firstRow,
                  std::int32_t rows, const VignetTable& table)
{
    applyVignet(pl, image, w, h, firstRow, rows, table);
}

void ApplyVignet16(const PipelineHead& pl, std::uint16_t* image, std::int32_t w, std::int32_t h, std::int32_t firstRow,
                   std::int32_t rows, const VignetTable& table)
{
    applyVignet(pl, image, w, h, firstRow, rows, table);
}

}  // namespace halvec
