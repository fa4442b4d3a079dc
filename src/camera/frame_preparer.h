#pragma once
// The raw side of delivering a frame, one path for RAW output and for the processed image: the
// front buffer's samples cropped to the frame's ROI, re-interpolated on the single-plane raw
// variants, binned in software, and the bitmap header of what is delivered.

#include <cstddef>
#include <cstdint>

#include "camera_face/ferrux_types.h"
#include "camera_face/front_buffer.h"
#include "os/aligned_memory.h"

namespace halvec {

// What the instance knows of the stream that preparing one of its frames needs.
struct FrameLayout {
    std::uint32_t resWidth = 0;  // the current resolution
    std::uint32_t resHeight = 0;
    std::uint8_t format = 0;  // the frame's pixel format
    std::uint32_t bytesPerPixel = 1;
    std::uint32_t sampleBits = 8;   // bits of a raw sample
    std::uint32_t outputBits = 24;  // bits of a processed pixel
    std::uint32_t fourCC = 0;       // what RAW output is
    bool singlePlane = false;       // the model's raw variant is re-interpolated before use
    bool color = true;
    bool topDown = false;  // the processed image is top down: the pipeline gets the ROI mirrored
};

struct PreparedFrame {
    std::uint8_t* data = nullptr;  // the prepared samples, width x height
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    FerruxRect roiRect{};  // the ROI as the pipeline takes it
    bool hasRoiRect = false;
    BitmapInfoHeader header{};
};

class FramePreparer {
public:
    // rawOutput null: the samples for the processed image, left in the front buffer or, when
    // re-interpolated, in this preparer's buffer; else RAW output, written to rawOutput. The
    // front buffer's info takes the delivered size.
    PreparedFrame prepare(FrontBuffer* b, const FrameLayout& layout, std::uint8_t* rawOutput);
    // The re-interpolation buffer is dropped; the next frame that needs it sizes it again. Only
    // while no frame is being prepared.
    void release();

    // Crops a windowed frame to its ROI in place; answers the delivered width and height.
    static void cropInPlace(FrontBuffer* b, std::uint32_t resW, std::uint32_t resH, std::uint32_t bpp, std::uint32_t& w,
                            std::uint32_t& h);

private:
    // A front buffer's size, so that whatever reads past a frame's samples stays inside it.
    std::uint8_t* reinterpolationBuffer(std::size_t size);

    os::AlignedPtr<std::uint8_t> reinterpolated_;
    std::size_t reinterpolatedSize_ = 0;
};

}  // namespace halvec
