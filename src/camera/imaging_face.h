#pragma once
// The imaging services the frame preparation uses on raw frames (crop, pre-filter, binning);
// provided by the image processing stages.

#include <cstdint>

#include "imaging/bayer_order.h"

namespace halvec {

// Copies the ROI's rows to the start of frame (row length roiW x bpp out of rows of windowW x
// bpp), then moves the trailer bytes that followed the window-sized frame behind the crop.
void CopyRoi(void* frame, std::uint32_t windowW, std::uint32_t windowH, std::uint32_t roiW, std::uint32_t roiH,
             std::uint32_t dx, std::uint32_t dy, std::uint32_t bytesPerPixel, std::uint32_t trailerLen);
// The simple 3x3 filter of pixel formats 9 and 10; dst has the source's size.
void DemosaicSimple8(const void* src, void* dst, std::uint32_t width, std::uint32_t height);
void DemosaicSimple16(const void* src, void* dst, std::uint32_t width, std::uint32_t height);
// Bins the raw frame in place to width / factor x height / factor. kind: 0x00 sum, 0x80 average,
// 0x40 colour-preserving.
void SoftBinning(void* data, std::uint32_t width, std::uint32_t height, std::uint32_t factor, std::uint8_t kind,
                 std::uint32_t bitsPerSample, bool colour);

}  // namespace halvec
