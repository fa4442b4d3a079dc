#pragma once
// The light that reaches a simulated sensor and what its pixels make of it. Pure rendering: it
// holds no device state, and the same settings, seed and frame index always give the same bytes.
//
// Work is split by how often its inputs change: the photon flux of the window (scene, geometry)
// is computed once per window; the expected value and noise amplitude of every pixel once per
// exposure, gain, black level or temperature step; each frame then only adds table noise, so a
// frame costs about one multiply-add per pixel.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/board_profile.h"

namespace halvec::sim {

enum class SceneKind : std::uint8_t {
    Sky,   // background, star field and the colour test strip
    Flat,  // uniform grey illumination (equal in every channel)
    Dark   // no light: bias, dark current and hot pixels only
};

struct PixelPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PixelPoint& o) const { return x == o.x && y == o.y; }
    bool operator<(const PixelPoint& o) const { return y != o.y ? y < o.y : x < o.x; }
};

// Linear RGB fluxes of one patch of the colour test strip, in electrons per second per pixel.
struct ColorPatch {
    double left, top, right, bottom;  // fractions of the frame
    double r, g, b;
};

struct SceneSettings {
    std::uint64_t seed = 1;
    SceneKind kind = SceneKind::Sky;
    // The full sensor (hot pixels are placed on it), the mode's frame and the window read out
    // of that frame.
    std::uint32_t sensorWidth = 0;
    std::uint32_t sensorHeight = 0;
    std::uint32_t frameWidth = 0;
    std::uint32_t frameHeight = 0;
    std::uint32_t binning = 1;
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    BayerLayout bayer = BayerLayout::RGGB;
    // Wide samples are two bytes, little-endian, right-aligned (0 .. 2^sensorBits - 1); 8-bit
    // samples are their top eight bits.
    std::uint32_t sensorBits = 12;
    bool wide = false;
    double exposureUs = 10000.0;
    double gain = 1.0;             // analog gain factor (1 = 100 %)
    std::uint32_t blackLevel = 0;  // added offset, in units of a wide sample
    double temperatureC = 25.0;
    double flatFlux = 20000.0;  // electrons per second per pixel of the flat scene
    bool noise = true;
    bool vignetting = true;
    bool hotPixels = true;
    std::uint32_t hotPixelCount = 64;
    bool testPattern = false;  // a ramp instead of the scene, never noisy

    bool operator==(const SceneSettings&) const = default;
};

// The radiance model of the sky scene. The light is calibrated like a real target seen through
// a small telescope: every bright source is stated as the share of a pixel's full well it fills
// in the reference exposure of 10 ms at unity gain (the short video exposure cameras open with),
// so a picture taken at a camera's defaults shows the target well above black and auto
// exposure settles near the reference instead of at its longest exposure.
//   - the disc (a lunar disc at the frame's centre, its radius 0.15 of the frame's height) fills
//     40 % of the well at its centre and darkens towards its limb, I = I0 (1 - u (1 - mu)) with
//     mu = sqrt(1 - (r/R)^2) and u = 0.5; it hides the stars behind it;
//   - the colour strip's strong channels fill 45 %, its weak ones 4.5 % (ten times fainter),
//     its grey patch 15 %;
//   - the dark sky is 150 e-/s, 1.5 e- in the reference exposure: black but for noise, and still
//     dark at the longest auto exposure; the stars (2e3 to 2e6 e-/s each, spread over a
//     Gaussian of 1.6 pixels) stand out of it only in longer exposures;
//   - everything is in electrons per second per full-resolution pixel; binned modes average
//     their pixels, as these sensors' binned readout does, so every mode shows the same
//     brightness with less noise.
// Sensor effects come on top of the light: read and shot noise, dark current doubling every
// 6 degrees, fixed hot pixels, vignetting and the black level.
struct SkyRadiance {
    static constexpr double kReferenceSeconds = 0.01;
    static constexpr double kDiscCentreU = 0.5;  // fractions of the frame's width and height
    static constexpr double kDiscCentreV = 0.5;
    static constexpr double kDiscRadius = 0.15;  // fraction of the frame's height
    static constexpr double kDiscWell = 0.40;    // share of the full well in the reference exposure
    static constexpr double kDiscLimbDarkening = 0.5;
    static constexpr double kDiscTint[3] = {1.0, 0.96, 0.88};  // a slightly warm grey
    static constexpr double kStripStrongWell = 0.45;
    static constexpr double kStripWeakWell = 0.045;
    static constexpr double kStripGreyWell = 0.15;
};

