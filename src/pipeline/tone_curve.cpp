/*
 * Builds the lookup tables that map a sample to its output value. Contrast, brightness and gamma
 * each become a table, and the three are chained into one, with an optional curve as the last
 * lookup; a separate generator produces the filmic curve. FillToneLut picks depth and curve from
 * the pipeline's state, then fills the pipeline's table, hands a table to the camera callback, or
 * does both. UpdateToneLut wraps it in a table writer for callers that do not hold one yet.
 */
#include "pipeline/tone_curve.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "pipeline/pl_log.h"

namespace halvec {

namespace {

// Entry 0 of the ACES table is mathematically exactly one display step (the floor is chosen as
// 1 / (255 x 12.92)); a last-bit difference between maths libraries must not truncate it to 0.
constexpr double kTruncGuard = 1e-9;
// 1 / (255 x 12.92): the darkest output is one 8-bit display step above black.
constexpr double kAcesFloorValue = 0.0003035269835488375;

template <typename T>
void dumpTable(const char* name, const T* table, std::uint32_t tmax)
{
    if (!pl_log::lutDump())
        return;
    // tmax is the last index, not the entry count: for 255 the last group starts at 248 and ends
    // at entry 255. A remainder shorter than eight entries is not printed.
    for (std::uint32_t i = 0; i + 7 <= tmax; i += 8) {
        if constexpr (sizeof(T) == 1) {
            log_print("%s: [%u] = %hhu, [%u] = %hhu, [%u] = %hhu, [%u] = %hhu, [%u] = %hhu, [%u] = %hhu, "
                      "[%u] = %hhu, [%u] = %hhu",
                      name, i, table[i], i + 1, table[i + 1], i + 2, table[i + 2], i + 3, table[i + 3], i + 4,
                      table[i + 4], i + 5, table[i + 5], i + 6, table[i + 6], i + 7, table[i + 7]);
        } else {
            log_print("%s: [%u] = %hu, [%u] = %hu, [%u] = %hu, [%u] = %hu, [%u] = %hu, [%u] = %hu, "
                      "[%u] = %hu, [%u] = %hu",
                      name, i, table[i], i + 1, table[i + 1], i + 2, table[i + 2], i + 3, table[i + 3], i + 4,
                      table[i + 4], i + 5, table[i + 5], i + 6, table[i + 6], i + 7, table[i + 7]);
        }
    }
}

// Each stage's result indexes the next table, so it has to stay within 0..tmax. T must hold
// bitdepth bits, and a non-null curve needs tmax + 1 entries.
template <typename T>
void calcTone(T* out, unsigned bitdepth, int contrast, int brightness, int gamma, const T* curve)
{
    const std::uint32_t tmax = (1u << bitdepth) - 1u;
    const double dmax = tmax;
    if (pl_log::trace())
        log_print("%s: bitdepth = %hhu, con = %d, bri = %d, gmm = %d, curve = %d, tmax = %u", "CalcToneCurveLut",
                  static_cast<std::uint8_t>(bitdepth), contrast, brightness, gamma, curve ? 1 : 0, tmax);

    std::vector<T> con(tmax + 1), bri(tmax + 1), gmm(tmax + 1);
    // The same constants (0.5, 255, 100) serve every depth, so the curves keep their shape.
    for (std::uint32_t i = 0; i <= tmax; ++i) {
        // Zero needs its own case: the formula below would still add i / 255, turning 1000 into
        // 1003 in a 16-bit table.
        if (contrast == 0) {
            con[i] = static_cast<T>(i);
            continue;
        }
        const double v = i + (i - contrast * (tmax + 1.0) * 0.5) / 255.0;
        con[i] = static_cast<T>(v > dmax ? dmax : (v < 0 ? 0.0 : v));
    }
    const int b2 = 2 * brightness;
    for (std::uint32_t i = 0; i <= tmax; ++i) {
        if (b2 == 0) {
            bri[i] = static_cast<T>(i);
        } else if (b2 > 0) {
            // This equals i * 255 / (255 - b2). Brightness 50 gives b2 = 100, so in 8 bits 100
            // becomes 164 and inputs above 155 saturate.
            const double v = (255.0 / (255 - b2) - 1.0) * i + i;
            bri[i] = static_cast<T>(v > dmax ? dmax : (v < 0 ? 0.0 : v));
        } else {
            // The casts keep the product signed; an unsigned i would turn a negative b2 into a
            // huge number. Brightness -50 maps 100 to 100 - 39 = 61.
            bri[i] = static_cast<T>(static_cast<std::int64_t>(i) + static_cast<std::int64_t>(i) * b2 / 255);
        }
    }
    const double g = gamma / 100.0;
    for (std::uint32_t i = 0; i <= tmax; ++i) {
        if (gamma == 100) {
            gmm[i] = static_cast<T>(i);
            continue;
        }
        // Normalising to 0..1 keeps both ends fixed for a positive gamma. In 8 bits, gamma 50
        // lifts 64 to 127 and gamma 200 lowers it to 16.
        const double v = std::pow(i / dmax, g) * dmax;
        gmm[i] = static_cast<T>(v > dmax ? dmax : v);
    }
    for (std::uint32_t i = 0; i <= tmax; ++i) {
        // The order matters because the stages clip: levels merged by contrast cannot be separated
        // again by brightness or gamma.
        const T v = gmm[bri[con[i]]];
        out[i] = curve ? curve[v] : v;
    }
    dumpTable("LutContrast", con.data(), tmax);
    dumpTable("LutBright", bri.data(), tmax);
    dumpTable("LutGamma", gmm.data(), tmax);
    if (curve)
        dumpTable("CurveLut", curve, tmax);
    dumpTable("FinalLut", out, tmax);
}

double filmic(double x) { return x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14); }
double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

template <typename T>
void aces(double a, double b, double c, int bits, T* out)
{
    const std::uint32_t n = (1u << bits) - 1u;
    const double top = std::log10(clamp01(filmic(a)));
    // a and c must be positive: with lo at 0, filmic gives 0 and its logarithm is minus infinity.
    const double lo = a * c / 255.0;
    const double bottom = std::log10(clamp01(filmic(lo)));
    const double k = std::log10(kAcesFloorValue);
    for (std::uint32_t i = 0; i <= n; ++i) {
        const double x = static_cast<double>(i) / n * (a - lo) + lo;
        const double o = std::log10(clamp01(filmic(x)));
        // The exponent runs from k * b at entry 0 to 0 at entry n, so y climbs from the floor
        // value to the power b up to 1. With b = 1 and 8 bits, entry 0 encodes to 12.92 *
        // 0.0003035 * 255 = 1.
        const double y = clamp01(std::pow(10.0, (top - o) / (top - bottom) * k * b));
        double enc;
        // Rounding may leave y a last bit short of 1, which truncation would turn into n - 1.
        // Below that, the sRGB transfer function encodes y.
        if (y + DBL_EPSILON >= 1.0)
            enc = 1.0;
        else if (y <= 0.0031308)
            enc = 12.92 * y;
        else
            enc = clamp01(1.055 * std::pow(y, 1.0 / 2.4) - 0.055);
        const double v = enc * n + kTruncGuard;
        out[i] = static_cast<T>(v > n ? n : v);
    }
    // The table appears only if dumpTable's own lutDump switch is on as well.
    if ((g_sdkFlags & OPT_LOGLUT) && pl_log::debug()) {
        log_print("%s: %f, %f, %f, bits = %d", "GenerateACESCurve", a, b, c, bits);
        dumpTable("GenerateACESCurve", out, n);
    }
}

}  // namespace

