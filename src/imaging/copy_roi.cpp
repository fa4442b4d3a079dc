/*
 * Crops a frame in place by moving the ROI rows, top to bottom, to the start of the buffer, then
 * the trailer behind them.
 */
#include "imaging/copy_roi.h"

#include <cstddef>
#include <cstring>

namespace halvec {

void CopyRoi(std::uint8_t* frame, int winW, int winH, int roiW, int roiH, int offX, int offY, int bytesPerPixel,
             int trailerBytes)
{
    if (!frame || winW <= 0 || winH <= 0 || roiW <= 0 || roiH <= 0 || bytesPerPixel <= 0 || offX < 0 || offY < 0 ||
        offX + roiW > winW || offY + roiH > winH)
        return;  // an ROI outside the window would read past the frame
    const std::size_t bpp = static_cast<std::size_t>(bytesPerPixel);
    const std::size_t pitch = static_cast<std::size_t>(winW) * bpp;
    const std::size_t rowBytes = static_cast<std::size_t>(roiW) * bpp;
    // The order matters: row k is written no further than (k + 1) x rowBytes, which never passes
    // the start of source row k + 1. A row may overlap its own source, hence memmove.
    for (int k = 0; k < roiH; ++k) {
        const std::uint8_t* src = frame + (static_cast<std::size_t>(offY) + k) * pitch +
                                  static_cast<std::size_t>(offX) * bpp;
        std::memmove(frame + static_cast<std::size_t>(k) * rowBytes, src, rowBytes);
    }
    if (trailerBytes > 0)
        std::memmove(frame + static_cast<std::size_t>(roiH) * rowBytes, frame + pitch * static_cast<std::size_t>(winH),
                     static_cast<std::size_t>(trailerBytes));
}

}  // namespace halvec