class SceneRenderer {
public:
    // Sensor facts shared by every board (a typical small-pixel CMOS sensor).
    static constexpr double kFullWellElectrons = 20000.0;
    static constexpr double kReadNoiseElectrons = 2.5;
    static constexpr double kDarkElectronsPerSecondAt25C = 0.05;
    static constexpr double kDarkDoublingCelsius = 6.0;  // dark current doubles every 6 degrees
    static constexpr double kHotElectronsPerSecondAt25C = 4000.0;
    static constexpr double kHotFixedFraction = 0.05;  // hot pixels also sit 5 % of full scale high
    static constexpr double kSkyElectronsPerSecond = 150.0;
    // Electrons per second that fill a share of the full well in the reference exposure.
    static constexpr double wellFlux(double share)
    {
        return share * kFullWellElectrons / SkyRadiance::kReferenceSeconds;
    }
    // Whether a point (in pixels of a frame of that size) lies on the disc.
    static bool onDisc(double x, double y, double frameWidth, double frameHeight);

    // Bytes of one rendered frame.
    static std::size_t frameBytes(const SceneSettings& s);

    // The per-device hot pixels of a sensor, in full-resolution coordinates, at least a few
    // pixels inside every border; deterministic for the seed. The same points, divided by the
    // binning of a mode, are the hot pixels of that mode.
    static std::vector<PixelPoint> hotPixels(std::uint64_t seed, std::uint32_t fullWidth, std::uint32_t fullHeight,
                                             std::uint32_t count);
    // hotPixels() as a mode of the given binning and size sees them: divided by the binning,
    // at least two pixels inside the mode's borders, sorted by row, duplicates removed.
    static std::vector<PixelPoint> hotPixelsOfMode(std::uint64_t seed, std::uint32_t sensorWidth,
                                                   std::uint32_t sensorHeight, std::uint32_t count,
                                                   std::uint32_t binning, std::uint32_t modeWidth,
                                                   std::uint32_t modeHeight);

    // The colour test strip: patches with known linear colours.
    static const std::vector<ColorPatch>& colorPatches();

    // Channel of a mosaic position (0 red, 1 green, 2 blue; 1 for monochrome).
    static int channelAt(BayerLayout bayer, std::uint32_t x, std::uint32_t y);

    // Renders frame number frameIndex into out (frameBytes(s) bytes).
    void render(const SceneSettings& s, std::uint64_t frameIndex, std::uint8_t* out);

    // The noise-free expected value of a window pixel under the settings, in output units.
    std::uint16_t expected(const SceneSettings& s, std::uint32_t x, std::uint32_t y);

private:
    void prepareFlux(const SceneSettings& s);
    void prepareLevels(const SceneSettings& s);
    static bool sameGeometry(const SceneSettings& a, const SceneSettings& b);

    bool fluxValid_ = false;
    bool levelsValid_ = false;
    SceneSettings fluxFor_;
    SceneSettings levelsFor_;
    std::vector<float> flux_;           // electrons per second per pixel, vignetting included
    std::vector<std::uint32_t> hot_;    // window indices of hot pixels
    std::vector<std::uint16_t> base_;   // expected value, output units
    std::vector<std::uint16_t> sigma_;  // noise amplitude, output units x kSigmaScale
    std::vector<std::int8_t> noise_;    // standard normal values x kNoiseScale
};

}  // namespace halvec::sim