void CalcToneCurveLut(std::uint8_t* out, int contrast, int brightness, int gamma, const std::uint8_t* curve)
{
    calcTone<std::uint8_t>(out, 8, contrast, brightness, gamma, curve);
}

void CalcToneCurveLut(std::uint16_t* out, std::uint8_t bitdepth, int contrast, int brightness, int gamma,
                      const std::uint16_t* curve)
{
    calcTone<std::uint16_t>(out, bitdepth, contrast, brightness, gamma, curve);
}

void GenerateACESCurve(double a, double b, double c, std::uint8_t* out) { aces<std::uint8_t>(a, b, c, 8, out); }

void GenerateACESCurve(double a, double b, double c, int bits, std::uint16_t* out)
{
    aces<std::uint16_t>(a, b, c, bits, out);
}

void DumpLut(const char* name, const std::uint8_t* table, std::uint32_t tmax) { dumpTable(name, table, tmax); }
void DumpLut(const char* name, const std::uint16_t* table, std::uint32_t tmax) { dumpTable(name, table, tmax); }

namespace {

// The curve the tone-mapping stage would use at a depth, or null.
const std::uint8_t* curveFor8(const Pipeline8* pl)
{
    const std::uint32_t f = pl->settings.flags;
    // ACES wins when both flags are set.
    if (f & pl_flags::kToneAces)
        return pl->aces8;
    if (f & pl_flags::kToneCurve)
        return pl->curveLut8;
    return nullptr;
}

template <typename S>
const std::uint16_t* curveFor16(const PipelineT<S>* pl)
{
    const std::uint32_t f = pl->settings.flags;
    // With the ACES flag set but no native table built, the choice falls through to the tone curve
    // flag.
    if ((f & pl_flags::kToneAces) && !pl->acesNative.empty())
        return pl->acesNative.data();
    if (f & pl_flags::kToneCurve)
        return pl->curveLut16;
    return nullptr;
}

}  // namespace

