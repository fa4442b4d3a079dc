#pragma once
// One demosaic call, described by plain values: the mosaic, the output image in the pipeline's
// layout, the colour-filter order and the helpers the methods may use.

#include <cstddef>
#include <cstdint>

#include "imaging/kernel_form.h"

namespace halvec {

class StripeRunner;
class AhdWork;
class DemosaicBands;

struct DemosaicJob {
    const void* raw = nullptr;  // width x height samples (8-bit or 16-bit), row 0 first
    void* out = nullptr;        // outChannels samples per pixel, rows padded to 4 bytes
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t order = 1;             // Bayer order code 0..3
    const std::uint8_t* cfa = nullptr;  // 16 output channels, see fillCfaChannel
    std::uint8_t bitdepth = 8;
    std::uint8_t outChannels = 3;  // 3 or 4 for the methods; the dispatch takes 1 from 3
    bool topDown = true;
    KernelForm form = KernelForm::Scalar;  // form of the row kernels
    StripeRunner* runner = nullptr;        // null: everything on the calling thread
    AhdWork* ahd = nullptr;                // working buffers of the AHD method
    // The row-wise methods hand their rows to bands chunk by chunk (null: into out).
    DemosaicBands* bands = nullptr;
    // Stored row of the whole image that out's first row holds (a chunk's rows in a band).
    std::int32_t outFirstRow = 0;
};

// Bytes per output row: OutChannels x width samples, padded to a multiple of 4 bytes.
inline std::size_t demosaicOutStride(const DemosaicJob& j, int sampleBytes)
{
    return ((static_cast<std::size_t>(j.outChannels) * j.width * sampleBytes * 8 + 31) / 32) * 4;
}

// Output row that holds image row y.
inline int demosaicOutRow(const DemosaicJob& j, int y) { return j.topDown ? y : j.height - 1 - y; }

// A method writes anything only when both sides are at least 4.
inline bool demosaicWritable(const DemosaicJob& j) { return j.width / 2 >= 2 && j.height / 2 >= 2; }

template <typename T>
T* demosaicOutPixel(const DemosaicJob& j, int x, int y)
{
    auto* base = static_cast<unsigned char*>(j.out) +
                 demosaicOutStride(j, sizeof(T)) * static_cast<std::size_t>(demosaicOutRow(j, y) - j.outFirstRow);
    return reinterpret_cast<T*>(base) + static_cast<std::size_t>(x) * j.outChannels;
}

template <typename T>
const T* demosaicRawRow(const DemosaicJob& j, int y)
{
    return static_cast<const T*>(j.raw) + static_cast<std::size_t>(y) * j.width;
}

inline int demosaicMax(const DemosaicJob& j) { return (1 << j.bitdepth) - 1; }

// v limited to 0..maxv.
inline int clampTo(long long v, int maxv) { return v < 0 ? 0 : (v > maxv ? maxv : static_cast<int>(v)); }

// Rows per chunk of work that the row-wise methods hand to the workers: several chunks for each of
// sixteen participants on a 2160-row frame, so that one participant the system runs late delays
// nobody, and still few enough that taking one costs nothing. Even, so chunks hold whole cells.
inline constexpr int kDemosaicChunkRows = 32;

inline int demosaicChunks(const DemosaicJob& j) { return (j.height + kDemosaicChunkRows - 1) / kDemosaicChunkRows; }

}  // namespace halvec
