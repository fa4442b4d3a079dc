/*
 * Turns the pipeline's settings and precomputed tables into colour work on a frame. ColorAdjust
 * either rewrites the pixels itself (ISP and grey output) or fills a ColorMix and hands it to
 * MixRows, while the level, tone-mapping and mono stages are table lookups run through
 * forEachPixel. FoldColorStages touches no pixels: it describes the same stages as one or two
 * ColorMix passes, and when it returns false the stages have to be run one by one, adjustment
 * first, then level range, then tone mapping. The tables are borrowed by pointer throughout, so
 * they must outlive the passes built on them.
 */
#include "imaging/color_stage.h"

#include <algorithm>

#include "imaging/color_stripe.h"
#include "imaging/padded_rows.h"
#include "imaging/tone_map_curves.h"
#include "runtime/globals.h"

namespace halvec {

namespace {

// Neutral settings: contrast, gamma (hundredths), brightness, hue, saturation (128 = 1.0).
constexpr int kNeutralContrast = 0;
constexpr int kNeutralGamma = 100;
constexpr int kNeutralBrightness = 0;
constexpr int kNeutralHue = 0;
constexpr int kNeutralSaturation = 128;

template <typename S>
std::uint32_t maxOf(const PipelineHead& pl)
{
    // Byte samples use 255 whatever the bit depth. For words a depth of 12 gives 0xFFFF >> 4 =
    // 4095; the clamp keeps the shift within 0..15.
    return sizeof(S) == 1 ? 255u : 0xFFFFu >> (16 - std::clamp<int>(pl.bitdepth, 1, 16));
}

// Calls fn(pixel) for every pixel of a padded image.
template <typename S, typename Fn>
void forEachPixel(S* frame, std::int32_t width, std::int32_t height, int n, Fn fn)
{
    if (!frame || width <= 0 || height <= 0 || n <= 0)
        return;
    // Rows are found by the padded stride, because the last pixel of a row need not be followed
    // directly by the next row.
    const std::size_t stride = paddedRowSamples<S>(width, n);
    for (std::int32_t y = 0; y < height; ++y) {
        S* px = frame + static_cast<std::size_t>(y) * stride;
        for (std::int32_t x = 0; x < width; ++x, px += n)
            fn(px);
    }
}

// Channel positions of a pixel in the pipeline's order.
struct Order {
    int red;
    int blue;
};

// Green is at position 1 in both orders, so only red and blue are looked up.
Order orderOf(const PipelineHead& pl) { return pl.ColorBGR ? Order{2, 0} : Order{0, 2}; }

// Borrows the pipeline's three weight tables, indexed directly by sample value, so each must reach
// the largest sample in the frame.
template <typename S>
struct Grey {
    const double* wr;
    const double* wg;
    const double* wb;
    std::uint32_t max;

