#include "imaging/demosaic_border.h"

#include <cstdint>

namespace halvec {

namespace {

// Exact floor(sum / count) for count 1..8 and sum < 2^29 (eight 16-bit samples): the reciprocal
// is rounded up, and its excess times sum stays below 1 / count.
constexpr std::uint64_t kReciprocal[9] = {0,          0x100000000, 0x80000000, 0x55555556, 0x40000000,
                                          0x33333334, 0x2AAAAAAB,  0x24924925, 0x20000000};

// Which neighbours of a pixel feed which channel, and how many, for one kind of position: the
// column and row parities and which neighbouring rows and columns lie inside the image. Every
// pixel of a kind computes the same way, so its plan is made once, not per pixel.
struct BorderPlan {
    int own = 0;
    int n[3] = {0, 0, 0};
    int dy[3][8];
    int dx[3][8];
    std::uint64_t recip[3];
};

BorderPlan makePlan(const std::uint8_t* cfa, int xpar, int ypar, bool left, bool right, bool up, bool down)
{
    BorderPlan p;
    p.own = cfa[xpar * 2 + ypar];
    for (int dy = -1; dy <= 1; ++dy) {
        if ((dy < 0 && !up) || (dy > 0 && !down))
            continue;
        for (int dx = -1; dx <= 1; ++dx) {
            if ((dx == 0 && dy == 0) || (dx < 0 && !left) || (dx > 0 && !right))
                continue;
            const int ch = cfa[((xpar + dx) & 1) * 2 + ((ypar + dy) & 1)];
            if (ch == p.own || ch > 2)
                continue;
            p.dy[ch][p.n[ch]] = dy + 1;
            p.dx[ch][p.n[ch]] = dx;
            ++p.n[ch];
        }
    }
    for (int ch = 0; ch < 3; ++ch)
        p.recip[ch] = kReciprocal[p.n[ch]];
    return p;
}

// The plans of one row's pixels: [column kind: 0 first, 1 inner even, 2 inner odd, 3 last]. Rows
// with the same parity and the same neighbouring rows share them.
class RowPlans {
public:
    RowPlans(const DemosaicJob& j, int y) : w_(j.width)
    {
        const std::uint8_t* cfa = j.cfa + (j.order & 3) * 4;
        const bool up = y > 0, down = y < j.height - 1;
        plan_[0] = makePlan(cfa, 0, y & 1, false, j.width > 1, up, down);
        plan_[1] = makePlan(cfa, 0, y & 1, true, true, up, down);
        plan_[2] = makePlan(cfa, 1, y & 1, true, true, up, down);
        plan_[3] = makePlan(cfa, (j.width - 1) & 1, y & 1, j.width > 1, false, up, down);
    }
    const BorderPlan& at(int x) const { return plan_[x == 0 ? 0 : (x == w_ - 1 ? 3 : 1 + (x & 1))]; }

private:
    int w_;
    BorderPlan plan_[4];
};

// Border pixels [x0, x1) of row y by their plans.
template <typename T, typename Sink>
void borderPixels(const DemosaicJob& j, const RowPlans& plans, int y, int x0, int x1, unsigned cap, Sink sink)
{
    const T* rows[3];
    for (int dy = -1; dy <= 1; ++dy) {
        const int ny = y + dy;
        rows[dy + 1] = ny >= 0 && ny < j.height ? demosaicRawRow<T>(j, ny) : nullptr;
    }
    for (int x = x0; x < x1; ++x) {
        const BorderPlan& pl = plans.at(x);
        for (int ch = 0; ch < 3; ++ch) {
            if (ch == pl.own) {
                sink(x, ch, rows[1][x]);
                continue;
            }
            std::uint32_t sum = 0;
            for (int k = 0; k < pl.n[ch]; ++k)
                sum += rows[pl.dy[ch][k]][x + pl.dx[ch][k]];
            // The mean of non-negative integers truncated: the same value as the double-precision
            // quotient truncated; a channel without neighbours gives 0.
            const std::uint32_t q = static_cast<std::uint32_t>((sum * pl.recip[ch]) >> 32);
            sink(x, ch, static_cast<T>(q > cap ? cap : q));
        }
    }
}

template <typename T>
void border(const DemosaicJob& j, int y0, int y1, unsigned cap)
{
    if (!demosaicWritable(j))
        return;
    if (y1 < 0 || y1 > j.height)
        y1 = j.height;
    const std::size_t n = j.outChannels;
    auto sink = [&j, n](int y) {
        T* row = demosaicOutPixel<T>(j, 0, y);
        return [row, n](int x, int ch, T v) { row[static_cast<std::size_t>(x) * n + ch] = v; };
    };
    // Rows 2 .. height - 3 all have both neighbouring rows: two plan sets, by row parity.
    const RowPlans inner[2] = {RowPlans(j, 2), RowPlans(j, 3)};
    for (int y = y0 < 0 ? 0 : y0; y < y1; ++y) {
        if (y < 2 || y >= j.height - 2) {
            borderPixels<T>(j, RowPlans(j, y), y, 0, j.width, cap, sink(y));
        } else {
            borderPixels<T>(j, inner[y & 1], y, 0, 2, cap, sink(y));
            borderPixels<T>(j, inner[y & 1], y, j.width - 2, j.width, cap, sink(y));
        }
    }
}

template <typename T>
void borderInto(const DemosaicJob& j, int y, int x0, int x1, T* const planes[3], unsigned cap)
{
    borderPixels<T>(j, RowPlans(j, y), y, x0, x1, cap, [planes](int x, int ch, T v) { planes[ch][x] = v; });
}

unsigned cap8(const DemosaicJob& j) { return j.bitdepth >= 8 ? 255u : 255u >> (8 - j.bitdepth); }
unsigned cap16(const DemosaicJob& j) { return j.bitdepth >= 16 ? 0xFFFFu : 0xFFFFu >> (16 - j.bitdepth); }

}  // namespace

void demosaicBorderInto(const DemosaicJob& job, int y, int x0, int x1, std::uint8_t* const planes[3])
{
    borderInto<std::uint8_t>(job, y, x0, x1, planes, cap8(job));
}

void demosaicBorderInto(const DemosaicJob& job, int y, int x0, int x1, std::uint16_t* const planes[3])
{
    borderInto<std::uint16_t>(job, y, x0, x1, planes, cap16(job));
}

void DemosaicBorder8(const DemosaicJob& job, int y0, int y1) { border<std::uint8_t>(job, y0, y1, cap8(job)); }

void DemosaicBorder16(const DemosaicJob& job, int y0, int y1) { border<std::uint16_t>(job, y0, y1, cap16(job)); }

}  // namespace halvec
