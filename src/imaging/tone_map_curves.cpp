/*
 * Builds five tone curves as lookup tables and hands out pointers into them. A short list of knots
 * goes through a monotone cubic interpolation, which writes one rounded entry for each possible
 * sample value. The tables sit in one static object that is filled on first use and not changed
 * afterwards, so several threads can read through the returned pointers without a lock.
 */
#include "imaging/tone_map_curves.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <vector>

namespace halvec {

namespace {

struct Knot {
    double x;
    double y;
};

// Monotone cubic (Fritsch-Carlson) through the knots, sampled at 0..size-1 and rounded: passes
// every knot exactly and never falls between knots that rise.
template <typename T>
std::vector<T> sampleCurve(const std::vector<Knot>& k, std::size_t size, double top)
{
    // Needs at least two knots with strictly rising x; a repeated x would divide by zero below.
    const std::size_t n = k.size();
    std::vector<double> delta(n - 1), slope(n);
    for (std::size_t i = 0; i + 1 < n; ++i)
        delta[i] = (k[i + 1].y - k[i].y) / (k[i + 1].x - k[i].x);
    slope[0] = delta[0];
    slope[n - 1] = delta[n - 2];
    // An inner slope is the mean of the two neighbouring secants, or 0 where they change sign or
    // one is flat, so that the curve does not overshoot the knot.
    for (std::size_t i = 1; i + 1 < n; ++i)
        slope[i] = delta[i - 1] * delta[i] <= 0 ? 0.0 : (delta[i - 1] + delta[i]) / 2;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (delta[i] == 0) {
            slope[i] = slope[i + 1] = 0;
            continue;
        }
        const double a = slope[i] / delta[i];
        const double b = slope[i + 1] / delta[i];
        const double s = a * a + b * b;
        // Slopes too steep for their segment are pulled back to a circle of radius 3, which keeps
        // the cubic monotone: a = b = 3 gives s = 18, t = 0.707 and slopes of 2.12 times delta.
        if (s > 9) {
            const double t = 3 / std::sqrt(s);
            slope[i] = t * a * delta[i];
            slope[i + 1] = t * b * delta[i];
        }
    }
    std::vector<T> out(size);
    std::size_t seg = 0;
    for (std::size_t v = 0; v < size; ++v) {
        const double x = static_cast<double>(v);
        // An x equal to a knot stays in the segment on its left, where t = 1 yields the knot's y.
        while (seg + 2 < n && x > k[seg + 1].x)
            ++seg;
        const double h = k[seg + 1].x - k[seg].x;
        const double t = std::clamp((x - k[seg].x) / h, 0.0, 1.0);
        const double t2 = t * t;
        const double t3 = t2 * t;
        const double y = (2 * t3 - 3 * t2 + 1) * k[seg].y + (t3 - 2 * t2 + t) * h * slope[seg] +
                         (-2 * t3 + 3 * t2) * k[seg + 1].y + (t3 - t2) * h * slope[seg + 1];
        out[v] = static_cast<T>(std::clamp(std::floor(y + 0.5), 0.0, top));
    }
    return out;
}

// The curve's defining points at 8 bits.
constexpr Knot kKnots8[] = {{0, 0}, {8, 10}, {16, 27}, {32, 60}, {64, 115}, {128, 194}, {192, 239}, {255, 255}};
// Quarter, half and three-quarter points of the wide curves, as fractions of full scale.
constexpr double kWideQuarter = 29483.0 / 65535.0;
constexpr double kWideHalf = 49730.0 / 65535.0;
constexpr double kWideThreeQuarter = 61207.0 / 65535.0;

std::vector<std::uint16_t> wideCurve(int depth)
{
    // x scales with the entry count and y with the largest value: at depth 10 the knot {8, 10}
    // becomes {32, 40}.
    const double entries = static_cast<double>(1u << depth);
    const double top = entries - 1;
    std::vector<Knot> k = {{0, 0}};
    // The shadows rise as at 8 bits.
    for (int i = 1; i <= 3; ++i)
        k.push_back({kKnots8[i].x / 256.0 * entries, std::floor(kKnots8[i].y / 255.0 * top + 0.5)});
    // The fractions used for the other depths would round to 460, 776 and 955 here, so these knots
    // are given directly.
    if (depth == 10) {
        k.push_back({256, 460});
        k.push_back({512, 777});
        k.push_back({768, 956});
    } else {
        k.push_back({entries / 4, std::floor(kWideQuarter * top + 0.5)});
        k.push_back({entries / 2, std::floor(kWideHalf * top + 0.5)});
        k.push_back({entries * 3 / 4, std::floor(kWideThreeQuarter * top + 0.5)});
    }
    k.push_back({top, top});
    return sampleCurve<std::uint16_t>(k, static_cast<std::size_t>(entries), top);
}

struct Curves {
    std::vector<std::uint8_t> c8 = sampleCurve<std::uint8_t>(std::vector<Knot>(std::begin(kKnots8), std::end(kKnots8)),
                                                             256, 255);
    std::vector<std::uint16_t> c10 = wideCurve(10);
    std::vector<std::uint16_t> c12 = wideCurve(12);
    std::vector<std::uint16_t> c14 = wideCurve(14);
    std::vector<std::uint16_t> c16 = wideCurve(16);
};

const Curves& curves()
{
    static const Curves c;
    return c;
}

// Built while the module loads, before any frame thread exists.
[[maybe_unused]] const Curves& kBuiltAtLoad = curves();

}  // namespace

const std::uint8_t* BuiltinToneCurve8() { return curves().c8.data(); }

const std::uint16_t* BuiltinToneCurve16(int depth)
{
    const Curves& c = curves();
    switch (depth) {
    case 10:
        return c.c10.data();
    case 12:
        return c.c12.data();
    case 14:
        return c.c14.data();
    default:
        return c.c16.data();
    }
}

}  // namespace halvec
