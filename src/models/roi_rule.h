#pragma once
// The readout-window rule the models share: edges rounded outwards to the sensor's column and
// row steps, a minimum size grown away from the nearer frame edge, and never an edge past the
// frame (a frame whose size is no multiple of the step ends between two steps; a window rounded
// past it would outgrow the frame buffer).

#include <cstdint>

#include "transport/icam.h"

namespace halvec {

struct RoiRule {
    std::int32_t columnStep;
    std::int32_t rowStep;
    std::int32_t minWidth;   // 0: no minimum
    std::int32_t minHeight;  // 0: no minimum
    bool emptyIsFullFrame;   // an all-zero rectangle becomes the whole frame (else it stays zero)
};

CamRect alignRoi(const CamRect& in, const RoiRule& rule, std::int32_t frameWidth, std::int32_t frameHeight);

// The window registers' view of a rectangle: size and origin as the 16-bit values the boards
// take; an all-zero rectangle is the whole frame.
struct WindowArgs {
    std::uint16_t width, height, x, y;
};
WindowArgs windowArgs(const CamRect& window, std::int32_t frameWidth, std::int32_t frameHeight);

}  // namespace halvec