    // (W_R[R] + W_G[G]) + W_B[B], truncated, limited to max.
    std::uint32_t operator()(const S* px, Order o) const
    {
        // The grouping is part of the result: floating-point sums can differ in the last bit when
        // reordered, and the truncation below can turn that into a different grey.
        const double g = (wr[px[o.red]] + wg[px[1]]) + wb[px[o.blue]];
        // Converting a negative double to unsigned is undefined, so those become 0 first; a NaN
        // also fails the test and gives 0.
        const std::uint32_t v = g > 0 ? static_cast<std::uint32_t>(g) : 0u;
        return std::min(v, max);
    }
};

template <typename S>
void setGrey(S* px, std::uint32_t v)
{
    // The cast drops high bits, so v must already fit the sample type.
    px[0] = px[1] = px[2] = static_cast<S>(v);
}

template <typename S>
void toneEach(S* frame, std::int32_t width, std::int32_t height, int n, const S* tone)
{
    forEachPixel(frame, width, height, n, [tone](S* px) {
        px[0] = tone[px[0]];
        px[1] = tone[px[1]];
        px[2] = tone[px[2]];
    });
}

template <typename S>
void chromeIsp(const PipelineT<S>& pl, const PlTables<S>& t, bool chrome, S* frame, std::int32_t width,
               std::int32_t height, const Grey<S>& grey, Order o)
{
    const int n = pl.OutChannels;
    const S* tone = t.tone;
    // With neither the fixed gamma nor chrome, the frame is left as it is. The grey is limited to
    // max before it indexes the tone table.
    if (pl.ispGammaFixed) {
        if (chrome)
            forEachPixel(frame, width, height, n, [&](S* px) { setGrey(px, tone[grey(px, o)]); });
        else
            toneEach(frame, width, height, n, tone);
    } else if (chrome) {
        forEachPixel(frame, width, height, n, [&](S* px) { setGrey(px, grey(px, o)); });
    }
}

template <typename S>
void chromeGrey(const PipelineT<S>& pl, const PlTables<S>& t, S* frame, std::int32_t width, std::int32_t height,
                const Grey<S>& grey, Order o)
{
    const int n = pl.OutChannels;
    const S* tone = t.tone;
    const PlSettings& s = pl.settings;
    if (s.Hue == kNeutralHue && s.Saturation == kNeutralSaturation) {
        forEachPixel(frame, width, height, n, [&](S* px) { setGrey(px, tone[grey(px, o)]); });
        return;
    }
    // On a grey pixel the three inputs of a matrix row are equal, so the row reduces to the grey
    // times the sum of its entries. The first row's sum serves for all three samples.
    const double factor = (t.hsMatrix[0] + t.hsMatrix[1]) + t.hsMatrix[2];
    const double max = grey.max;
    forEachPixel(frame, width, height, n, [&](S* px) {
        const double v = static_cast<double>(grey(px, o)) * factor;
        // The limits are tested while the value is still a double, so the conversion stays in
        // range. With a factor of 1.5 and max 255, a grey of 200 gives 300 and is stored as 255,
        // while 100 gives 150.
        const std::uint32_t g = v > max ? grey.max : v < 0 ? 0u : static_cast<std::uint32_t>(v);
        setGrey(px, tone[g]);
    });
}

// Coefficients of the colour-order matrix (output r, input c) by sample position.
template <typename S>
void placeCoefficients(const PlTables<S>& t, Order o, ColorMix<S>& m)
{
    // Maps matrix indices (red, green, blue) to sample positions, for rows and columns alike. In
    // BGR order pos is {2, 1, 0}, so colorCoef[2], blue's share of red, lands in coef[3 * 2 + 0] =
    // coef[6].
    const int pos[3] = {o.red, 1, o.blue};
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
            m.coef[3 * pos[k] + pos[j]] = t.colorCoef[3 * k + j];
    m.mix = true;
}

// Each sample position's stage tables in order, folded into store (max + 1 entries a position)
// where there is more than one.
template <typename S>
void foldTables(ColorMix<S>& m, const S* const (&chain)[3][3], S* store)
{
    for (int k = 0; k < 3; ++k) {
        int count = 0;
        const S* only = nullptr;
        for (int i = 0; i < 3; ++i) {
            // The separate tables are kept as well, in stage order, for samples above max that the
            // folded table does not cover.
            m.chain[k][i] = chain[k][i];
            if (chain[k][i]) {
                ++count;
                only = chain[k][i];
            }
        }
        // A single table is used where it stands and none leaves the pointer null; in both cases
        // this position's part of store stays unwritten.
        if (count <= 1) {
            m.lut[k] = only;
            continue;
        }
        // Each position owns a fixed slice, so with max 255 they start at 0, 256 and 512 even if
        // an earlier one is unused.
        S* out = store + static_cast<std::size_t>(k) * (m.max + 1);
        for (std::uint32_t v = 0; v <= m.max; ++v) {
            S x = static_cast<S>(v);
            for (const S* t : chain[k])
                if (t)
                    x = t[x];
            // With tables a then b, out[10] is b[a[10]]. Every table's output indexes the next
            // one, so swapping stages changes the result.
            out[v] = x;
        }
        m.lut[k] = out;
    }
}

}  // namespace

template <typename S>
void ColorAdjust(const PipelineT<S>& pl, const PlTables<S>& t, bool chrome, S* frame, std::int32_t width,
                 std::int32_t height)
{
    if (!g_pipelineMatrix || !frame || pl.OutChannels < 3)
        return;
    const Order o = orderOf(pl);
    const Grey<S> grey{pl.lumaWeight[0], pl.lumaWeight[1], pl.lumaWeight[2], maxOf<S>(pl)};
    // Tested before chrome, because the ISP path handles grey output itself and never applies the
    // matrix or the settings below.
    if (pl.isIsp()) {
        chromeIsp(pl, t, chrome, frame, width, height, grey, o);
        return;
    }
    if (chrome) {
        chromeGrey(pl, t, frame, width, height, grey, o);
        return;
    }
    const PlSettings& s = pl.settings;
    ColorMix<S> m;
    m.channels = pl.OutChannels;
    m.max = maxOf<S>(pl);
    // At neutral settings the products are skipped altogether, leaving mix false.
    if (pl.matrixActive.load() || s.Hue != kNeutralHue || s.Saturation != kNeutralSaturation)
        placeCoefficients(t, o, m);
    const bool toneNeutral = s.Contrast == kNeutralContrast && s.Gamma == kNeutralGamma &&
                             s.Brightness == kNeutralBrightness;
    if (!toneNeutral) {
        // Without the products every sample indexes the whole table.
        if (!m.mix)
            m.max = PlTables<S>::kEntries - 1;
        for (int k = 0; k < 3; ++k)
            m.lut[k] = m.chain[k][0] = t.tone;
    }
    MixRows(m, frame, width, height, paddedRowSamples<S>(width, m.channels), pl.UseSimd != 0);
}

template <typename S>
bool FoldColorStages(const PipelineT<S>& pl, const PlTables<S>& t, bool chrome, bool countsBetween, S* store,
                     ColorFold<S>& fold)
{
    const int n = pl.OutChannels;
    if (n < 3 || chrome || pl.isIsp())
        return false;
    const Order o = orderOf(pl);
    const PlSettings& s = pl.settings;
    const std::uint32_t max = maxOf<S>(pl);
    fold.first = ColorMix<S>{};
    fold.second = ColorMix<S>{};
    fold.first.channels = fold.second.channels = n;
    // Unlike in ColorAdjust, max stays at the bit depth even without the products. This bounds
    // each folded table to max + 1 entries, and larger samples go through the chain instead.
    fold.first.max = fold.second.max = max;
    const S* before[3][3] = {};  // the adjustment's table
    const S* after[3][3] = {};   // level range, then tone mapping
    if (g_pipelineMatrix) {
        if (pl.matrixActive.load() || s.Hue != kNeutralHue || s.Saturation != kNeutralSaturation)
            placeCoefficients(t, o, fold.first);
        if (s.Contrast != kNeutralContrast || s.Gamma != kNeutralGamma || s.Brightness != kNeutralBrightness)
            for (auto& c : before)
                c[0] = t.tone;
    }
    // The level tables are numbered grey, red, green, blue, while after is indexed by sample
    // position, hence the lookup through o.
    if (SoftLevelRangeDue(&pl)) {
        after[o.red][0] = t.level[1];
        after[1][0] = t.level[2];
        after[o.blue][0] = t.level[3];
    }
    if (pl.modelFacts.hasCurve && !pl.isIsp())
        if (const void* lut = SelectToneMapLut(pl, pl.bitdepth))
            for (auto& c : after)
                c[1] = static_cast<const S*>(lut);
    // The two passes take separate halves of store, each 3 * (max + 1) samples. At max 4095 the
    // second starts at 12288 and the whole use is 24576.
    if (countsBetween) {
        foldTables(fold.first, before, store);
        foldTables(fold.second, after, store + 3 * (static_cast<std::size_t>(max) + 1));
        return true;
    }
    const S* all[3][3] = {};
    for (int k = 0; k < 3; ++k)
        all[k][0] = before[k][0], all[k][1] = after[k][0], all[k][2] = after[k][1];
    foldTables(fold.first, all, store);
    return true;
}

template <typename S>
void ApplyLevelRange(const PipelineT<S>& pl, const PlTables<S>& t, bool chrome, S* frame, std::int32_t width,
                     std::int32_t height)
{
    const int n = pl.OutChannels;
    // A grey image (one sample, or three equal ones) takes the grey table.
    if (n == 1) {
        const S* grey = t.level[0];
        forEachPixel(frame, width, height, n, [grey](S* px) { px[0] = grey[px[0]]; });
        return;
    }
    if (n < 3)
        return;
    // Only sample 0 is read, so the earlier stage must already have made the three samples equal;
    // otherwise the other two are lost.
    if (chrome) {
        const S* grey = t.level[0];
        forEachPixel(frame, width, height, n, [grey](S* px) { setGrey(px, grey[px[0]]); });
        return;
    }
    const Order o = orderOf(pl);
    const S* red = t.level[1];
    const S* green = t.level[2];
    const S* blue = t.level[3];
    forEachPixel(frame, width, height, n, [&](S* px) {
        px[o.red] = red[px[o.red]];
        px[1] = green[px[1]];
        px[o.blue] = blue[px[o.blue]];
    });
}

template <typename S>
const void* SelectToneMapLut(const PipelineT<S>& pl, int depth)
{
    // Read once, so the on/off test and the curve choice below act on the same flags.
    const std::uint32_t flags = PlLoadFlags(&pl);
    if (!(flags & pl_flags::kToneMask))
        return nullptr;
    // The ACES tables exist only on models that offer tone mapping.
    const bool hasAces = pl.modelFacts.hasCurve != 0;
    if (depth == 8) {
        if (pl.curveLut8)
            return pl.curveLut8;
        if (flags & pl_flags::kToneCurve)
            return BuiltinToneCurve8();
        // Null here means no mapping, which ApplyToneMap accepts as nothing to do.
        return hasAces ? pl.aces8 : nullptr;
    }
    if (pl.curveLut16)
        return pl.curveLut16;
    if (flags & pl_flags::kToneCurve)
        return BuiltinToneCurve16(depth);
    // The wide ACES table covers the model's depth; another depth would read past it.
    if (pl.acesNative.size() < (std::size_t{1} << std::clamp(depth, 1, 16)))
        return nullptr;
    // Reached only with enough entries for the depth, for example at least 4096 at 12 bits.
    return pl.acesNative.data();
}

template <typename S>
void ApplyToneMap(const S* table, std::int32_t width, std::int32_t height, S* frame, int outChannels)
{
    if (!table)
        return;
    if (outChannels == 1) {
        forEachPixel(frame, width, height, 1, [table](S* px) { px[0] = table[px[0]]; });
        return;
    }
    // Two-sample pixels have no colour triple to map and stay unchanged.
    if (outChannels < 3)
        return;
    toneEach(frame, width, height, outChannels, table);
}

template <typename S>
void MonoLut(const S* tone, std::int32_t width, std::int32_t height, S* frame, int outChannels)
{
    if (!tone)
        return;
    if (outChannels == 1) {
        forEachPixel(frame, width, height, 1, [tone](S* px) { px[0] = tone[px[0]]; });
        return;
    }
    if (outChannels < 3)
        return;
    // The lookup is finished before setGrey overwrites sample 0, so working in place is sound.
    // Samples 1 and 2 are replaced without being read.
    forEachPixel(frame, width, height, outChannels, [tone](S* px) { setGrey<S>(px, tone[px[0]]); });
}

// The template bodies are visible only in this source, so other sources link against these
// instantiations. A new sample type, or a new public template here, needs its own lines.
template void ColorAdjust<std::uint8_t>(const Pipeline8&, const PlTables<std::uint8_t>&, bool, std::uint8_t*,
                                        std::int32_t, std::int32_t);
template void ColorAdjust<std::uint16_t>(const Pipeline16&, const PlTables<std::uint16_t>&, bool, std::uint16_t*,
                                         std::int32_t, std::int32_t);
template bool FoldColorStages<std::uint8_t>(const Pipeline8&, const PlTables<std::uint8_t>&, bool, bool, std::uint8_t*,
                                            ColorFold<std::uint8_t>&);
template bool FoldColorStages<std::uint16_t>(const Pipeline16&, const PlTables<std::uint16_t>&, bool, bool,
                                             std::uint16_t*, ColorFold<std::uint16_t>&);
template void ApplyLevelRange<std::uint8_t>(const Pipeline8&, const PlTables<std::uint8_t>&, bool, std::uint8_t*,
                                            std::int32_t, std::int32_t);
template void ApplyLevelRange<std::uint16_t>(const Pipeline16&, const PlTables<std::uint16_t>&, bool, std::uint16_t*,
                                             std::int32_t, std::int32_t);
template const void* SelectToneMapLut<std::uint8_t>(const Pipeline8&, int);
template const void* SelectToneMapLut<std::uint16_t>(const Pipeline16&, int);
template void ApplyToneMap<std::uint8_t>(const std::uint8_t*, std::int32_t, std::int32_t, std::uint8_t*, int);
template void ApplyToneMap<std::uint16_t>(const std::uint16_t*, std::int32_t, std::int32_t, std::uint16_t*, int);
template void MonoLut<std::uint8_t>(const std::uint8_t*, std::int32_t, std::int32_t, std::uint8_t*, int);
template void MonoLut<std::uint16_t>(const std::uint16_t*, std::int32_t, std::int32_t, std::uint16_t*, int);

}  // namespace halvec
