#pragma once
// Working storage of the AHD demosaic: two directional images, their YCbCr images, the per-pixel
// thresholds and homogeneity counts. Allocated on first use and kept, so frames reuse it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "os/aligned_memory.h"

namespace halvec {

// The median pass's state of one band of rows, alone in its cache line: the threads cleaning
// neighbouring bands write their own all the time.
struct alignas(64) AhdProgress {
    std::atomic<int> next{0};  // the next column the band's last row has to clean
    std::atomic<int> turn{0};  // the band's next step, or busy while one runs
};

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

    // What the vector forms keep instead (they stream the other images through rings of rows): the
    // chosen image as three channel planes per row, and the median pass's progress counters (one
    // per band of rows). Grows like ensure(); false when memory runs out.
    bool ensureChosen(std::size_t pixels, int sampleBytes, int bands);
    // Row y's plane c (0..2) starts at sample (3 y + c) x width.
    void* chosen() const { return chosen_.get(); }
    AhdProgress* progress() const { return progress_.get(); }

private:
    std::size_t pixels_ = 0;
    int sampleBytes_ = 0;
    os::AlignedPtr<unsigned char> horz_, vert_, horzYcc_, vertYcc_;
    os::AlignedPtr<std::uint32_t> epsLum_, epsChroma_;
    os::AlignedPtr<std::uint8_t> homoH_, homoV_;
    std::size_t chosenPixels_ = 0;
    int chosenBytes_ = 0;
    int progressCount_ = 0;
    os::AlignedPtr<unsigned char> chosen_;
    std::unique_ptr<AhdProgress[]> progress_;
};

}  // namespace halvec
