#include "imaging/geometry.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/kernel_form.h"
#include "imaging/vector_kernels.h"
#include "runtime/globals.h"
#include "transport/model_info.h"

namespace halvec {

namespace {

// Side of the square tiles the quarter turns walk: 64 x 64 pixels of 3 bytes stay within the L1
// cache for both the rows read and the columns written.
constexpr int kTurnTile = 64;

template <typename T>
std::size_t rowStride(int w, int n)
{
    return sizeof(T) == 1 ? rowBytes8(w, n) : rowSamples16(w, n);
}

template <typename T>
void swapPixels(T* a, T* b, int n)
{
    for (int c = 0; c < n; ++c)
        std::swap(a[c], b[c]);
}

template <typename T>
void reverseRow(T* row, int w, int n)
{
    for (int j = 0; j < w / 2; ++j)
        swapPixels(row + static_cast<std::size_t>(j) * n, row + static_cast<std::size_t>(w - 1 - j) * n, n);
}

template <typename T>
void mirror(std::uint8_t direction, int w, int h, T* image, int n)
{
    if (!image || w <= 0 || h <= 0)
        return;
    const std::size_t stride = rowStride<T>(w, n);
    // The imaging kit is not in this build: its in-place mirror is always the own loops, which
    // give the same image (both bits: left-right, then upside down).
    if (direction & kMirrorLeftRight)
        for (int i = 0; i < h; ++i)
            reverseRow(image + stride * i, w, n);
    if (direction & kMirrorUpsideDown) {
        std::vector<T> tmp(stride);
        for (int i = 0; i < h / 2; ++i) {
            T* a = image + stride * i;
            T* b = image + stride * (h - 1 - i);
            std::memcpy(tmp.data(), a, stride * sizeof(T));
            std::memcpy(a, b, stride * sizeof(T));
            std::memcpy(b, tmp.data(), stride * sizeof(T));
        }
    }
}

// Output (row, column) of input stored row i, column j: 90 degrees gives (w - 1 - j, i), 270
// degrees (j, h - 1 - i).
template <typename T, bool kClockwise>
bool quarterTurn(T* image, T* scratch, int w, int h, int n, std::size_t capacity)
{
    if (!image || !scratch || w <= 0 || h <= 0)
        return false;
    const std::size_t inStride = rowStride<T>(w, n);
    const std::size_t outStride = rowStride<T>(h, n);
    if (outStride * w * sizeof(T) > capacity)
        return false;
    std::memcpy(scratch, image, inStride * h * sizeof(T));
    for (int i0 = 0; i0 < h; i0 += kTurnTile) {
        const int i1 = std::min(h, i0 + kTurnTile);
        for (int j0 = 0; j0 < w; j0 += kTurnTile) {
            const int j1 = std::min(w, j0 + kTurnTile);
            for (int i = i0; i < i1; ++i) {
                const T* src = scratch + inStride * i;
                for (int j = j0; j < j1; ++j) {
                    const int orow = kClockwise ? w - 1 - j : j;
                    const int ocol = kClockwise ? i : h - 1 - i;
                    T* dst = image + outStride * orow + static_cast<std::size_t>(ocol) * n;
                    const T* s = src + static_cast<std::size_t>(j) * n;
                    for (int c = 0; c < n; ++c)
                        dst[c] = s[c];
                }
            }
        }
    }
    // The padding of the new rows is not part of the picture; keep it defined.
    const std::size_t used = static_cast<std::size_t>(h) * n;
    if (outStride > used)
        for (int r = 0; r < w; ++r)
            std::fill(image + outStride * r + used, image + outStride * (r + 1), T{0});
    return true;
}

template <typename T>
void halfTurn(T* image, int w, int h, int n)
{
    if (!image || w <= 0 || h <= 0)
        return;
    const std::size_t stride = rowStride<T>(w, n);
    for (int i = 0; i < h / 2; ++i) {
        T* a = image + stride * i;
        T* b = image + stride * (h - 1 - i);
        for (int j = 0; j < w; ++j)
            swapPixels(a + static_cast<std::size_t>(j) * n, b + static_cast<std::size_t>(w - 1 - j) * n, n);
    }
    if (h & 1)
        reverseRow(image + stride * ((h - 1) / 2), w, n);
}

template <typename T>
void geometryStage(PipelineHead* pl, T* image, int w, int h, std::size_t capacity)
{
    if (!image)
        return;
    const int n = pl->OutChannels;
    const std::uint32_t flags = PlLoadFlags(pl);
    const std::uint8_t dir = std::atomic_ref<std::uint8_t>(pl->settings.MirrorDirection).load();
    if constexpr (sizeof(T) == 1) {
        MirrorFrame8(dir, w, h, image, n, pl->UseIpp != 0);
        if (flags & pl_flags::kNegative)
            Negative8(image, w, h, n, pl->UseSimd != 0);
    } else {
        MirrorFrame16(dir, w, h, image, n, pl->UseIpp != 0);
        if (flags & pl_flags::kNegative)
            Negative16(image, w, h, n, pl->bitdepth, pl->UseSimd != 0);
    }
    const bool rot90 = (flags & pl_flags::kRotate90) != 0;
    const bool rot180 = !rot90 && (flags & pl_flags::kRotate180);
    const bool rot270 = !rot90 && !rot180 && (flags & pl_flags::kRotate270);
    if (rot180) {
        halfTurn(image, w, h, n);
    } else if (rot90 || rot270) {
        const bool ready = sizeof(T) == 1 ? PrepareRotateBuffer8(pl) : PrepareRotateBuffer16(pl);
        // A frame larger than the scratch image was sized for is not turned.
        if (!ready || imageBytes(w, h, n, sizeof(T)) > rotateBufferBytes(pl, sizeof(T)))
            return;
        T* scratch = reinterpret_cast<T*>(pl->rotateBuffer.get());
        if (rot90)
            quarterTurn<T, true>(image, scratch, w, h, n, capacity);
        else
            quarterTurn<T, false>(image, scratch, w, h, n, capacity);
    }
}

}  // namespace

void ResizeFrame(int outW, int outH, int inW, int inH, std::uint8_t* out, std::uint8_t* in, int n)
{
    if (!out || !in || outW <= 0 || outH <= 0 || inW <= 0 || inH <= 0)
        return;
    if (outW == inW && outH == inH)
        return;
    const bool shrink = inW > outW;
    const bool enlarge = inH < outH;
    if ((inW != outW && !shrink) || (inH != outH && !enlarge))
        return;  // sizes this system never produces
    if (shrink && n != 3)
        return;
    std::uint8_t* src = in;
    if (shrink) {
        const int k = inW / outW;
        const int skip = (inW - k * outW) / 2;
        const std::size_t inStride = rowBytes8(inW, n);
        const std::size_t outStride = rowBytes8(outW, n);
        // Rows go front to back, so out may be in (each output row ends before its input row).
        for (int i = 0; i < inH; ++i) {
            const std::uint8_t* s = in + inStride * i;
            std::uint8_t* d = out + outStride * i;
            for (int j = 0; j < outW; ++j) {
                const std::uint8_t* p = s + static_cast<std::size_t>(skip + j * k) * 3;
                int sum[3] = {0, 0, 0};
                for (int q = 0; q < k; ++q)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += p[q * 3 + c];
                for (int c = 0; c < 3; ++c)
                    d[static_cast<std::size_t>(j) * 3 + c] = static_cast<std::uint8_t>(sum[c] / k);
            }
        }
        if (!enlarge)
            return;
        // The shrunk rows go back into in, the source of the enlargement.
        if (out != in)
            std::memcpy(in, out, outStride * inH);
        src = in;
    }
    // Vertical enlargement of inH rows of width outW into outH rows. Output row i is input row
    // i / k when i is a multiple of k, else the mean of input rows i / k and i / k + 1 (the last
    // input row stands in for its missing successor). Rows are produced from the last upward so
    // that out may be in.
    const int k = outH / inH;
    const std::size_t stride = rowBytes8(outW, n);
    const int color = n == 1 ? 1 : 3;
    for (int i = outH - 1; i >= 0; --i) {
        const int a = std::min(i / k, inH - 1);
        const int b = std::min(a + 1, inH - 1);
        std::uint8_t* d = out + stride * i;
        const std::uint8_t* ra = src + stride * a;
        const std::uint8_t* rb = src + stride * b;
        if (i % k == 0 && i / k < inH) {
            if (d != ra)
                std::memmove(d, ra, stride);
            continue;
        }
        for (int j = 0; j < outW; ++j)
            for (int c = 0; c < color; ++c) {
                const std::size_t o = static_cast<std::size_t>(j) * n + c;
                d[o] = static_cast<std::uint8_t>((ra[o] + rb[o]) / 2);
            }
    }
}

void MirrorFrame8(std::uint8_t direction, int w, int h, std::uint8_t* image, int n, bool)
{
    mirror(direction, w, h, image, n);
}

void MirrorFrame16(std::uint8_t direction, int w, int h, std::uint16_t* image, int n, bool)
{
    mirror(direction, w, h, image, n);
}

void Negative8(std::uint8_t* image, int w, int h, int n, bool useSimd)
{
    if (!image || w <= 0 || h <= 0)
        return;
    kernel_forms::negative8(bestKernelForm(useSimd), image, w, h, n);
}

void Negative16(std::uint16_t* image, int w, int h, int n, int bitdepth, bool useSimd)
{
    if (!image || w <= 0 || h <= 0)
        return;
    kernel_forms::negative16(bestKernelForm(useSimd), image, w, h, n, bitdepth);
}

void Shift16To8(const std::uint16_t* src, std::uint8_t* dst, int w, int h, int n, int bitdepth, bool useSimd)
{
    if (!src || !dst || w <= 0 || h <= 0)
        return;
    if (useSimd && static_cast<const void*>(src) != static_cast<const void*>(dst) &&
        Shift16To8Simd(src, dst, w, h, n, bitdepth))
        return;
    // In place the plain loop runs: the vector form reads whole vectors ahead of what it writes.
    const int shift = bitdepth - 8;
    const std::size_t inStride = rowSamples16(w, n);
    const std::size_t outStride = rowBytes8(w, n);
    const std::size_t count = static_cast<std::size_t>(w) * n;
    for (int i = 0; i < h; ++i) {
        const std::uint16_t* s = src + inStride * i;
        std::uint8_t* d = dst + outStride * i;
        for (std::size_t j = 0; j < count; ++j)
            d[j] = static_cast<std::uint8_t>(shift >= 16 ? 0 : (shift <= 0 ? s[j] : s[j] >> shift));
    }
}

std::size_t rotateBufferBytes(const PipelineHead* pl, int sampleBytes)
{
    int mw = pl->width;
    int mh = pl->height;
    if (pl->model) {
        mw = std::max<int>(mw, static_cast<int>(pl->model->res[0].width));
        mh = std::max<int>(mh, static_cast<int>(pl->model->res[0].height));
    }
    const int n = pl->OutChannels;
    return std::max(turnableBytes(mw, mh, n, sampleBytes),
                    turnableBytes(pl->finalWidth, pl->finalHeight, n, sampleBytes));
}

bool PrepareRotateBuffer8(PipelineHead* pl)
{
    if (!pl->rotateBuffer)
        pl->rotateBuffer = os::makeAligned<std::uint8_t>(rotateBufferBytes(pl, 1));
    return static_cast<bool>(pl->rotateBuffer);
}

bool PrepareRotateBuffer16(PipelineHead* pl)
{
    // One scratch image serves both forms: the 16-bit size also holds every 8-bit image.
    if (!pl->rotateBuffer)
        pl->rotateBuffer = os::makeAligned<std::uint8_t>(rotateBufferBytes(pl, 2));
    return static_cast<bool>(pl->rotateBuffer);
}

bool Rotate90_8(std::uint8_t* image, std::uint8_t* scratch, int w, int h, int n, std::size_t capacity)
{
    return quarterTurn<std::uint8_t, true>(image, scratch, w, h, n, capacity);
}

bool Rotate270_8(std::uint8_t* image, std::uint8_t* scratch, int w, int h, int n, std::size_t capacity)
{
    return quarterTurn<std::uint8_t, false>(image, scratch, w, h, n, capacity);
}

bool Rotate90_16(std::uint16_t* image, std::uint16_t* scratch, int w, int h, int n, std::size_t capacity)
{
    return quarterTurn<std::uint16_t, true>(image, scratch, w, h, n, capacity);
}

bool Rotate270_16(std::uint16_t* image, std::uint16_t* scratch, int w, int h, int n, std::size_t capacity)
{
    return quarterTurn<std::uint16_t, false>(image, scratch, w, h, n, capacity);
}

void Rotate180_8(std::uint8_t* image, int w, int h, int n) { halfTurn(image, w, h, n); }
void Rotate180_16(std::uint16_t* image, int w, int h, int n) { halfTurn(image, w, h, n); }

void GeometryStage8(PipelineHead* pl, std::uint8_t* image, int w, int h, std::size_t capacity)
{
    geometryStage(pl, image, w, h, capacity);
}

void GeometryStage16(PipelineHead* pl, std::uint16_t* image, int w, int h, std::size_t capacity)
{
    geometryStage(pl, image, w, h, capacity);
}

void OutputStage16(Pipeline16* pl, void* first, std::uint16_t* second, int w, int h, std::size_t firstCapacity,
                   std::size_t secondCapacity)
{
    if (wideOutputFormat(pl->outputFormat)) {
        geometryStage(pl, static_cast<std::uint16_t*>(first), w, h, firstCapacity);
        return;
    }
    geometryStage(pl, static_cast<std::uint8_t*>(first), w, h, firstCapacity);
    geometryStage(pl, second, w, h, secondCapacity);
}

}  // namespace halvec
