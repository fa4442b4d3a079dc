#pragma once
// Building blocks of the vector forms of the row-wise demosaic methods. A row's samples are split
// into even and odd columns, so that every neighbour of a site is a unit-stride offset in one of
// the half rows; the kernels then work on 8 sites at once in 32-bit lanes (GCC vector types: one
// 256-bit register in the AVX2 form, two 128-bit registers in the SSE form), and the results are
// interleaved back into the output's pixel layout. Everything here is inlined into the per-form
// functions, which carry the target attribute.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/bayer_order.h"
#include "imaging/demosaic_job.h"

#define HALVEC_INLINE inline __attribute__((always_inline))

namespace halvec::rows {

inline constexpr int kLanes = 8;
// Half-row slack on both sides: kernels read up to two cells left and a full vector past the end.
inline constexpr int kPad = 16;

typedef std::int32_t VInt __attribute__((vector_size(32)));
typedef float VFloat __attribute__((vector_size(32)));
typedef std::uint8_t VU8 __attribute__((vector_size(8)));
typedef std::uint16_t VU16 __attribute__((vector_size(16)));

template <typename T>
HALVEC_INLINE VInt load(const T* p)
{
    if constexpr (sizeof(T) == 1) {
        // Through 16-bit lanes: gcc widens 8 to 16 and 16 to 32 bits in vector registers, but
        // takes 8 to 32 bits apart lane by lane.
        VU8 v;
        std::memcpy(&v, p, sizeof v);
        return __builtin_convertvector(__builtin_convertvector(v, VU16), VInt);
    } else {
        VU16 v;
        std::memcpy(&v, p, sizeof v);
        return __builtin_convertvector(v, VInt);
    }
}

typedef std::uint8_t VB32 __attribute__((vector_size(32)));
typedef std::uint16_t VW16 __attribute__((vector_size(32)));

// Narrowing by a byte shuffle of the low parts (values are in range): the compiler's own
// narrowing conversion goes through scalar registers.
template <typename T>
HALVEC_INLINE void store(T* p, VInt v)
{
    if constexpr (sizeof(T) == 1) {
        const VB32 n = __builtin_shuffle(reinterpret_cast<VB32>(v),
                                         VB32{0, 4, 8, 12, 16, 20, 24, 28, 0, 4, 8, 12, 16, 20, 24, 28,
                                              0, 4, 8, 12, 16, 20, 24, 28, 0, 4, 8, 12, 16, 20, 24, 28});
        std::memcpy(p, &n, 8);
    } else {
        const VW16 n = __builtin_shuffle(reinterpret_cast<VW16>(v), VW16{0, 2, 4, 6, 8, 10, 12, 14, 0, 2, 4, 6, 8, 10, 12, 14});
        std::memcpy(p, &n, 16);
    }
}

HALVEC_INLINE VInt vabs(VInt v) { return v < 0 ? -v : v; }
HALVEC_INLINE VInt vmin(VInt a, VInt b) { return a < b ? a : b; }
HALVEC_INLINE VInt vmax(VInt a, VInt b) { return a > b ? a : b; }
HALVEC_INLINE VInt vclamp(VInt v, VInt hi) { return vmin(vmax(v, VInt{} ), hi); }
HALVEC_INLINE VInt splat(int v) { return VInt{} + v; }

// Quotient truncated toward zero. Exact in single precision: |a| < 2^24 and |a / n| < 2^17, so the
// rounded quotient never crosses an integer that the true quotient does not reach.
HALVEC_INLINE VInt vdivTrunc(VInt a, VInt n)
{
    const VFloat q = __builtin_convertvector(a, VFloat) / __builtin_convertvector(n, VFloat);
    return __builtin_convertvector(q, VInt);
}

// The same helpers on plain integers, so that one formula serves the scalar rule and the vectors.
HALVEC_INLINE int vabs(int v) { return v < 0 ? -v : v; }
HALVEC_INLINE int vmin(int a, int b) { return a < b ? a : b; }
HALVEC_INLINE int vmax(int a, int b) { return a > b ? a : b; }
HALVEC_INLINE int vclamp(int v, int hi) { return vmin(vmax(v, 0), hi); }
HALVEC_INLINE int vdivTrunc(int a, int n) { return a / n; }
// x where the mask holds (all ones / true), else 0; and the mask as a count of 1.
HALVEC_INLINE int vwhere(bool m, int x) { return m ? x : 0; }
HALVEC_INLINE VInt vwhere(VInt m, VInt x) { return m & x; }
HALVEC_INLINE int vone(bool m) { return m ? 1 : 0; }
HALVEC_INLINE VInt vone(VInt m) { return -m; }

// Even and odd columns of the rows around the current one, kept in a ring so that each mosaic row
// is split once per stripe.
template <typename T>
class HalfRows {
public:
    HalfRows(std::vector<T>& storage, int width, int radius)
        : width_(width), half_((width + 1) / 2 + 2 * kPad), slots_(2 * radius + 2)
    {
        storage.assign(static_cast<std::size_t>(half_) * 2 * slots_, T{0});
        base_ = storage.data();
        tags_.assign(slots_, -1);
    }

