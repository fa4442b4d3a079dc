/*
 * Derives white-balance gains and black offsets from a measuring rectangle of a frame. The
 * rectangle is first brought into the coordinates of the frame or region; then colour sums are
 * read from behind the camera's pixel data or added up from the pixels. The sums and their counts
 * become means, which lead either to gains or to black offsets. WbApply stores the gains as
 * temperature and tint or as RGB gains, depending on the pipeline's mode, and rebuilds the
 * white-balance table. The temperature functions convert between kelvin, tint and gains in both
 * directions.
 */
#include "pipeline/white_balance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "pipeline/color_tables.h"
#include "pipeline/pl_log.h"
#include "runtime/implcfg.h"

namespace halvec {

namespace {

// Means at or below this are taken as no signal (a float's epsilon, as the measurements are).
constexpr double kMeanEpsilon = 1.1920928955078125e-07;
// Where the bisection on the temperature starts, and when it stops (kelvin).
constexpr double kBisectStart = 8500.0;
constexpr double kBisectResolution = 10.0;
// Byte offsets of the camera's sums after the pixel data.
constexpr std::size_t kWbSumsOffset = 24;
// Three 8-byte white sums at 24, 32 and 40 come first, so the black sums start at 48. A mono frame
// has its single black sum at 24 instead.
constexpr std::size_t kBbSumsOffset = 48;
constexpr std::size_t kMonoBbSumOffset = 24;
constexpr int kRgbGainUnity = 128;  // RGB-gain mode: user value 0

std::int64_t readSum(const std::uint8_t* at)
{
    // memcpy because the address follows the pixel data and need not be aligned for a 64-bit read.
    // The bytes are taken in the host's order.
    std::int64_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// A gain from a ratio, or -1 when it is not a usable positive 32-bit gain.
std::int32_t gainOf(double v)
{
    // The negated comparison also rejects NaN. A ratio below 1 would truncate to 0, so 0.7 gives
    // -1 while 300.9 gives 300.
    if (!(v >= 1.0) || v > 2147483647.0)
        return -1;
    return static_cast<std::int32_t>(v);
}

std::int32_t clampTrunc(double v)
{
    // NaN has no integer value and would pass through std::clamp, so it becomes 0. Infinities
    // saturate at the 32-bit limits.
    if (!(v == v))
        return 0;
    return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The measuring rectangle in frame coordinates; false when the measurement gives up.
bool measureRect(const PipelineHead* pl, const PlRect& rcPx, const PlRect* roi, int sampling, const char* tag,
                 PlRect& rc, std::int32_t& w, std::int32_t& h)
{
    rc = rcPx;
    if (roi) {
        // With a region, the rectangle must lie wholly inside it and is not trimmed to fit. Right
        // and bottom are exclusive.
        if (rc.left < roi->left || rc.right > roi->right || rc.top < roi->top || rc.bottom > roi->bottom) {
            if (pl_log::debug())
                log_print("%s: bad rc, ae = [%d, %d, %d, %d], roi = [%d, %d, %d, %d]", tag, rcPx.left, rcPx.top,
                          rcPx.right, rcPx.bottom, roi->left, roi->top, roi->right, roi->bottom);
            return false;
        }
        rc.left -= roi->left;
        rc.right -= roi->left;
        rc.top -= roi->top;
        rc.bottom -= roi->top;
        w = roi->right - roi->left;
        h = roi->bottom - roi->top;
    } else {
        w = pl->width;
        h = pl->height;
    }
    // Without a region this trims the rectangle to the frame, and one that misses the frame ends
    // up empty.
    rc.left = std::max(rc.left, 0);
    rc.top = std::max(rc.top, 0);
    rc.right = std::min(rc.right, w);
    rc.bottom = std::min(rc.bottom, h);
    if (rc.left >= rc.right || rc.top >= rc.bottom)
        return false;
    if (sampling > 1) {
        // Even coordinates keep the rectangle on whole 2 x 2 Bayer cells. At sampling 3, a left
        // edge of 640 becomes 213 and then 212.
        auto down = [sampling](std::int32_t v) { return (v / sampling) & ~1; };
        rc = {down(rc.left), down(rc.top), down(rc.right), down(rc.bottom)};
        w = down(w);
        h = down(h);
        // A small rectangle can collapse here: at sampling 4, left 100 and right 102 both become
        // 24.
        if (rc.left >= rc.right || rc.top >= rc.bottom)
            return false;
    }
    return true;
}

// Per-colour sums of a Bayer rectangle, as red, green, blue.
template <typename S>
void sumBayer(const PipelineHead* pl, const S* raw, const PlRect& rc, std::int32_t w, std::int32_t h, double sums[3],
              std::uint64_t counts[3])
{
    double ch[3] = {};
    std::uint64_t n[3] = {};
    const std::uint8_t* cfa = pl->CfaChannel[pl->bayerOrder & 3];
    for (std::int32_t y = rc.top; y < rc.bottom; ++y) {
        // Rows are counted from the end of the buffer. The colour lookup uses the parity of the
        // stored row, not of y, because the two differ when h is even.
        const std::int32_t row = h - 1 - y;
        const S* p = raw + static_cast<std::size_t>(row) * w;
        std::uint64_t rowSum[3] = {};
        for (std::int32_t x = rc.left; x < rc.right; ++x) {
            // Samples are counted per colour, since green has twice the sites of red or blue in a
            // Bayer cell and an odd-sized rectangle holds uneven numbers.
            const int c = cfa[(x & 1) * 2 + (row & 1)];
            rowSum[c] += p[x];
            ++n[c];
        }
        for (int c = 0; c < 3; ++c)
            ch[c] += static_cast<double>(rowSum[c]);
    }
    // The colour table yields channel positions, which depend on the output byte order. Here they
    // are put into red, green, blue for the callers.
    const int red = pl->ColorBGR ? 2 : 0;
    const int blue = 2 - red;
    sums[0] = ch[red];
    sums[1] = ch[1];
    sums[2] = ch[blue];
    counts[0] = n[red];
    counts[1] = n[1];
    counts[2] = n[blue];
}

// Per-channel sums of an RGB image (rows from the end, padded to 4 bytes), as red, green, blue.
void sumBmp(const PipelineHead* pl, const std::uint8_t* rgb, const PlRect& rc, std::int32_t w, std::int32_t h,
            double sums[3], std::uint64_t counts[3])
{
    // Each row is padded to a multiple of 4 bytes: 101 pixels of 3 channels take 303 bytes, so the
    // stride is 304.
    const std::size_t stride = (static_cast<std::size_t>(w) * pl->OutChannels + 3) & ~std::size_t{3};
    const int redByte = pl->ColorBGR ? 2 : 0;
    const int blueByte = 2 - redByte;
    std::uint64_t s[3] = {};
    for (std::int32_t y = rc.top; y < rc.bottom; ++y) {
        const std::uint8_t* p = rgb + static_cast<std::size_t>(h - 1 - y) * stride;
        for (std::int32_t x = rc.left; x < rc.right; ++x) {
            const std::uint8_t* px = p + static_cast<std::size_t>(x) * pl->OutChannels;
            s[0] += px[redByte];
            s[1] += px[1];
            s[2] += px[blueByte];
        }
    }
    // The cast comes first so that the product is formed in 64 bits.
    const std::uint64_t count = static_cast<std::uint64_t>(rc.right - rc.left) * (rc.bottom - rc.top);
    for (int c = 0; c < 3; ++c) {
        sums[c] = static_cast<double>(s[c]);
        counts[c] = count;
    }
}

// All three colours get the same count, also for Bayer frames. It cancels out in the white-balance
// ratios but scales the black offsets directly.
void cameraSums(const std::uint8_t* at, std::uint64_t count, const char* tag, double sums[3], std::uint64_t counts[3])
{
    for (int c = 0; c < 3; ++c) {
        sums[c] = static_cast<double>(readSum(at + 8 * c));
        counts[c] = count;
    }
    if (pl_log::debug())
        log_print("%s: %f, %f, %f", tag, sums[0], sums[1], sums[2]);
}

}  // namespace

// Chromaticity x on the daylight locus for a temperature in kelvin, as three polynomials in 1 / t.
// t must be positive. 6500 gives about 0.3128, from which DaylightY gets about 0.329.
double DaylightX(double t)
{
    if (t <= 4000)
        return 2.7475e8 / (t * t * t) - 985980 / (t * t) + 1174.44 / t + 0.145986;
    if (t <= 7000)
        return 2967800 / (t * t) - 4.607e9 / (t * t * t) + 99.11 / t + 0.244063;
    return 1901800 / (t * t) - 2.0064e9 / (t * t * t) + 247.48 / t + 0.23704;
}

double DaylightY(double x) { return 2.87 * x - 3 * x * x - 0.275; }

PlRgb TempToRgb(double t)
{
    const double x = DaylightX(t);
    const double y = DaylightY(x);
    // X and Z for a luminance Y of 1, which is why the middle matrix terms below are bare
    // constants. The result is linear RGB, not gamma encoded.
    const double bigX = x / y;
    const double bigZ = (1 - x - y) / y;
    const double r = 3.24071 * bigX - 1.53726 - 0.498571 * bigZ;
    const double g = -0.969258 * bigX + 1.87599 + 0.0415557 * bigZ;
    const double b = 0.0556352 * bigX - 0.203996 + 1.05707 * bigZ;
    // Dividing by the largest component makes that one 1. Near 6500 K all three are close to 1.
    const double m = std::max({std::max(r, 0.0), g, b});
    return {r / m, g / m, b / m};
}

void TempTintToGain(int temperature, int tint, std::int32_t gains[3])
{
    // 256 is unity gain. The default pair returns it exactly, where the formula could miss by
    // rounding; GainToTempTint maps equal gains back to this pair.
    if (temperature == kTempDefault && tint == kTintDefault) {
        gains[0] = gains[1] = gains[2] = 256;
        return;
    }
    temperature = std::clamp(temperature, kTempMin, kTempMax);
    tint = std::clamp(tint, kTintMin, kTintMax);
    const PlRgb c = TempToRgb(temperature);
    // The gains are the inverse of the light's colour. Tint is in thousandths and acts on green
    // alone: with c.g at 1, tint 1100 gives 281.
    gains[0] = clampTrunc(256 / c.r);
    gains[1] = clampTrunc(256 * (tint / 1000.0) / c.g);
    gains[2] = clampTrunc(256 / c.b);
}

bool GainToTempTint(const std::int32_t gains[3], int& temperature, int& tint)
{
    const double R = gains[0], G = gains[1], B = gains[2];
    // Tested before the sign check, so three equal gains count as neutral whatever their value,
    // even all zero.
    if (gains[0] == gains[1] && gains[1] == gains[2]) {
        temperature = kTempDefault;
        tint = kTintDefault;
        return true;
    }
    if (!(R > 0 && G > 0 && B > 0)) {
        temperature = kTempDefault;
        tint = kTintDefault;
        return false;
    }
    const double a = 256 / B, b = 256 / R;
    const double d = std::min({a, b, 256 / G});
    // The common scale d cancels, leaving R / B. TempTintToGain produces R / B = c.b / c.r, so the
    // search looks for the temperature with that ratio.
    const double ratioRB = (a / d) / (b / d);
    double current = kBisectStart, low = kTempMin, high = kTempMax, mid = current;
    PlRgb c{};
    for (;;) {
        c = TempToRgb(current);
        // c.b / c.r rises with temperature, so a larger value than wanted means current is too
        // hot. It becomes the upper bound and the search resumes from low.
        if (ratioRB < c.b / c.r) {
            high = current;
            current = low;
        }
        mid = (high + current) / 2;
        if (high - current <= kBisectResolution)
            break;
        // current is now known to be not too hot and becomes the lower bound. The interval shrinks
        // until it is at most 10 K wide.
        low = current;
        current = mid;
    }
    temperature = clampTrunc(mid);
    // Solves the green gain formula of TempTintToGain for tint, relative to red.
    tint = clampTrunc((c.g / c.r) / (R / G) * 1000);
    // Out-of-range results stay in the outputs when this returns false, so that WbApply can clamp
    // them.
    return temperature >= kTempMin && temperature <= kTempMax && tint >= kTintMin && tint <= kTintMax;
}

template <typename S>
void WbApply(PipelineT<S>* pl, const std::int32_t gainsIn[3])
{
    std::int32_t g[3] = {gainsIn[0], gainsIn[1], gainsIn[2]};
    if (PlTempTintMode(pl)) {
        int temperature = kTempDefault, tint = kTintDefault;
        // If the gains fit no allowed pair, the clamped pair is converted back, so that the stored
        // gains match the stored temperature and tint. Otherwise the incoming gains are kept
        // unchanged.
        if (!GainToTempTint(g, temperature, tint)) {
            temperature = std::clamp(temperature, kTempMin, kTempMax);
            tint = std::clamp(tint, kTintMin, kTintMax);
            TempTintToGain(temperature, tint, g);
        }
        {
            PlTableWriter<S> w(pl->tableSync, pl->tables);
            pl->settings.WhiteBalanceTemp = temperature;
            pl->settings.WhiteBalanceTint = tint;
            std::copy(g, g + 3, pl->wbGain);
            FillWbLut(pl, w.tables());
        }
        // The writer's scope has ended here, so storing the configuration does not prolong the
        // table update.
        if (pl->cfg) {
            pl->cfg->put_int("WhiteBalanceTemp", temperature);
            pl->cfg->put_int("WhiteBalanceTint", tint);
        }
        return;
    }
    std::int32_t v[3];
    if (g[0] == g[1] && g[1] == g[2]) {
        v[0] = v[1] = v[2] = kRgbGainUnity;
    } else {
        const std::int64_t m = std::max({g[0], g[1], g[2]});
        for (int c = 0; c < 3; ++c) {
            // Scales the largest gain to 128 and rounds the others to nearest: 512, 256, 384
            // become 128, 64, 96, which are user values 0, -64, -32. 64 bits are needed because a
            // gain near the 32-bit limit is multiplied by 128.
            const std::int64_t q = m > 0 ? (static_cast<std::int64_t>(g[c]) * kRgbGainUnity + m / 2) / m
                                         : kRgbGainUnity;
            // 0 would be user value -128, outside -127..127, and would collapse the tables.
            v[c] = static_cast<std::int32_t>(std::clamp<std::int64_t>(q, 1, kRgbGainUnity));
        }
    }
    {
        PlTableWriter<S> w(pl->tableSync, pl->tables);
        std::copy(v, v + 3, pl->wbGain);
        FillWbLut(pl, w.tables());
    }
    if (pl->cfg) {
        pl->cfg->put_int("WBGainR", v[0] - kRgbGainUnity);
        pl->cfg->put_int("WBGainG", v[1] - kRgbGainUnity);
        pl->cfg->put_int("WBGainB", v[2] - kRgbGainUnity);
    }
}

template <typename S>
void WbGainFromMeans(PipelineT<S>* pl, const double sums[3], const std::uint64_t counts[3])
{
    std::int32_t g[3] = {256, 256, 256};
    // A colour without samples or without signal gives neutral gains, never a division by zero.
    if (counts[0] && counts[1] && counts[2]) {
        const double mR = sums[0] / counts[0], mG = sums[1] / counts[1], mB = sums[2] / counts[2];
        if (mR > kMeanEpsilon && mB > kMeanEpsilon) {
            // Green stays at 256 and red and blue are raised or lowered to meet it, weighted by
            // the base gains. With equal base gains, means of 80, 120 and 100 give 384, 256 and
            // 307.
            const std::int32_t red = gainOf(mG * pl->baseGain[1] / (pl->baseGain[0] * mR / 256));
            const std::int32_t blue = gainOf(mG * pl->baseGain[1] / (mB * pl->baseGain[2] / 256));
            // Both gains must be usable, or all three stay neutral; a single correction would
            // shift the colour.
            if (red > 0 && blue > 0) {
                g[0] = red;
                g[2] = blue;
            }
        }
    }
    // Also reached with neutral gains, so a rectangle without signal resets the balance instead of
    // keeping the previous one.
    WbApply(pl, g);
}

void BlackOffsetsFromMeans(PipelineHead* pl, const double sums[3], const std::uint64_t counts[3])
{
    for (int c = 0; c < 3; ++c) {
        const double m = counts[c] ? sums[c] / counts[c] : 0.0;
        // The mean is truncated to a whole level. NaN is replaced before the clamp, because
        // converting it to an integer is undefined.
        pl->settings.blackOffset[c] = static_cast<std::uint16_t>(std::clamp(m == m ? m : 0.0, 0.0, 65535.0));
    }
    if (pl->ispHasBB && pl->callbacks.onIspBb)
        pl->callbacks.onIspBb(pl->settings.blackOffset, pl->callbacks.ctx);
}

// Reports the values currently stored, so it has to run after WbApply to announce a new balance.
// RGB gains are sent as user values around 0, the same numbers WbApply writes to the
// configuration.
void NotifyWhiteBalance(PipelineHead* pl)
{
    if (PlTempTintMode(pl)) {
        if (pl->callbacks.onAwbTempTint)
            pl->callbacks.onAwbTempTint(pl->settings.WhiteBalanceTemp, pl->settings.WhiteBalanceTint,
                                        pl->callbacks.ctx);
        return;
    }
    const std::int32_t user[3] = {pl->wbGain[0] - kRgbGainUnity, pl->wbGain[1] - kRgbGainUnity,
                                  pl->wbGain[2] - kRgbGainUnity};
    if (pl->callbacks.onAwbGain)
        pl->callbacks.onAwbGain(user, pl->callbacks.ctx);
}

namespace {

// The means of a balance rectangle: the camera's own sums where cameraAt(w, h) finds them behind
// the frame, else the frame's pixels summed by sumFrame at the sampling step. False when the
// rectangle cannot be measured on this frame.
template <typename CameraAt, typename SumFrame>
bool balanceSums(const PipelineHead* pl, const PlRect& rectPx, const PlRect* roi, int sampling, const char* tag,
                 CameraAt cameraAt, SumFrame sumFrame, double sums[3], std::uint64_t counts[3])
{
    PlRect rc;
    std::int32_t w, h;
    // Measured at full size first, because the camera's sums lie behind the unsampled frame and
    // are paired with the pixel count of the unsampled rectangle.
    if (!measureRect(pl, rectPx, roi, 1, tag, rc, w, h))
        return false;
    if (const std::uint8_t* at = cameraAt(w, h)) {
        cameraSums(at, static_cast<std::uint64_t>(rc.right - rc.left) * (rc.bottom - rc.top), tag, sums, counts);
        return true;
    }
    // The pixels passed in are the sampled image, so rectangle, width and height are worked out
    // again at that step.
    if (sampling > 1 && !measureRect(pl, rectPx, roi, sampling, tag, rc, w, h))
        return false;
    sumFrame(rc, w, h, sums, counts);
    return true;
}

// Where the camera places its sums behind a frame of w x h samples of `sampleBytes`, or null.
auto sumsBehind(const void* frame, std::size_t sampleBytes, std::size_t offset, bool present)
{
    // Captures by value, as the lambda outlives this call. Width and height arrive only once
    // measureRect has settled them: 640 x 480 samples of 2 bytes with offset 24 give byte 614424.
    return [=](std::int32_t w, std::int32_t h) -> const std::uint8_t* {
        if (!present || !frame)
            return nullptr;
        return static_cast<const std::uint8_t*>(frame) + static_cast<std::size_t>(w) * h * sampleBytes + offset;
    };
}

}  // namespace

template <typename S>
void WhiteBalanceInit(PipelineT<S>* pl, const S* raw, const PlRect* roi, int sampling)
{
    double sums[3];
    std::uint64_t counts[3];
    const auto bayer = [&](const PlRect& rc, std::int32_t w, std::int32_t h, double* s, std::uint64_t* n) {
        sumBayer(pl, raw, rc, w, h, s, n);
    };
    // A Bayer order above 3 has no colour layout to sum by, so nothing is measured and the current
    // balance stays.
    if (pl->bayerOrder <= 3 && balanceSums(pl, pl->awbRectPx, roi, sampling, "WhiteBalanceInit",
                                           sumsBehind(raw, sizeof(S), kWbSumsOffset, pl->isIsp()), bayer, sums, counts))
        WbGainFromMeans(pl, sums, counts);
}

template <typename S>
void BlackBalanceInit(PipelineT<S>* pl, const S* raw, const PlRect* roi, int sampling)
{
    double sums[3];
    std::uint64_t counts[3];
    const auto bayer = [&](const PlRect& rc, std::int32_t w, std::int32_t h, double* s, std::uint64_t* n) {
        sumBayer(pl, raw, rc, w, h, s, n);
    };
    // Differs from the white measurement in its rectangle, its offset and the condition for camera
    // sums, which is ispHasBB here.
    if (pl->bayerOrder <= 3 &&
        balanceSums(pl, pl->abbRectPx, roi, sampling, "BlackBalanceInit",
                    sumsBehind(raw, sizeof(S), kBbSumsOffset, pl->ispHasBB != 0), bayer, sums, counts))
        BlackOffsetsFromMeans(pl, sums, counts);
}

// RGB input: the camera's sums lie behind the packed frame of two bytes per pixel.
template <typename S>
void WhiteBalanceInitBmp(PipelineT<S>* pl, const std::uint8_t* rgb, const PlRect* roi, int sampling,
                         const std::uint8_t* frame)
{
    double sums[3];
    std::uint64_t counts[3];
    const auto bmp = [&](const PlRect& rc, std::int32_t w, std::int32_t h, double* s, std::uint64_t* n) {
        sumBmp(pl, rgb, rc, w, h, s, n);
    };
    // rgb supplies the pixels and frame only the camera's sums; with frame null the sums come from
    // rgb.
    if (balanceSums(pl, pl->awbRectPx, roi, sampling, "WhiteBalanceInitBmp",
                    sumsBehind(frame, 2, kWbSumsOffset, pl->isIsp()), bmp, sums, counts))
        WbGainFromMeans(pl, sums, counts);
}

template <typename S>
void BlackBalanceInitBmp(PipelineT<S>* pl, const std::uint8_t* rgb, const PlRect* roi, int sampling,
                         const std::uint8_t* frame)
{
    double sums[3];
    std::uint64_t counts[3];
    const auto bmp = [&](const PlRect& rc, std::int32_t w, std::int32_t h, double* s, std::uint64_t* n) {
        sumBmp(pl, rgb, rc, w, h, s, n);
    };
    if (balanceSums(pl, pl->abbRectPx, roi, sampling, "BlackBalanceInitBmp",
                    sumsBehind(frame, 2, kBbSumsOffset, pl->ispHasBB != 0), bmp, sums, counts))
        BlackOffsetsFromMeans(pl, sums, counts);
}

template <typename S>
void BlackBalanceInitMono(PipelineT<S>* pl, const S* raw, const PlRect* roi, int sampling)
{
    PlRect rc;
    std::int32_t w, h;
    // Sampling 1 for the same reason as in balanceSums: the camera's sum follows the full-size
    // frame.
    if (!measureRect(pl, pl->abbRectPx, roi, 1, "BlackBalanceInitMono", rc, w, h))
        return;
    double sum = 0;
    std::uint64_t count = static_cast<std::uint64_t>(rc.right - rc.left) * (rc.bottom - rc.top);
    if (pl->ispHasBB) {
        const auto* at = reinterpret_cast<const std::uint8_t*>(raw) + static_cast<std::size_t>(w) * h * sizeof(S);
        sum = static_cast<double>(readSum(at + kMonoBbSumOffset));
    } else {
        if (sampling > 1 && !measureRect(pl, pl->abbRectPx, roi, sampling, "BlackBalanceInitMono", rc, w, h))
            return;
        // The rectangle may have shrunk through sampling, so the count from above no longer fits.
        count = static_cast<std::uint64_t>(rc.right - rc.left) * (rc.bottom - rc.top);
        std::uint64_t s = 0;
        for (std::int32_t y = rc.top; y < rc.bottom; ++y) {
            const S* p = raw + static_cast<std::size_t>(h - 1 - y) * w;
            for (std::int32_t x = rc.left; x < rc.right; ++x)
                s += p[x];
        }
        sum = static_cast<double>(s);
    }
    // The single grey mean serves all three channels, which gives equal black offsets.
    const double sums[3] = {sum, sum, sum};
    const std::uint64_t counts[3] = {count, count, count};
    BlackOffsetsFromMeans(pl, sums, counts);
}

#define HALVEC_WB(S) \
    template void WbApply<S>(PipelineT<S>*, const std::int32_t*); \
    template void WbGainFromMeans<S>(PipelineT<S>*, const double*, const std::uint64_t*); \
    template void WhiteBalanceInit<S>(PipelineT<S>*, const S*, const PlRect*, int); \
    template void BlackBalanceInit<S>(PipelineT<S>*, const S*, const PlRect*, int); \
    template void WhiteBalanceInitBmp<S>(PipelineT<S>*, const std::uint8_t*, const PlRect*, int, const std::uint8_t*); \
    template void BlackBalanceInitBmp<S>(PipelineT<S>*, const std::uint8_t*, const PlRect*, int, const std::uint8_t*); \
    template void BlackBalanceInitMono<S>(PipelineT<S>*, const S*, const PlRect*, int);
// The template bodies are in this source file, so other sources can link only against the sample
// types instantiated here.
HALVEC_WB(std::uint8_t)
HALVEC_WB(std::uint16_t)
#undef HALVEC_WB

}  // namespace halvec
