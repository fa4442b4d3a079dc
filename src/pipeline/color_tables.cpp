/*
 * Turns the pipeline's settings and gains into per-sample lookup tables for colour, level range
 * and white balance. The Fill functions write into a table set chosen by the caller, so several of
 * them can share one PlTableWriter, as PlApplyAll does; the Build and Update functions open a
 * writer for a single fill. Colour coefficients are the hue/saturation matrix times
 * pl->colorMatrix, held in Q14 fixed point. Where isIsp() holds and a callback is set, the colour
 * and white-balance fills also pass their factors to it, while the caller's writer is still open.
 */
#include "pipeline/color_tables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace halvec {

namespace {

constexpr double kQ14 = 16384.0;
// Bound of a Q14 coefficient (about 170.7 as a factor): three 8-bit products of this size still
// sum inside 32 bits, and the conversion from double stays defined for any finite matrix. Real
// hue/saturation/colour products stay below 10.
constexpr double kMaxColorCoef = 2147483647.0 / (3.0 * 256.0);

// Truncates toward zero, so 0.5 becomes 8192. NaN has to be caught first: std::clamp would pass it
// through, and converting it to an integer is undefined.
std::int32_t toQ14(double v)
{
    const double q = v * kQ14;
    if (!(q == q))  // NaN
        return 0;
    return static_cast<std::int32_t>(std::clamp(q, -kMaxColorCoef, kMaxColorCoef));
}

}  // namespace

// Saturation 128 is a factor of 1: with hue 0 this gives sc = 1, ss = 0 and the identity matrix.
// Saturation 0 leaves the luma weights 0.299, 0.587, 0.114 in each row, which is grey. Each row
// sums to 1 up to rounding, so neutral input stays neutral.
void HueSaturationMatrix(int hue, int saturation, double m[9])
{
    const double h = hue * std::numbers::pi / 180.0;
    const double s = saturation / 128.0;
    const double sc = s * std::cos(h);
    const double ss = s * std::sin(h);
    m[0] = 0.299 + 0.701 * sc + 0.16774 * ss;
    m[1] = 0.587 - 0.587 * sc + 0.329309 * ss;
    m[2] = 0.114 - 0.114 * sc - 0.497049 * ss;
    m[3] = 0.299 - 0.299 * sc - 0.328113 * ss;
    m[4] = 0.587 + 0.413 * sc + 0.035467 * ss;
    m[5] = 0.114 - 0.114 * sc + 0.292646 * ss;
    m[6] = 0.299 - 0.299 * sc + 1.249547 * ss;
    m[7] = 0.587 - 0.587 * sc - 1.046339 * ss;
    m[8] = 0.114 + 0.886 * sc - 0.203207 * ss;
}

template <typename S>
void FillColorTables(PipelineT<S>* pl, PlTables<S>& t)
{
    using Entry = typename PlTables<S>::ColorEntry;
    HueSaturationMatrix(pl->settings.Hue, pl->settings.Saturation, t.hsMatrix);
    const double* h = t.hsMatrix;
    const double* m = pl->colorMatrix;
    const std::uint32_t tmax = pl->tmax();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Element (r, c) of H x M, so the colour matrix acts on the sample first and
            // hue/saturation on its result.
            const double p = h[r * 3] * m[c] + h[r * 3 + 1] * m[3 + c] + h[r * 3 + 2] * m[6 + c];
            const std::int32_t q = toQ14(p);
            t.colorCoef[r * 3 + c] = q;
            Entry* table = t.color[r * 3 + c];
            for (std::uint32_t j = 0; j <= tmax; ++j)
                table[j] = static_cast<Entry>(j) * q;
        }
    }
    // The callback gets the coefficients after rounding and clamping, so they match what the
    // tables hold.
    if (pl->isIsp() && pl->callbacks.onIspMatrix) {
        double out[9];
        for (int k = 0; k < 9; ++k)
            out[k] = t.colorCoef[k] / kQ14;
        pl->callbacks.onIspMatrix(out, pl->callbacks.ctx);
    }
}

template <typename S>
void BuildColorTables(PipelineT<S>* pl)
{
    PlTableWriter<S> w(pl->tableSync, pl->tables);
    FillColorTables(pl, w.tables());
}

