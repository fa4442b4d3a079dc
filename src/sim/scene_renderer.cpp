/*
 * Turns scene settings into raw sensor frames through a chain of caches held in the object. A
 * frame request first brings the flux of the window up to date, then derives each pixel's expected
 * level and noise amplitude from it, and last adds noise from a shared table while writing the
 * output. Each stage remembers the settings it was computed for and is skipped while they still
 * match. Rendering and asking for an expected value both refill these caches, so two such calls on
 * one object must not overlap. The test pattern bypasses the whole chain.
 */
#include "sim/scene_renderer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

namespace halvec::sim {

namespace {

// Fixed-point scales of the per-frame noise: table values are standard normal x 32 (so an int8
// reaches four sigma), amplitudes are output units x 16; their product is shifted down by 9.
constexpr int kNoiseScale = 32;
constexpr int kSigmaScale = 16;
// 32 x 16 = 512 = 1 << 9. An amplitude of 2 output units is stored as 32 and a +1 sigma table
// value as 32; their product 1024 shifted down by 9 gives 2 again.
constexpr int kNoiseShift = 9;
static_assert(kNoiseScale * kSigmaScale == 1 << kNoiseShift);
// Wide rows are copied out as host words: the wire's little-endian order.
static_assert(std::endian::native == std::endian::little);
constexpr std::size_t kNoiseTableSize = 1u << 16;  // rows start at hashed offsets into it
// The largest offset is 65535 and the largest index within a chunk is 65535, so the last read is
// at 131070, inside the 131072 values the table holds. Enlarging a chunk without this pad would
// read past the end.
constexpr std::size_t kNoisePad = 1u << 16;        // a row reads this many values from its offset

constexpr double kStarSigmaFullRes = 1.6;  // point-spread width, full-resolution pixels
constexpr double kStarsPerMegapixel = 12.0;
constexpr double kStarMinFlux = 2.0e3;  // total electrons per second of the faintest star
constexpr double kStarMaxFlux = 2.0e6;
constexpr double kStripTop = 0.74;  // the colour strip's band, kept free of stars
constexpr double kStripBottom = 0.92;
// At a corner r^2 is 1, so the light falls to 1 / 1.4^2 = 0.51.
constexpr double kVignetteStrength = 0.4;  // 1 / (1 + k r^2)^2: corners get about half
// The first two salts are mixed with the device seed, so that stars and hot pixels come from
// separate random streams. The noise salt is used alone: the table is the same for every seed, and
// only the row offsets depend on it.
constexpr std::uint64_t kHotSeedSalt = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t kStarSeedSalt = 0xD1B54A32D192ED03ull;
constexpr std::uint64_t kNoiseSeedSalt = 0x94D049BB133111EBull;
constexpr std::uint32_t kHotBorder = 8;  // hot pixels stay this far inside the full frame

// Spreads a small change of the input over all the output bits, so consecutive frame and row
// numbers lead to unrelated offsets in the noise table.
std::uint64_t mix64(std::uint64_t z)
{
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

struct Star {
    double u, v;     // centre, fractions of the frame
    double flux;     // total electrons per second
    double r, g, b;  // colour weights
};

// Positions are fractions of the frame, so windows and binned modes look at the same sky. The star
// count follows the full-resolution area: 1920 x 1080 is 2.07 megapixels and gives 24 stars, and a
// small sensor gets at least 8.
std::vector<Star> starField(std::uint64_t seed, std::uint32_t fullWidth, std::uint32_t fullHeight)
{
    std::mt19937_64 rng(seed ^ kStarSeedSalt);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double megapixels = double(fullWidth) * double(fullHeight) / 1e6;
    const auto count = static_cast<std::size_t>(std::max(8.0, megapixels * kStarsPerMegapixel));
    std::vector<Star> stars;
    stars.reserve(count);
    const double logMin = std::log(kStarMinFlux), logMax = std::log(kStarMaxFlux);
    while (stars.size() < count) {
        Star s;
        s.u = unit(rng);
        s.v = unit(rng);
        // Uniform in the logarithm, so faint stars are as frequent per decade as bright ones: a
        // draw of 0.5 gives about 63000 electrons per second, the geometric mean of the limits.
        // The order of the draws decides the whole field; adding or moving one changes every later
        // star.
        s.flux = std::exp(logMin + (logMax - logMin) * unit(rng));
        const double tint = unit(rng) * 2.0 - 1.0;  // blue (-1) to red (+1)
        s.r = 1.0 + 0.3 * tint;
        s.g = 1.0;
        s.b = 1.0 - 0.3 * tint;
        // Rejected stars have used up their draws but do not count, so the field still reaches its
        // full number. The 0.02 margin keeps the light of nearby stars away from the strip.
        if (s.v > kStripTop - 0.02 && s.v < kStripBottom + 0.02)
            continue;
        stars.push_back(s);
    }
    return stars;
}

// A monochrome pixel sees the mean of the three weights. For a star that is 1 whatever its tint,
// because red and blue shift by equal and opposite amounts.
double channelWeight(int channel, bool mono, double r, double g, double b)
{
    if (mono)
        return (r + g + b) / 3.0;
    return channel == 0 ? r : channel == 1 ? g : b;
}

// Electrons per second of the disc at a point on it (before its tint): limb-darkened.
double discFlux(double x, double y, double frameWidth, double frameHeight)
{
    const double dx = x - SkyRadiance::kDiscCentreU * frameWidth, dy = y - SkyRadiance::kDiscCentreV * frameHeight;
    const double r = SkyRadiance::kDiscRadius * frameHeight;
    // The clamp keeps the root real for points beyond the rim, where mu becomes 0. At the centre
    // mu is 1 and the flux is 0.40 x 20000 / 0.01 = 800000 electrons per second; at the rim it is
    // half that.
    const double mu = std::sqrt(std::max(0.0, 1.0 - (dx * dx + dy * dy) / (r * r)));
    return SceneRenderer::wellFlux(SkyRadiance::kDiscWell) * (1.0 - SkyRadiance::kDiscLimbDarkening * (1.0 - mu));
}

// The clamp to 8..16 bits keeps the result within a 16-bit sample; 12 bits give 4095.
std::uint32_t maxWide(const SceneSettings& s)
{
    const std::uint32_t bits = std::clamp<std::uint32_t>(s.sensorBits, 8, 16);
    return (1u << bits) - 1u;
}

// Narrow output drops the low bits: 12-bit samples are divided by 16, which maps 4095 to 255. Wide
// output keeps its full range.
std::uint32_t outputShift(const SceneSettings& s)
{
    return s.wide ? 0u : std::clamp<std::uint32_t>(s.sensorBits, 8, 16) - 8u;
}

}  // namespace

std::size_t SceneRenderer::frameBytes(const SceneSettings& s)
{
    // Widening the first factor makes the whole product std::size_t, so a large frame does not
    // overflow 32-bit arithmetic.
    return std::size_t(s.width) * s.height * (s.wide ? 2u : 1u);
}

// Expects frame coordinates, not window ones: a window starting at an odd column must keep the
// colours the frame has there.
int SceneRenderer::channelAt(BayerLayout bayer, std::uint32_t x, std::uint32_t y)
{
    const unsigned cell = (y & 1u) * 2u + (x & 1u);  // 0 top-left .. 3 bottom-right
    switch (bayer) {
    case BayerLayout::Mono:
        return 1;
    case BayerLayout::RGGB:
        return cell == 0 ? 0 : cell == 3 ? 2 : 1;
    case BayerLayout::BGGR:
        return cell == 0 ? 2 : cell == 3 ? 0 : 1;
    case BayerLayout::GRBG:
        return cell == 1 ? 0 : cell == 2 ? 2 : 1;
    case BayerLayout::GBRG:
        return cell == 2 ? 0 : cell == 1 ? 2 : 1;
    }
    return 1;
}

const std::vector<ColorPatch>& SceneRenderer::colorPatches()
{
    // Saturated primaries and secondaries, white and a mid grey, left to right.
    static const std::vector<ColorPatch> patches = [] {
        const double hi = wellFlux(SkyRadiance::kStripStrongWell), lo = wellFlux(SkyRadiance::kStripWeakWell),
                     mid = wellFlux(SkyRadiance::kStripGreyWell);
        const double rgb[8][3] = {{hi, lo, lo}, {lo, hi, lo}, {lo, lo, hi}, {hi, hi, lo},
                                  {lo, hi, hi}, {hi, lo, hi}, {hi, hi, hi}, {mid, mid, mid}};
        std::vector<ColorPatch> v;
        for (int i = 0; i < 8; ++i) {
            // Patches start every 0.1 of the width and are 0.09 wide, so a strip of sky 0.01 wide
            // separates neighbours. The first starts at 0.05 and the last ends at 0.84.
            const double l = 0.05 + 0.1 * i;
            v.push_back({l, kStripTop + 0.02, l + 0.09, kStripBottom - 0.02, rgb[i][0], rgb[i][1], rgb[i][2]});
        }
        return v;
    }();
    return patches;
}

bool SceneRenderer::onDisc(double x, double y, double frameWidth, double frameHeight)
{
    const double dx = x - SkyRadiance::kDiscCentreU * frameWidth, dy = y - SkyRadiance::kDiscCentreV * frameHeight;
    // The radius is taken from the height for both axes, which keeps the disc round in a frame
    // that is not square.
    const double r = SkyRadiance::kDiscRadius * frameHeight;
    return dx * dx + dy * dy < r * r;
}

std::vector<PixelPoint> SceneRenderer::hotPixels(std::uint64_t seed, std::uint32_t fullWidth, std::uint32_t fullHeight,
                                                 std::uint32_t count)
{
    std::vector<PixelPoint> points;
    // Without this check the unsigned subtractions below would wrap for a tiny sensor and the
    // distributions would get an empty range.
    if (fullWidth <= 2 * kHotBorder || fullHeight <= 2 * kHotBorder)
        return points;
    std::mt19937_64 rng(seed ^ kHotSeedSalt);
    std::uniform_int_distribution<std::int32_t> xs(kHotBorder, fullWidth - 1 - kHotBorder);
    std::uniform_int_distribution<std::int32_t> ys(kHotBorder, fullHeight - 1 - kHotBorder);
    const std::size_t room = std::size_t(fullWidth - 2 * kHotBorder) * (fullHeight - 2 * kHotBorder);
    // Points are distinct, so asking for more than the area inside the border can hold would keep
    // the loop below running forever.
    const std::size_t want = std::min<std::size_t>(count, room);
    while (points.size() < want) {
        // Braced initialisers are evaluated left to right, so x is drawn before y; the placement
        // for a given seed relies on that order.
        PixelPoint p{xs(rng), ys(rng)};
        if (std::find(points.begin(), points.end(), p) == points.end())
            points.push_back(p);
    }
    std::sort(points.begin(), points.end());
    return points;
}

std::vector<PixelPoint> SceneRenderer::hotPixelsOfMode(std::uint64_t seed, std::uint32_t sensorWidth,
                                                       std::uint32_t sensorHeight, std::uint32_t count,
                                                       std::uint32_t binning, std::uint32_t modeWidth,
                                                       std::uint32_t modeHeight)
{
    // A binning of 0 counts as 1, which avoids a division by zero.
    const std::int32_t bin = std::max<std::uint32_t>(1, binning);
    std::vector<PixelPoint> points;
    for (const PixelPoint& p : hotPixels(seed, sensorWidth, sensorHeight, count)) {
        const PixelPoint q{p.x / bin, p.y / bin};
        // Points closer than two pixels to a border are moved or left alone by the host's
        // correction; keep every hot pixel one it corrects.
        if (q.x >= 2 && q.y >= 2 && q.x + 3 <= std::int32_t(modeWidth) && q.y + 3 <= std::int32_t(modeHeight))
            points.push_back(q);
    }
    // Division can upset the row order: with binning 2, (20, 8) and (9, 9) become (10, 4) and (4,
    // 4). Sorting again also puts equal points side by side, as std::unique needs. Merged points
    // and those near a border make the result shorter than count.
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

// Lists the settings prepareFlux() depends on. Exposure, gain, black level, temperature and sample
// format are left out because they only act later, so changing them keeps the flux. A new setting
// that alters the flux must be added here, or a stale window would be reused.
bool SceneRenderer::sameGeometry(const SceneSettings& a, const SceneSettings& b)
{
    return a.seed == b.seed && a.kind == b.kind && a.sensorWidth == b.sensorWidth && a.sensorHeight == b.sensorHeight &&
           a.frameWidth == b.frameWidth && a.frameHeight == b.frameHeight && a.binning == b.binning &&
           a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height && a.bayer == b.bayer &&
           a.flatFlux == b.flatFlux && a.vignetting == b.vignetting && a.hotPixels == b.hotPixels &&
           a.hotPixelCount == b.hotPixelCount;
}

void SceneRenderer::prepareFlux(const SceneSettings& s)
{
    if (fluxValid_ && sameGeometry(fluxFor_, s))
        return;
    const std::size_t n = std::size_t(s.width) * s.height;
    flux_.assign(n, 0.0f);
    hot_.clear();
    const bool mono = s.bayer == BayerLayout::Mono;
    const std::uint32_t bin = std::max<std::uint32_t>(1, s.binning);
    const double binArea = double(bin) * bin;  // pixels a binned mode averages
    const double fw = std::max<std::uint32_t>(1, s.frameWidth);
    const double fh = std::max<std::uint32_t>(1, s.frameHeight);
    const double halfDiag2 = (fw * fw + fh * fh) / 4.0;

    if (s.kind != SceneKind::Dark) {
        const auto& patches = colorPatches();
        for (std::uint32_t j = 0; j < s.height; ++j) {
            // The scene is evaluated at frame coordinates, so a window shows exactly the matching
            // part of the full frame.
            const std::uint32_t y = s.top + j;
            const double v = (y + 0.5) / fh;
            float* row = &flux_[std::size_t(j) * s.width];
            for (std::uint32_t i = 0; i < s.width; ++i) {
                const std::uint32_t x = s.left + i;
                const int c = channelAt(s.bayer, x, y);
                double f;
                if (s.kind == SceneKind::Flat) {
                    f = s.flatFlux;
                } else {
                    const double u = (x + 0.5) / fw;
                    f = kSkyElectronsPerSecond;
                    // Inside the band, a point that no patch covers keeps the sky value set above.
                    // Left and top edges belong to a patch, right and bottom ones do not.
                    if (v >= kStripTop && v < kStripBottom) {
                        for (const ColorPatch& p : patches)
                            if (u >= p.left && u < p.right && v >= p.top && v < p.bottom)
                                f = channelWeight(c, mono, p.r, p.g, p.b);
                    } else if (onDisc(x + 0.5, y + 0.5, fw, fh)) {
                        f = discFlux(x + 0.5, y + 0.5, fw, fh) * channelWeight(c, mono, SkyRadiance::kDiscTint[0],
                                                                               SkyRadiance::kDiscTint[1],
                                                                               SkyRadiance::kDiscTint[2]);
                    }
                }
                row[i] = static_cast<float>(f);
            }
        }
        if (s.kind == SceneKind::Sky) {
            // Each star lands on a small box around its centre; binning shrinks the PSF.
            const double sigma = std::max(0.6, kStarSigmaFullRes / bin);
            // Four sigma is where the weight has fallen to exp(-8), about 0.0003. Unbinned, sigma
            // 1.6 gives a reach of 7 pixels; with binning 2, sigma 0.8 gives 4.
            const int reach = static_cast<int>(std::ceil(4.0 * sigma));
            // A star's light spreads over the binned pixels it covers, each the mean of its own.
            const double norm = 1.0 / (2.0 * std::numbers::pi * sigma * sigma * binArea);
            // The reach is added to the radius so that stars just outside the rim are dropped too
            // and their bright cores do not spill onto the limb.
            const double hidden = SkyRadiance::kDiscRadius * fh + reach;
            for (const Star& st :
                 starField(s.seed, static_cast<std::uint32_t>(fw * bin), static_cast<std::uint32_t>(fh * bin))) {
                const double cx = st.u * fw, cy = st.v * fh;
                const double ddx = cx - SkyRadiance::kDiscCentreU * fw, ddy = cy - SkyRadiance::kDiscCentreV * fh;
                if (ddx * ddx + ddy * ddy < hidden * hidden)
                    continue;  // behind the disc
                // The box is clipped to the window in signed arithmetic, since a star near the
                // origin gives negative bounds. A star outside the window can still add its edge;
                // when the box misses the window entirely, the lower bound exceeds the upper and
                // nothing is drawn.
                const int x0 = std::max<int>(int(s.left), int(cx) - reach);
                const int x1 = std::min<int>(int(s.left + s.width) - 1, int(cx) + reach);
                const int y0 = std::max<int>(int(s.top), int(cy) - reach);
                const int y1 = std::min<int>(int(s.top + s.height) - 1, int(cy) + reach);
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x) {
                        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                        // norm is about 0.062 both unbinned (sigma 1.6, area 1) and with binning 2
                        // (sigma 0.8, area 4), so a star's peak keeps its brightness. From binning
                        // 3 on, the 0.6 floor on sigma holds and the peak drops.
                        const double w = norm * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
                        const int c = channelAt(s.bayer, x, y);
                        flux_[std::size_t(y - s.top) * s.width + (x - s.left)] += static_cast<float>(
                            st.flux * w * channelWeight(c, mono, st.r, st.g, st.b));
                    }
            }
        }
        // Comes after the stars so that their light is dimmed as well, and is measured from the
        // centre of the frame, not of the window. A dark scene has no light to dim and does not
        // get here.
        if (s.vignetting)
            for (std::uint32_t j = 0; j < s.height; ++j) {
                const double dy = s.top + j + 0.5 - fh / 2;
                float* row = &flux_[std::size_t(j) * s.width];
                for (std::uint32_t i = 0; i < s.width; ++i) {
                    const double dx = s.left + i + 0.5 - fw / 2;
                    const double q = 1.0 + kVignetteStrength * (dx * dx + dy * dy) / halfDiag2;
                    row[i] = static_cast<float>(row[i] / (q * q));
                }
            }
    }
    // Applies to dark scenes too. Only positions are stored here; the added charge depends on
    // exposure and temperature and is worked out in prepareLevels().
    if (s.hotPixels) {
        // A sensor size of 0 means unknown and is rebuilt from the frame size and the binning.
        const std::uint32_t sensorW = s.sensorWidth ? s.sensorWidth : s.frameWidth * bin;
        const std::uint32_t sensorH = s.sensorHeight ? s.sensorHeight : s.frameHeight * bin;
        for (const PixelPoint& p :
             hotPixelsOfMode(s.seed, sensorW, sensorH, s.hotPixelCount, bin, s.frameWidth, s.frameHeight)) {
            if (p.x < std::int32_t(s.left) || p.y < std::int32_t(s.top) || p.x >= std::int32_t(s.left + s.width) ||
                p.y >= std::int32_t(s.top + s.height))
                continue;
            hot_.push_back(std::uint32_t((p.y - s.top) * s.width + (p.x - s.left)));
        }
    }
    fluxFor_ = s;
    fluxValid_ = true;
    // base_ and sigma_ were derived from the flux just replaced and must not be reused.
    levelsValid_ = false;
}

void SceneRenderer::prepareLevels(const SceneSettings& s)
{
    // Must come first: it refreshes flux_ and hot_, which the levels are built from, and withdraws
    // levelsValid_ when they change.
    prepareFlux(s);
    if (levelsValid_ && levelsFor_ == s)
        return;
    const std::size_t n = flux_.size();
    base_.resize(n);
    sigma_.resize(n);
    const double top = maxWide(s);
    const double shiftScale = 1.0 / double(1u << outputShift(s));
    const double outTop = std::floor(top * shiftScale);
    // For 12 bits at unity gain this is 4095 / 20000 = 0.205 units per electron. The disc's centre
    // collects 8000 electrons in 10 ms, which is 1638 wide or 102 in 8-bit output.
    const double adcPerElectron = s.gain * top / kFullWellElectrons;  // wide units per electron
    const double seconds = s.exposureUs / 1e6;
    // 31 degrees doubles the dark current of 25 degrees, 19 degrees halves it.
    const double tempFactor = std::exp2((s.temperatureC - 25.0) / kDarkDoublingCelsius);
    const double darkE = kDarkElectronsPerSecondAt25C * tempFactor * seconds;
    const double read2 = kReadNoiseElectrons * kReadNoiseElectrons;
    // A binned mode's pixel is the mean of bin x bin pixels: its noise falls by the binning.
    const double binNoise = 1.0 / std::max<std::uint32_t>(1, s.binning);
    const double black = s.blackLevel;
    // Handles one pixel in double precision and is used for hot pixels. It follows the same
    // formula as the bulk loop below; a change to one belongs in the other too.
    auto level = [&](double electrons, std::size_t k) {
        // The well clips before gain is applied and the converter's top clips after it, so a
        // higher gain saturates the output sooner but never lets a pixel hold more electrons.
        const double e = std::min(electrons, kFullWellElectrons);
        const double mean = std::min(top, black + e * adcPerElectron) * shiftScale;
        const double sigma = std::sqrt(read2 + e) * adcPerElectron * shiftScale * binNoise;
        base_[k] = static_cast<std::uint16_t>(std::min(outTop, std::floor(mean + 0.5)));
        sigma_[k] = static_cast<std::uint16_t>(std::min(65535.0, sigma * kSigmaScale + 0.5));
    };
    // The bulk in single precision, which vectorises; levels stay far below float's 24 bits.
    {
        const float fSeconds = static_cast<float>(seconds), fDark = static_cast<float>(darkE);
        const float fFull = static_cast<float>(kFullWellElectrons);
        const float fTop = static_cast<float>(top), fBlack = static_cast<float>(black);
        const float fAdc = static_cast<float>(adcPerElectron), fShift = static_cast<float>(shiftScale);
        const float fOutTop = static_cast<float>(outTop), fRead2 = static_cast<float>(read2);
        const float fBinNoise = static_cast<float>(binNoise);
        const float* flux = flux_.data();
        std::uint16_t* base = base_.data();
        std::uint16_t* sig = sigma_.data();
        for (std::size_t k = 0; k < n; ++k) {
            // Signal and dark current share the well, so they are clipped as a sum. The clipped
            // charge also sets the shot noise below, whose variance equals the electron count.
            const float e = std::min(flux[k] * fSeconds + fDark, fFull);
            const float mean = std::min(fTop, fBlack + e * fAdc) * fShift;
            const float sigma = std::sqrt(fRead2 + e) * fAdc * fShift * fBinNoise * kSigmaScale;
            base[k] = static_cast<std::uint16_t>(std::min(fOutTop, mean + 0.5f));
            sig[k] = static_cast<std::uint16_t>(std::min(65535.0f, sigma + 0.5f));
        }
    }
    // The fixed part is 1000 electrons even at zero exposure. At 25 degrees and 10 ms another 40
    // are added, so on a black background a hot pixel reads about 213 in 12 bits or 13 in 8 bits.
    const double hotE = kHotElectronsPerSecondAt25C * tempFactor * seconds + kHotFixedFraction * kFullWellElectrons;
    for (std::uint32_t k : hot_)
        level(flux_[k] * seconds + darkE + hotE, k);

    // Filled on first use and kept across all later changes of settings, since it depends on none
    // of them. Values are clamped to 127, just under four sigma, to fit an int8.
    if (noise_.empty()) {
        // One table for every frame; rows start at hashed offsets, so frames differ.
        noise_.resize(kNoiseTableSize + kNoisePad);
        std::mt19937_64 rng(kNoiseSeedSalt);
        std::normal_distribution<double> normal(0.0, 1.0);
        for (auto& v : noise_)
            v = static_cast<std::int8_t>(std::clamp(std::lround(normal(rng) * kNoiseScale), -127l, 127l));
    }
    levelsFor_ = s;
    levelsValid_ = true;
}

void SceneRenderer::render(const SceneSettings& s, std::uint64_t frameIndex, std::uint8_t* out)
{
    const std::uint32_t shift = outputShift(s);
    const std::int32_t outTop = static_cast<std::int32_t>(maxWide(s) >> shift);
    if (s.testPattern) {
        for (std::uint32_t j = 0; j < s.height; ++j)
            for (std::uint32_t i = 0; i < s.width; ++i) {
                // The ramp follows frame coordinates and wraps at the output range: in 8 bits,
                // frame pixel (250, 10) gives 270 % 256 = 14.
                const std::uint32_t v = ((s.left + i) + 2u * (s.top + j)) % std::uint32_t(outTop + 1);
                const std::size_t k = std::size_t(j) * s.width + i;
                if (s.wide) {
                    out[2 * k] = static_cast<std::uint8_t>(v);
                    out[2 * k + 1] = static_cast<std::uint8_t>(v >> 8);
                } else {
                    out[k] = static_cast<std::uint8_t>(v);
                }
            }
        return;
    }
    prepareLevels(s);
    // Combines the seed and the frame number, so the same frame of the same device repeats byte
    // for byte while the next frame starts its rows elsewhere in the table.
    const std::uint64_t frameKey = mix64(s.seed ^ mix64(frameIndex + 1));
    // Holds one row of 16-bit samples, because out is a byte pointer that need not be aligned for
    // them. It stays empty when no wide noisy rows are produced.
    std::vector<std::uint16_t> wideRow(s.wide && s.noise ? s.width : 0);
    for (std::uint32_t j = 0; j < s.height; ++j) {
        const std::size_t rowStart = std::size_t(j) * s.width;
        const std::uint16_t* base = &base_[rowStart];
        const std::uint16_t* sigma = &sigma_[rowStart];
        const std::int8_t* noise = &noise_[mix64(frameKey + j) % kNoiseTableSize];
        // Without noise the stored levels go out unchanged, so every pixel equals what expected()
        // returns for it.
        if (!s.noise) {
            if (s.wide)
                std::memcpy(out + 2 * rowStart, base, 2 * std::size_t(s.width));
            else
                for (std::uint32_t i = 0; i < s.width; ++i)
                    out[rowStart + i] = static_cast<std::uint8_t>(base[i]);
            continue;
        }
        // Row by row in chunks no wider than the noise padding, so the inner loop has no wrap
        // and vectorises.
        for (std::uint32_t i0 = 0; i0 < s.width; i0 += kNoisePad) {
            const std::uint32_t end = std::min<std::uint32_t>(s.width, i0 + kNoisePad);
            if (s.wide) {
                std::uint16_t* o = wideRow.data();
                for (std::uint32_t i = i0; i < end; ++i) {
                    // Adding half of 512 before the shift rounds to nearest. Base 102, amplitude
                    // 18 and noise -64 (two sigma down) give (-1152 + 256) >> 9 = -2, so the pixel
                    // becomes 100. The product is at most 65535 x 127, well inside 32 bits.
                    std::int32_t v = base[i] + ((std::int32_t(sigma[i]) * noise[i - i0] + (1 << (kNoiseShift - 1))) >>
                                                kNoiseShift);
                    // Clamping at 0 cuts off the lower half of the noise on dark pixels when the
                    // black level is 0, which raises their mean a little.
                    v = v < 0 ? 0 : v > outTop ? outTop : v;
                    o[i] = static_cast<std::uint16_t>(v);
                }
            } else {
                std::uint8_t* o = out + rowStart;
                for (std::uint32_t i = i0; i < end; ++i) {
                    std::int32_t v = base[i] + ((std::int32_t(sigma[i]) * noise[i - i0] + (1 << (kNoiseShift - 1))) >>
                                                kNoiseShift);
                    v = v < 0 ? 0 : v > outTop ? outTop : v;
                    o[i] = static_cast<std::uint8_t>(v);
                }
            }
        }
        if (s.wide)
            std::memcpy(out + 2 * rowStart, wideRow.data(), 2 * std::size_t(s.width));
    }
}

// x and y count from the window's corner, not the frame's, and are not checked: they must be below
// s.width and s.height. Hot pixels are included in the value.
std::uint16_t SceneRenderer::expected(const SceneSettings& s, std::uint32_t x, std::uint32_t y)
{
    prepareLevels(s);
    return base_[std::size_t(y) * s.width + x];
}

}  // namespace halvec::sim
