#pragma once
// The geometry of the ROI page: the image scaled and centred in the drawing area, the auto
// rectangle on screen under the flips, which part of it a point touches, and the rectangle a
// drag or an arrow key makes of it. Screen points are in the drawing area's pixels, rectangles
// in image pixels unless said otherwise.

#include "camera_face/ferrux_types.h"

namespace halvec {

class RoiFrame {
public:
    // What a point touches: an edge, the inside (move), the rest of the image (a new rectangle).
    enum Hit { kNone = 0, kTop = 1, kRight = 2, kBottom = 3, kLeft = 4, kMove = 5, kNew = 6 };

    RoiFrame() = default;
    // Scale 1 when the image fits the area, else the smaller ratio; the image centred.
    RoiFrame(int imageWidth, int imageHeight, int areaWidth, int areaHeight);

    void SetFlips(bool horizontal, bool vertical);

    double scale() const { return m_scale; }
    const FerruxRect& frame() const { return m_frame; }

    FerruxRect ToScreen(const FerruxRect& image) const;
    Hit HitTest(const FerruxRect& image, int x, int y, int tolerance) const;
    // The rectangle a drag of `kind` from the anchor to the point makes of `start`; false when
    // it makes nothing (a click without movement, an empty rectangle).
    bool Drag(Hit kind, int anchorX, int anchorY, int x, int y, const FerruxRect& start, FerruxRect* out) const;
    // The rectangle moved by the steps in image pixels, as seen on screen, kept inside the image.
    FerruxRect Nudge(const FerruxRect& image, int stepX, int stepY) const;

private:
    int ImageX(int x) const;
    int ImageY(int y) const;
    void KeepInside(FerruxRect& r, bool keepSize) const;

    int m_width = 0;
    int m_height = 0;
    double m_scale = 1.0;
    FerruxRect m_frame;
    bool m_hflip = false;
    bool m_vflip = false;
};

}  // namespace halvec
