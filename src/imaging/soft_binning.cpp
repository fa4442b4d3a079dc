/*
 * Shrinks a raw frame in place, combining F x F samples into each output sample. SoftBinning
 * chooses the sample type from the bit depth, then byMode and byFactor turn the run-time mode and
 * factor into template arguments. BinKernel therefore has both fixed at compile time inside its
 * loops.
 */
#include "imaging/soft_binning.h"

#include <cstddef>

namespace halvec {

namespace {

enum class Combine { Saturate, Wrap, Average };

// One member of the kernel family: factor F, combine C, sample type T.
template <int F, Combine C, typename T>
void BinKernel(T* buf, int width, int height, int depth, bool color)
{
    // Even sides keep whole 2x2 colour cells. A side shorter than 2 * F gives 0, so the loops do
    // not run and the buffer stays as it was.
    const int W = binnedSize(width, F);
    const int H = binnedSize(height, F);
    std::uint32_t maxv = 0;
    if constexpr (sizeof(T) == 1)
        maxv = depth >= 8 ? 255u : 255u >> (8 - (depth < 1 ? 1 : depth));
    else
        maxv = depth >= 16 ? 65535u : 65535u >> (16 - (depth < 1 ? 1 : depth));
    // Input row and column of the first sample of output row / column i.
    auto start = [color](int i) { return color ? ((i & 1) ? F * i - (F - 1) : F * i) : F * i; };
    // On colour sensors neighbours of one colour lie two apart, so the blocks of an even and an
    // odd output column interleave. With F = 2, outputs 0 to 3 read columns 0 and 2, 1 and 3, 4
    // and 6, 5 and 7.
    const int step = color ? 2 : 1;
    for (int i = 0; i < H; ++i) {
        const int r0 = start(i);
        for (int j = 0; j < W; ++j) {
            const int c0 = start(j);
            // The largest sum, 64 samples of 65535, is 4194240 and fits in 32 bits.
            std::uint32_t sum = 0;
            for (int t = 0; t < F; ++t) {
                const T* row = buf + static_cast<std::size_t>(r0 + step * t) * width + c0;
                for (int u = 0; u < F; ++u)
                    sum += row[step * u];
            }
            // Four 12-bit samples of 2000 sum to 8000: Saturate stores 4095, Wrap 8000 and Average
            // 2000. Average drops the remainder.
            std::uint32_t v;
            if constexpr (C == Combine::Saturate)
                v = sum < maxv ? sum : maxv;
            else if constexpr (C == Combine::Wrap)
                v = sum;  // the store keeps the low bits
            else
                v = sum / (F * F);
            // Rows are packed W apart while the input stays width apart, so a write never reaches
            // a sample that a later output still reads. This depends on ascending i and j.
            buf[static_cast<std::size_t>(i) * W + j] = static_cast<T>(v);
        }
    }
}

template <Combine C, typename T>
void byFactor(T* buf, int width, int height, int factor, int depth, bool color)
{
    switch (factor) {
    case 2:
        BinKernel<2, C, T>(buf, width, height, depth, color);
        break;
    case 3:
        BinKernel<3, C, T>(buf, width, height, depth, color);
        break;
    case 4:
        BinKernel<4, C, T>(buf, width, height, depth, color);
        break;
    case 5:
        BinKernel<5, C, T>(buf, width, height, depth, color);
        break;
    case 6:
        BinKernel<6, C, T>(buf, width, height, depth, color);
        break;
    case 7:
        BinKernel<7, C, T>(buf, width, height, depth, color);
        break;
    case 8:
        BinKernel<8, C, T>(buf, width, height, depth, color);
        break;
    default:
        break;  // 1 means no binning; nothing else is a factor
    }
}

template <typename T>
void byMode(T* buf, int width, int height, int factor, std::uint8_t mode, int depth, bool color)
{
    if (mode == kBinSum)
        byFactor<Combine::Saturate>(buf, width, height, factor, depth, color);
    else if (mode == kBinRawSum)
        byFactor<Combine::Wrap>(buf, width, height, factor, depth, color);
    else
        byFactor<Combine::Average>(buf, width, height, factor, depth, color);
}

}  // namespace

// Width and height count samples, not bytes, so bitDepth must match how the buffer is really
// stored.
void SoftBinning(void* data, int width, int height, int factor, std::uint8_t mode, int bitDepth, bool color)
{
    if (!data || width <= 0 || height <= 0)
        return;
    if (bitDepth > 8)
        byMode(static_cast<std::uint16_t*>(data), width, height, factor, mode, bitDepth, color);
    else
        byMode(static_cast<std::uint8_t*>(data), width, height, factor, mode, bitDepth, color);
}

}  // namespace halvec
