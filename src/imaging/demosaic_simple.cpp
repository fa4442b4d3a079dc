/*
 * Computes the samples of a single-plane frame from rows i and i + 2 over three neighbouring
 * columns, in integer arithmetic. One template serves both entry points, which differ in sample
 * type and upper limit. Border rows and columns are copies from two positions inward, so the row
 * copies have to follow the main loop.
 */
#include "imaging/demosaic_simple.h"

#include <cstddef>
#include <cstring>

namespace halvec {

namespace {

template <typename T>
void simple(const T* src, T* dst, int w, int h, int maxv)
{
    // Rows h - 4 .. h - 1 and columns up to w - 3 are read: smaller frames have nothing to compute.
    if (!src || !dst || w < 3 || h < 4)
        return;
    auto s = [&](int r, int c) { return static_cast<int>(src[static_cast<std::size_t>(r) * w + c]); };
    auto d = [&](int r, int c) -> T& { return dst[static_cast<std::size_t>(r) * w + c]; };
    for (int i = 0; i <= h - 3; ++i) {
        for (int j = 1; j <= w - 2; ++j) {
            const int e = ((s(i, j - 1) + s(i, j + 1)) >> 1) - s(i, j);
            const int f = ((s(i + 2, j - 1) + s(i + 2, j + 1)) >> 1) - s(i + 2, j);
            const int m = (s(i, j) + s(i, j + 1) + s(i + 2, j) + s(i + 2, j + 1)) >> 2;
            const bool outer = (i % 4 == 0) || (i % 4 == 3);
            int A = outer ? f : e, B = outer ? e : f;
            int L = A, G = B;
            // Odd columns take both differences with the opposite sign: A = 6, B = -4 become L =
            // -6, G = 4.
            if (j & 1) {
                L = -A;
                G = -B;
            }
            const int u = 2 * m + G - L;
            const int o = m - 2 * G - (L >> 1);
            const int t = (G >> 1) + m + 2 * L;
            int v = (i & 1) ? ((j & 1) ? o : u) : ((j & 1) ? u : t);
            d(i, j) = static_cast<T>(v < 0 ? 0 : (v > maxv ? maxv : v));
        }
        d(i, 0) = d(i, 2);
        d(i, w - 1) = d(i, w - 3);
    }
    const std::size_t row = static_cast<std::size_t>(w) * sizeof(T);
    std::memcpy(&d(0, 0), &d(2, 0), row);
    std::memcpy(&d(1, 0), &d(3, 0), row);
    // The last two rows have no row i + 2 to read. A source two rows up keeps the row parity on
    // which the choice of formula depends.
    std::memcpy(&d(h - 2, 0), &d(h - 4, 0), row);
    std::memcpy(&d(h - 1, 0), &d(h - 3, 0), row);
}

}  // namespace

void DemosaicSimple8(const std::uint8_t* src, std::uint8_t* dst, int w, int h) { simple(src, dst, w, h, 255); }
void DemosaicSimple16(const std::uint16_t* src, std::uint16_t* dst, int w, int h) { simple(src, dst, w, h, 4095); }

}  // namespace halvec
