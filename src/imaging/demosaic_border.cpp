#include "imaging/demosaic_border.h"

#include <cstdint>

namespace halvec {

namespace {

// Exact floor(sum / count) for count 1..8 and sum < 2^29 (eight 16-bit samples): the reciprocal
// is rounded up, and its excess times sum stays below 1 / count.
constexpr std::uint64_t kReciprocal[9] = {0,           0x100000000, 0x80000000, 0x55555556, 0x40000000,
                                          0x33333334, 0x2AAAAAAB,  0x24924925, 0x20000000};

inline std::uint32_t meanOf(std::uint32_t sum, std::uint32_t count)
{
    return static_cast<std::uint32_t>((sum * kReciprocal[count]) >> 32);
}

// Border pixels [x0, x1) of row y. Columns outside the image and rows outside it are skipped as
// neighbours; the channel of each cell parity is looked up once.
template <typename T, typename Sink>
void borderPixels(const DemosaicJob& j, int y, int x0, int x1, unsigned cap, Sink sink)
{
    const std::uint8_t* cfa = j.cfa + (j.order & 3) * 4;
    int channel[2][3];  // [x parity][dy + 1]
    for (int px = 0; px < 2; ++px)
        for (int dy = -1; dy <= 1; ++dy)
            channel[px][dy + 1] = cfa[px * 2 + ((y + dy) & 1)];
    const T* rows[3];
    for (int dy = -1; dy <= 1; ++dy) {
        const int ny = y + dy;
        rows[dy + 1] = ny >= 0 && ny < j.height ? demosaicRawRow<T>(j, ny) : nullptr;
    }
    for (int x = x0; x < x1; ++x) {
        const int own = channel[x & 1][1];
        std::uint32_t sum[3] = {0, 0, 0};
        std::uint32_t count[3] = {0, 0, 0};
        for (int dy = 0; dy < 3; ++dy) {
            const T* row = rows[dy];
            if (!row)
                continue;
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx;
                if ((dx == 0 && dy == 1) || nx < 0 || nx >= j.width)
                    continue;
                const int ch = channel[nx & 1][dy];
                if (ch == own || ch > 2)
                    continue;
                sum[ch] += row[nx];
                ++count[ch];
            }
        }
        for (int ch = 0; ch < 3; ++ch) {
            if (ch == own) {
                sink(x, ch, rows[1][x]);
                continue;
            }
            // The mean of non-negative integers truncated: the same value as the double-precision
            // quotient truncated.
            const std::uint32_t q = count[ch] ? meanOf(sum[ch], count[ch]) : 0;
            sink(x, ch, static_cast<T>(q > cap ? cap : q));
        }
    }
}

template <typename T>
void border(const DemosaicJob& j, int y0, int y1, unsigned cap)
{
    auto sink = [&j](int y) {
        return [&j, y](int x, int ch, T v) { demosaicOutPixel<T>(j, x, y)[ch] = v; };
    };
    if (!demosaicWritable(j))
        return;
    if (y1 < 0 || y1 > j.height)
        y1 = j.height;
    for (int y = y0 < 0 ? 0 : y0; y < y1; ++y) {
        if (y < 2 || y >= j.height - 2) {
            borderPixels<T>(j, y, 0, j.width, cap, sink(y));
        } else {
            borderPixels<T>(j, y, 0, 2, cap, sink(y));
            borderPixels<T>(j, y, j.width - 2, j.width, cap, sink(y));
        }
    }
}

template <typename T>
void borderInto(const DemosaicJob& j, int y, int x0, int x1, T* const planes[3], unsigned cap)
{
    borderPixels<T>(j, y, x0, x1, cap, [planes](int x, int ch, T v) { planes[ch][x] = v; });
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

void DemosaicBorder8(const DemosaicJob& job, int y0, int y1)
{
    border<std::uint8_t>(job, y0, y1, cap8(job));
}

void DemosaicBorder16(const DemosaicJob& job, int y0, int y1)
{
    border<std::uint16_t>(job, y0, y1, cap16(job));
}

}  // namespace halvec
