/*
 * Samples stay in 16-bit words at every depth: the builders fill a Mosaic, demosaicImage narrows
 * it to bytes or passes it as it is, and the result comes back as an Image read through at(). The
 * order code a mosaic was built with travels inside it to the demosaic call, so both sides agree
 * on the colour of each site. psnr then measures the Image against the same Rgb scene that
 * mosaicOf sampled.
 */
#pragma once
// Test scenes: true-colour images rendered from formulas, their Bayer mosaics, and a runner that
// demosaics a mosaic into a fresh output buffer in the pipeline's layout.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/bayer_order.h"
#include "imaging/demosaic.h"
#include "imaging/demosaic_job.h"

namespace halvec::test {

struct Rgb {
    std::vector<double> r, g, b;  // 0..1
    int w = 0, h = 0;
};

// A mosaic holding the samples of any type in 16-bit words (8-bit runs use the low byte).
struct Mosaic {
    std::vector<std::uint16_t> s;
    int w = 0, h = 0;
    std::uint8_t order = 1;
    // Narrowing keeps the low 8 bits, so a sample of 256 would turn into 0; build mosaics for
    // 8-bit runs with values up to 255.
    std::vector<std::uint8_t> bytes() const { return std::vector<std::uint8_t>(s.begin(), s.end()); }
};

inline Mosaic mosaicOf(const Rgb& img, std::uint8_t order, int maxv)
{
    Mosaic m{std::vector<std::uint16_t>(static_cast<std::size_t>(img.w) * img.h), img.w, img.h, order};
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * img.w + x;
            const int c = bayerColorAt(order, x, y);
            const double v = c == kRed ? img.r[i] : c == kGreen ? img.g[i] : img.b[i];
            // The clamp comes before scaling so a formula that overshoots 0..1 saturates instead
            // of wrapping in 16 bits. Halves round away from zero: 0.5 at maxv 255 is 127.5 and is
            // stored as 128.
            m.s[i] = static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0, 1.0) * maxv));
        }
    return m;
}

inline Mosaic randomMosaic(int w, int h, std::uint8_t order, int maxv, unsigned seed)
{
    // A seed repeats its samples within one standard library, but the distribution's mapping may
    // differ between libraries, so don't hard-code expected values.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(0, maxv);
    Mosaic m{std::vector<std::uint16_t>(static_cast<std::size_t>(w) * h), w, h, order};
    for (auto& v : m.s)
        v = static_cast<std::uint16_t>(d(rng));
    return m;
}

inline Mosaic flatMosaic(int w, int h, std::uint8_t order, std::uint16_t v)
{
    return Mosaic{std::vector<std::uint16_t>(static_cast<std::size_t>(w) * h, v), w, h, order};
}

// A field of one pure colour: sites of that colour hold v, all others 0.
inline Mosaic pureMosaic(int w, int h, std::uint8_t order, int color, std::uint16_t v)
{
    Mosaic m = flatMosaic(w, h, order, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (bayerColorAt(order, x, y) == color)
                m.s[static_cast<std::size_t>(y) * w + x] = v;
    return m;
}

// Output image with its layout; unwritten bytes keep the fill value.
struct Image {
    std::vector<std::uint8_t> bytes;
    int w = 0, h = 0, channels = 3, sampleBytes = 1;
    bool topDown = true;
    // Bytes per row, rounded up to a multiple of 4: 5 pixels of 3 one-byte channels are 120 bits,
    // (120 + 31) / 32 = 4 words, so 16 bytes for 15 used.
    std::size_t stride() const { return ((static_cast<std::size_t>(channels) * w * sampleBytes * 8 + 31) / 32) * 4; }
    // Sample c of image pixel (x, y).
    int at(int x, int y, int c) const
    {
        const std::size_t row = static_cast<std::size_t>(topDown ? y : h - 1 - y);
        const std::uint8_t* p = bytes.data() + row * stride() +
                                (static_cast<std::size_t>(x) * channels + c) * sampleBytes;
        if (sampleBytes == 1)
            return *p;
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
};

struct RunOptions {
    bool wide = false;
    std::uint8_t bitdepth = 8;
    bool bgr = true;
    bool topDown = true;
    std::uint8_t channels = 3;
    bool useSimd = true;
    // These three pointers are borrowed and handed on unchanged, null included; what they point to
    // must outlive the run.
    StripeRunner* runner = nullptr;
    AhdWork* ahd = nullptr;
    DemosaicBands* bands = nullptr;
    std::uint8_t fill = 0xA5;
};

inline Image demosaicImage(const Mosaic& m, std::uint8_t method, const RunOptions& o)
{
    Image img;
    img.w = m.w;
    img.h = m.h;
    img.channels = o.channels;
    img.sampleBytes = o.wide ? 2 : 1;
    img.topDown = o.topDown;
    // The 64 bytes after the last row hold the fill too, so a test can detect writes past the
    // image. They also keep the size even, which the 16-bit copy below relies on.
    img.bytes.assign(img.stride() * static_cast<std::size_t>(m.h) + 64, o.fill);
    std::uint8_t cfa[16];
    fillCfaChannel(o.bgr, cfa);
    DemosaicSetup setup;
    setup.colorBGR = o.bgr;
    setup.topDown = o.topDown;
    setup.outChannels = o.channels;
    setup.bitdepth = o.bitdepth;
    setup.useSimd = o.useSimd;
    setup.runner = o.runner;
    setup.ahd = o.ahd;
    setup.bands = o.bands;
    if (o.wide) {
        std::vector<std::uint16_t> out(img.bytes.size() / 2);
        // Carries the fill into the 16-bit buffer; without it, samples the demosaic leaves
        // unwritten would come back as 0.
        std::memcpy(out.data(), img.bytes.data(), out.size() * 2);
        Demosaic16(setup, m.order, cfa, method, m.w, m.h, m.s.data(), out.data());
        std::memcpy(img.bytes.data(), out.data(), out.size() * 2);
    } else {
        const std::vector<std::uint8_t> raw = m.bytes();
        Demosaic8(setup, m.order, cfa, method, m.w, m.h, raw.data(), img.bytes.data());
    }
    return img;
}

// Colour PSNR (dB) of an 8-bit image against the scene, over pixels at least margin from the edges.
inline double psnr(const Image& img, const Rgb& scene, int maxv, bool bgr, int margin = 4)
{
    double se = 0;
    long n = 0;
    const int rc = bgr ? 2 : 0, bc = bgr ? 0 : 2;
    for (int y = margin; y < img.h - margin; ++y)
        for (int x = margin; x < img.w - margin; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * img.w + x;
            const double want[3] = {scene.r[i] * maxv, scene.g[i] * maxv, scene.b[i] * maxv};
            const int got[3] = {img.at(x, y, rc), img.at(x, y, 1), img.at(x, y, bc)};
            for (int c = 0; c < 3; ++c) {
                const double d = got[c] - want[c];
                se += d * d;
                ++n;
            }
        }
    // An error of 1 in every sample at maxv 255 gives 10 log10(65025), about 48.1 dB; an exact
    // match divides by zero and gives infinity. Both sides must exceed twice the margin, or no
    // pixel is counted and the result is NaN.
    return 10.0 * std::log10(static_cast<double>(maxv) * maxv / (se / n));
}

}  // namespace halvec::test
