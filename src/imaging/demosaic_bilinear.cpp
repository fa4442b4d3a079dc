#include "imaging/demosaic_bilinear.h"

#include "imaging/demosaic_border.h"
#include "imaging/demosaic_rows.h"
#include "imaging/stripe_runner.h"

namespace halvec {

namespace {

using rows::channelOf;

// The rule, pixel by pixel.
template <typename T, bool RedIn2>
void scalarRows(const DemosaicJob& j, int y0, int y1)
{
    const int w = j.width;
    for (int y = y0; y < y1; ++y) {
        const T* up = demosaicRawRow<T>(j, y - 1);
        const T* mid = demosaicRawRow<T>(j, y);
        const T* dn = demosaicRawRow<T>(j, y + 1);
        for (int x = 2; x <= w - 3; ++x) {
            T* px = demosaicOutPixel<T>(j, x, y);
            const int colour = bayerColourAt(j.order, x, y);
            if (colour == kGreen) {
                px[1] = static_cast<T>((mid[x] + up[x - 1]) >> 1);
                px[channelOf<RedIn2>(bayerColourAt(j.order, x + 1, y))] =
                    static_cast<T>((mid[x - 1] + mid[x + 1]) >> 1);
                px[channelOf<RedIn2>(bayerColourAt(j.order, x, y + 1))] =
                    static_cast<T>((up[x] + dn[x]) >> 1);
            } else {
                px[channelOf<RedIn2>(colour)] = mid[x];
                px[1] = static_cast<T>((mid[x - 1] + mid[x + 1] + up[x] + dn[x]) >> 2);
                px[channelOf<RedIn2>(kRed + kBlue - colour)] =
                    static_cast<T>((up[x - 1] + up[x + 1] + dn[x - 1] + dn[x + 1]) >> 2);
            }
        }
    }
}

// One parity of one row: own/a/b are the site's colour (or green at green sites), then the
// colours (green or horizontal chroma) and (opposite or vertical chroma).
template <typename T, int PX>
HALVEC_INLINE void vectorSites(const T* const p[3][2], bool greenSite, int jLast, T* own, T* a, T* b)
{
    // s(dx, dy) of the site in cell j: half row (PX + dx) & 1 of row dy, shifted by floor((PX + dx) / 2).
#define HV_S(dx, dy) rows::load<T>(p[(dy) + 1][(PX + (dx)) & 1] + j + ((PX + (dx) + 2) >> 1) - 1)
    for (int j = 1; j <= jLast; j += rows::kLanes) {
        const rows::VInt s = HV_S(0, 0);
        if (greenSite) {
            rows::store<T>(own + j, (s + HV_S(-1, -1)) >> 1);
            rows::store<T>(a + j, (HV_S(-1, 0) + HV_S(1, 0)) >> 1);
            rows::store<T>(b + j, (HV_S(0, -1) + HV_S(0, 1)) >> 1);
        } else {
            rows::store<T>(own + j, s);
            rows::store<T>(a + j, (HV_S(-1, 0) + HV_S(1, 0) + HV_S(0, -1) + HV_S(0, 1)) >> 2);
            rows::store<T>(b + j, (HV_S(-1, -1) + HV_S(1, -1) + HV_S(-1, 1) + HV_S(1, 1)) >> 2);
        }
    }
#undef HV_S
}

template <typename T, bool RedIn2>
HALVEC_INLINE void vectorRowsBody(const DemosaicJob& j, int y0, int y1)
{
    const int w = j.width;
    const int jLast = (w - 3) / 2;
    const std::size_t planeLen = static_cast<std::size_t>((w + 1) / 2 + 2 * rows::kPad);
    thread_local std::vector<T> ringStore;
    thread_local std::vector<T> scratch;
    rows::HalfRows<T> ring(ringStore, w, 1);
    scratch.resize(planeLen * 6 + static_cast<std::size_t>(w + 2 * rows::kPad) * 3);
    T* planes = scratch.data();
    T* full = planes + planeLen * 6;
    for (int y = y0; y < y1; ++y) {
        const T* p[3][2];
        for (int dy = -1; dy <= 1; ++dy)
            for (int q = 0; q < 2; ++q)
                p[dy + 1][q] = ring.get(j, y + dy, q);
        const T* chan[2][3];
        for (int px = 0; px < 2; ++px) {
            T* own = planes + planeLen * (3 * px);
            T* a = own + planeLen;
            T* b = a + planeLen;
            const int colour = bayerColourAt(j.order, px, y);
            const bool green = colour == kGreen;
            if (px == 0)
                vectorSites<T, 0>(p, green, jLast, own, a, b);
            else
                vectorSites<T, 1>(p, green, jLast, own, a, b);
            if (green) {
                chan[px][1] = own;
                chan[px][channelOf<RedIn2>(bayerColourAt(j.order, px + 1, y))] = a;
                chan[px][channelOf<RedIn2>(bayerColourAt(j.order, px, y + 1))] = b;
            } else {
                chan[px][channelOf<RedIn2>(colour)] = own;
                chan[px][1] = a;
                chan[px][channelOf<RedIn2>(kRed + kBlue - colour)] = b;
            }
        }
        rows::writeRow<T>(j, y, chan, full);
    }
}

template <typename T, bool RedIn2>
__attribute__((target("avx2"))) void avx2Rows(const DemosaicJob& j, int y0, int y1)
{
    vectorRowsBody<T, RedIn2>(j, y0, y1);
}

template <typename T, bool RedIn2>
__attribute__((target("sse4.1"))) void sseRows(const DemosaicJob& j, int y0, int y1)
{
    vectorRowsBody<T, RedIn2>(j, y0, y1);
}

template <typename T, bool RedIn2>
void interior(const DemosaicJob& j, int y0, int y1, KernelForm form)
{
    if (y0 < 2)
        y0 = 2;
    if (y1 > j.height - 2)
        y1 = j.height - 2;
    if (y0 >= y1 || j.width < 5)
        return;
    switch (form) {
    case KernelForm::Avx2:
        avx2Rows<T, RedIn2>(j, y0, y1);
        break;
    case KernelForm::Sse:
        sseRows<T, RedIn2>(j, y0, y1);
        break;
    default:
        scalarRows<T, RedIn2>(j, y0, y1);
        break;
    }
}

template <typename T, bool RedIn2>
void demosaic(const DemosaicJob& j)
{
    if (!demosaicWritable(j))
        return;
    // Every output row depends on raw rows only: stripes give the sequential image.
    runStripes(j.runner, [&](int index, int parts) {
        const RowRange r = stripeOf(index, parts, j.height, 2);
        if constexpr (sizeof(T) == 1)
            DemosaicBorder8(j, r.begin, r.end);
        else
            DemosaicBorder16(j, r.begin, r.end);
        interior<T, RedIn2>(j, r.begin, r.end, j.form);
    });
}

}  // namespace

void bilinearInteriorRows(const DemosaicJob& job, bool wide, bool redIn2, int y0, int y1, KernelForm form)
{
    if (wide)
        redIn2 ? interior<std::uint16_t, true>(job, y0, y1, form) : interior<std::uint16_t, false>(job, y0, y1, form);
    else
        redIn2 ? interior<std::uint8_t, true>(job, y0, y1, form) : interior<std::uint8_t, false>(job, y0, y1, form);
}

void DemosaicBilinearBgr8(const DemosaicJob& job) { demosaic<std::uint8_t, true>(job); }
void DemosaicBilinearRgb8(const DemosaicJob& job) { demosaic<std::uint8_t, false>(job); }
void DemosaicBilinearBgr16(const DemosaicJob& job) { demosaic<std::uint16_t, true>(job); }
void DemosaicBilinearRgb16(const DemosaicJob& job) { demosaic<std::uint16_t, false>(job); }

}  // namespace halvec