template <typename S>
void FillToneLut(PipelineT<S>* pl, PlTables<S>& t)
{
    const PlSettings& s = pl->settings;
    // Only a camera processor with an adjustable gamma table gets the curve folded in and the
    // callback.
    const bool fold = pl->isIsp() && !pl->ispGammaFixed;
    const bool withCurve = fold && pl->modelFacts.hasCurve != 0;
    if constexpr (sizeof(S) == 1) {
        if (!fold) {
            CalcToneCurveLut(t.tone, s.Contrast, s.Brightness, s.Gamma, nullptr);
            return;
        }
        // On this path t.tone is not written; the result goes to the callback alone.
        if (pl->modelDepth > 8) {
            // The camera's processor runs at its own depth: hand it a table of that depth.
            std::vector<std::uint16_t> deep(std::size_t{1} << pl->modelDepth);
            CalcToneCurveLut(deep.data(), pl->modelDepth, s.Contrast, s.Brightness, s.Gamma,
                             withCurve ? curveFor16(pl) : nullptr);
            // deep is freed on return, so the callback must copy whatever it wants to keep.
            if (pl->callbacks.onIspGamma)
                pl->callbacks.onIspGamma(deep.data(), pl->modelDepth, pl->callbacks.ctx);
            return;
        }
        CalcToneCurveLut(t.tone, s.Contrast, s.Brightness, s.Gamma, withCurve ? curveFor8(pl) : nullptr);
    } else {
        // At this sample width the pipeline's table is filled in every case; fold decides only the
        // curve and the callback.
        CalcToneCurveLut(t.tone, pl->bitdepth, s.Contrast, s.Brightness, s.Gamma, withCurve ? curveFor16(pl) : nullptr);
        if (!fold)
            return;
    }
    if (pl->callbacks.onIspGamma)
        pl->callbacks.onIspGamma(t.tone, pl->bitdepth, pl->callbacks.ctx);
}

template <typename S>
void UpdateToneLut(PipelineT<S>* pl)
{
    // The writer stays alive through FillToneLut, so the camera callback runs inside its scope.
    PlTableWriter<S> w(pl->tableSync, pl->tables);
    FillToneLut(pl, w.tables());
}

template void FillToneLut<std::uint8_t>(Pipeline8*, PlTables<std::uint8_t>&);
template void FillToneLut<std::uint16_t>(Pipeline16*, PlTables<std::uint16_t>&);
template void UpdateToneLut<std::uint8_t>(Pipeline8*);
template void UpdateToneLut<std::uint16_t>(Pipeline16*);

}  // namespace halvec