template <typename S>
void FillLevelRange(PipelineT<S>* pl, PlTables<S>& t)
{
    const std::uint32_t tmax = pl->tmax();
    const int shift = pl->bitdepth - 8;
    // Table 0 serves grey output from level channel 3; tables 1-3 (red, green, blue) take the
    // channels of their output byte positions.
    const bool bgr = pl->ColorBGR != 0;
    const int channelOf[4] = {3, bgr ? 2 : 0, 1, bgr ? 0 : 2};
    for (int k = 0; k < 4; ++k) {
        const int n = channelOf[k];
        const std::int64_t lo = pl->settings.LevelRangeLow[n];
        const std::int64_t hi = pl->settings.LevelRangeHigh[n];
        S* table = t.level[k];
        for (std::uint32_t j = 0; j <= tmax; ++j) {
            if (lo >= hi) {  // never built from an inverted range: identity
                table[j] = static_cast<S>(j);
                continue;
            }
            // With low 16 and high 235 at 8 bits, sample 128 gives 112 * 255 / 219 = 130. At 12
            // bits only the low bound is shifted: 3760 (235 << 4) gives 3504 * 255 / 219 = 4080,
            // which is 255 << 4.
            const std::int64_t v = std::max<std::int64_t>(0, j - (lo << shift)) * 255 / (hi - lo);
            table[j] = static_cast<S>(v > tmax ? tmax : v);
        }
    }
}

template <typename S>
void BuildLevelRangeLut(PipelineT<S>* pl)
{
    PlTableWriter<S> w(pl->tableSync, pl->tables);
    FillLevelRange(pl, w.tables());
}

template <typename S>
void FillWbLut(PipelineT<S>* pl, PlTables<S>& t)
{
    std::int64_t g[3];
    for (int c = 0; c < 3; ++c)
        g[c] = static_cast<std::int64_t>(pl->baseGain[c]) * pl->wbGain[c];
    const bool isp = pl->isIsp() && pl->callbacks.onIspWb;
    if (g[0] == g[1] && g[1] == g[2]) {
        // Equal gains: the stages skip the tables, which are left as they are.
        t.wbActive = 0;
        if (isp)
            pl->callbacks.onIspWb(256, 256, 256, pl->callbacks.ctx);
        return;
    }
    // Dividing by the smallest gain means no channel is darkened. With equal base gains and wbGain
    // 100, 128, 200, sample 100 becomes 100, 128 and 200, while blue at 200 would be 400 and is
    // cut to tmax.
    const std::int64_t m = std::min({g[0], g[1], g[2]});
    const std::uint32_t tmax = pl->tmax();
    for (int c = 0; c < 3; ++c) {
        S* table = t.wb[c];
        for (std::uint32_t i = 0; i <= tmax; ++i) {
            if (m <= 0) {
                table[i] = static_cast<S>(i);
                continue;
            }
            const std::int64_t v = static_cast<std::int64_t>(i) * g[c] / m;
            table[i] = static_cast<S>(v > tmax ? tmax : v);
        }
    }
    t.wbActive = 1;
    if (isp) {
        std::int64_t out[3] = {256, 256, 256};
        if (m > 0) {
            // The same ratios with 256 as unity: 100, 128, 200 give 256, 327, 512. If one exceeds
            // 16 bits, all three fall back to neutral.
            for (int c = 0; c < 3; ++c)
                out[c] = g[c] * 256 / m;
            if (out[0] > 0xFFFF || out[1] > 0xFFFF || out[2] > 0xFFFF)
                out[0] = out[1] = out[2] = 256;
        }
        pl->callbacks.onIspWb(static_cast<std::uint32_t>(out[0]), static_cast<std::uint32_t>(out[1]),
                              static_cast<std::uint32_t>(out[2]), pl->callbacks.ctx);
    }
}

template <typename S>
void UpdateWbLut(PipelineT<S>* pl)
{
    PlTableWriter<S> w(pl->tableSync, pl->tables);
    FillWbLut(pl, w.tables());
}

// The template bodies live in this source file, so other units link only against the
// instantiations listed here; a new template function needs its own line.
#define HALVEC_COLOR_TABLES(S) \
    template void FillColorTables<S>(PipelineT<S>*, PlTables<S>&); \
    template void BuildColorTables<S>(PipelineT<S>*); \
    template void FillLevelRange<S>(PipelineT<S>*, PlTables<S>&); \
    template void BuildLevelRangeLut<S>(PipelineT<S>*); \
    template void FillWbLut<S>(PipelineT<S>*, PlTables<S>&); \
    template void UpdateWbLut<S>(PipelineT<S>*);
HALVEC_COLOR_TABLES(std::uint8_t)
HALVEC_COLOR_TABLES(std::uint16_t)
#undef HALVEC_COLOR_TABLES

}  // namespace halvec
