#pragma once
// Working storage of the AHD demosaic: two directional images, their YCbCr images, the per-pixel
// thresholds and homogeneity counts. Allocated on first use and kept, so frames reuse it.

#include <cstddef>
#include <cstdint>

#include "os/aligned_memory.h"

namespace halvec {

class AhdWork {
public:
    AhdWork() = default;
    AhdWork(const AhdWork&) = delete;
    AhdWork& operator=(const AhdWork&) = delete;

    // Makes room for a frame of pixels pixels with sampleBytes-wide samples; grows when a larger
    // frame comes. False when memory runs out.
    bool ensure(std::size_t pixels, int sampleBytes);

    // 3 samples per pixel, rows top-down, width samples x 3 per row.
    void* horz() const { return horz_.get(); }
    void* vert() const { return vert_.get(); }
    void* horzYcc() const { return horzYcc_.get(); }
    void* vertYcc() const { return vertYcc_.get(); }
    // Thresholds: the chroma one is a floor(sqrt()) of sums of two squared differences, up to
    // 92681 with 16-bit samples and 360 with 8-bit ones, so both maps hold 32-bit entries.
    std::uint32_t* epsLum() const { return epsLum_.get(); }
    std::uint32_t* epsChroma() const { return epsChroma_.get(); }
    std::uint8_t* homoHorz() const { return homoH_.get(); }
    std::uint8_t* homoVert() const { return homoV_.get(); }

private:
    std::size_t pixels_ = 0;
    int sampleBytes_ = 0;
    os::AlignedPtr<unsigned char> horz_, vert_, horzYcc_, vertYcc_;
    os::AlignedPtr<std::uint32_t> epsLum_, epsChroma_;
    os::AlignedPtr<std::uint8_t> homoH_, homoV_;
};

}  // namespace halvec
