#include "imaging/demosaic_border.h"

#include <cstdint>

namespace halvec {

namespace {

template <typename T>
void borderPixel(const DemosaicJob& j, int x, int y, unsigned cap)
{
    const std::uint8_t* cfa = j.cfa + (j.order & 3) * 4;
    auto channelAt = [cfa](int px, int py) { return cfa[(px & 1) * 2 + (py & 1)]; };
    const int own = channelAt(x, y);
    std::uint64_t sum[3] = {0, 0, 0};
    std::uint32_t count[3] = {0, 0, 0};
    for (int dy = -1; dy <= 1; ++dy) {
        const int ny = y + dy;
        if (ny < 0 || ny >= j.height)
            continue;
        const T* row = demosaicRawRow<T>(j, ny);
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx;
            if ((dx == 0 && dy == 0) || nx < 0 || nx >= j.width)
                continue;
            const int ch = channelAt(nx, ny);
            if (ch == own || ch > 2)
                continue;
            sum[ch] += row[nx];
            ++count[ch];
        }
    }
    T* px = demosaicOutPixel<T>(j, x, y);
    for (int ch = 0; ch < 3; ++ch) {
        if (ch == own) {
            px[ch] = demosaicRawRow<T>(j, y)[x];
            continue;
        }
        // The mean of non-negative integers truncated: integer division is the same value as the
        // double-precision quotient truncated, and needs no conversion.
        const std::uint64_t q = count[ch] ? sum[ch] / count[ch] : 0;
        px[ch] = static_cast<T>(q > cap ? cap : q);
    }
}

template <typename T>
void border(const DemosaicJob& j, int y0, int y1, unsigned cap)
{
    if (!demosaicWritable(j))
        return;
    if (y1 < 0 || y1 > j.height)
        y1 = j.height;
    for (int y = y0 < 0 ? 0 : y0; y < y1; ++y) {
        if (y < 2 || y >= j.height - 2) {
            for (int x = 0; x < j.width; ++x)
                borderPixel<T>(j, x, y, cap);
        } else {
            borderPixel<T>(j, 0, y, cap);
            borderPixel<T>(j, 1, y, cap);
            borderPixel<T>(j, j.width - 2, y, cap);
            borderPixel<T>(j, j.width - 1, y, cap);
        }
    }
}

}  // namespace

void DemosaicBorder8(const DemosaicJob& job, int y0, int y1)
{
    border<std::uint8_t>(job, y0, y1, job.bitdepth >= 8 ? 255u : 255u >> (8 - job.bitdepth));
}

void DemosaicBorder16(const DemosaicJob& job, int y0, int y1)
{
    border<std::uint16_t>(job, y0, y1, job.bitdepth >= 16 ? 0xFFFFu : 0xFFFFu >> (16 - job.bitdepth));
}

}  // namespace halvec