    // Half row q (0 even columns, 1 odd) of mosaic row y: element j is column 2j + q.
    HALVEC_INLINE const T* get(const DemosaicJob& job, int y, int q)
    {
        const int slot = y % slots_;
        T* e = base_ + static_cast<std::size_t>(half_) * 2 * slot + kPad;
        T* o = e + half_;
        if (tags_[slot] != y) {
            const T* __restrict src = static_cast<const T*>(job.raw) + static_cast<std::size_t>(y) * width_;
            T* __restrict ee = e;
            T* __restrict oo = o;
            const int pairs = width_ / 2;
            for (int j = 0; j < pairs; ++j) {
                ee[j] = src[2 * j];
                oo[j] = src[2 * j + 1];
            }
            if (width_ & 1)
                ee[pairs] = src[width_ - 1];
            tags_[slot] = y;
        }
        return q ? o : e;
    }

private:
    int width_;
    int half_;
    int slots_;
    T* base_ = nullptr;
    std::vector<int> tags_;
};

// Channel of a colour in the form that puts red in channel 2 (RedIn2) or channel 0.
template <bool RedIn2>
constexpr int channelOf(int colour)
{
    return colour == kGreen ? 1 : ((colour == kRed) == RedIn2 ? 2 : 0);
}

// Writes interior pixels x in [2, width - 3] of one output row from per-parity channel planes:
// plane[q][c][j] is channel c of column 2j + q. full is scratch of width + 2 kPad per channel.
template <typename T>
HALVEC_INLINE void writeRow(const DemosaicJob& job, int y, const T* const plane[2][3], T* full)
{
    const int w = job.width;
    const int jLast = (w - 3) / 2;
    T* f[3];
    for (int c = 0; c < 3; ++c) {
        T* __restrict fc = full + static_cast<std::size_t>(c) * (w + 2 * kPad);
        const T* __restrict e = plane[0][c];
        const T* __restrict o = plane[1][c];
        for (int j = 1; j <= jLast; ++j) {
            fc[2 * j] = e[j];
            fc[2 * j + 1] = o[j];
        }
        f[c] = fc;
    }
    T* __restrict out = demosaicOutPixel<T>(job, 0, y);
    const T* __restrict f0 = f[0];
    const T* __restrict f1 = f[1];
    const T* __restrict f2 = f[2];
    const int xEnd = w - 2;
    if (job.outChannels == 3) {
        for (int x = 2; x < xEnd; ++x) {
            out[3 * x] = f0[x];
            out[3 * x + 1] = f1[x];
            out[3 * x + 2] = f2[x];
        }
    } else {
        const int n = job.outChannels;
        for (int x = 2; x < xEnd; ++x) {
            out[n * x] = f0[x];
            out[n * x + 1] = f1[x];
            out[n * x + 2] = f2[x];
        }
    }
}

}  // namespace halvec::rows
