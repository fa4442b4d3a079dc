/*
 * Fits a requested rectangle to what the sensor can read out, and splits a rectangle into 16-bit
 * register values. alignRoi rounds outwards, clips to the frame and only then applies the minimum
 * size, since clipping can leave a window narrower than the minimum.
 */
#include "models/roi_rule.h"

#include <algorithm>

namespace halvec {
namespace {

std::int32_t roundUp(std::int32_t v, std::int32_t step) { return v % step != 0 ? (v / step + 1) * step : v; }

}  // namespace

CamRect alignRoi(const CamRect& in, const RoiRule& rule, std::int32_t W, std::int32_t H)
{
    CamRect r = in;
    r.top -= r.top % rule.rowStep;
    r.bottom = roundUp(r.bottom, rule.rowStep);
    r.left -= r.left % rule.columnStep;
    r.right = roundUp(r.right, rule.columnStep);
    // This test comes before the clipping, so an empty request is answered by the rule alone and
    // never grown to the minimum size.
    if (r.isEmpty())
        return rule.emptyIsFullFrame ? CamRect{0, 0, W, H} : r;
    r.right = std::min(r.right, W);
    r.bottom = std::min(r.bottom, H);
    if (rule.minWidth && r.right - r.left < rule.minWidth) {
        // The side with more room takes the growth. With W 6224, step 16 and minimum 96,
        // 6200..6224 aligns to 6192..6224 and its left edge then moves to 6128.
        if (W - r.right > r.left)
            r.right = r.left + rule.minWidth;
        else
            r.left = std::max(0, r.right - rule.minWidth) / rule.columnStep * rule.columnStep;
    }
    if (rule.minHeight && r.bottom - r.top < rule.minHeight) {
        if (H - r.bottom > r.top)
            r.bottom = r.top + rule.minHeight;
        else
            r.top = std::max(0, r.bottom - rule.minHeight) / rule.rowStep * rule.rowStep;
    }
    return r;
}

WindowArgs windowArgs(const CamRect& window, std::int32_t frameWidth, std::int32_t frameHeight)
{
    const CamRect r = window.isEmpty() ? CamRect{0, 0, frameWidth, frameHeight} : window;
    return WindowArgs{static_cast<std::uint16_t>(r.right - r.left), static_cast<std::uint16_t>(r.bottom - r.top),
                      static_cast<std::uint16_t>(r.left), static_cast<std::uint16_t>(r.top)};
}

}  // namespace halvec
