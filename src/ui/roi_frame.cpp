/*
 * Converts between image pixels and drawing-area pixels and edits a rectangle by mouse or by
 * steps. The constructor fixes the scale and the centred frame, which the other methods share
 * together with the flips. ToScreen scales, mirrors within the frame and then adds its offset;
 * ImageX and ImageY undo this for one coordinate. HitTest names the part touched as seen on
 * screen, and Drag takes that as its kind and works out which image edge it means.
 */
#include "ui/roi_frame.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace halvec {

RoiFrame::RoiFrame(int imageWidth, int imageHeight, int areaWidth, int areaHeight)
    : m_width(imageWidth), m_height(imageHeight)
{
    // Images are only ever shrunk. One of 2000 x 1000 in an area of 1000 x 750 has the ratios 0.5
    // and 0.75; the smaller one makes a frame of 1000 x 500 with its top at 125.
    if (imageWidth > 0 && imageHeight > 0 && (imageWidth > areaWidth || imageHeight > areaHeight))
        m_scale = std::min(static_cast<double>(areaWidth) / imageWidth, static_cast<double>(areaHeight) / imageHeight);
    m_frame.left = static_cast<int>((areaWidth - imageWidth * m_scale) / 2);
    m_frame.right = m_frame.left + static_cast<int>(imageWidth * m_scale);
    m_frame.top = static_cast<int>((areaHeight - imageHeight * m_scale) / 2);
    m_frame.bottom = m_frame.top + static_cast<int>(imageHeight * m_scale);
}

void RoiFrame::SetFlips(bool horizontal, bool vertical)
{
    m_hflip = horizontal;
    m_vflip = vertical;
}

FerruxRect RoiFrame::ToScreen(const FerruxRect& image) const
{
    int left = static_cast<int>(image.left * m_scale);
    int right = static_cast<int>(image.right * m_scale);
    int top = static_cast<int>(image.top * m_scale);
    int bottom = static_cast<int>(image.bottom * m_scale);
    const int frameWidth = m_frame.right - m_frame.left;
    const int frameHeight = m_frame.bottom - m_frame.top;
    // Mirroring turns the left edge into the right one, hence the swap. In a frame 1000 wide, 100
    // to 300 becomes 900 to 700 and is then stored as 700 to 900.
    if (m_hflip) {
        left = frameWidth - left;
        right = frameWidth - right;
        std::swap(left, right);
    }
    if (m_vflip) {
        top = frameHeight - top;
        bottom = frameHeight - bottom;
        std::swap(top, bottom);
    }
    FerruxRect screen;
    screen.left = left + m_frame.left;
    screen.right = right + m_frame.left;
    screen.top = top + m_frame.top;
    screen.bottom = bottom + m_frame.top;
    return screen;
}

RoiFrame::Hit RoiFrame::HitTest(const FerruxRect& image, int x, int y, int tolerance) const
{
    const FerruxRect r = ToScreen(image);
    const bool inX = x >= r.left && x <= r.right;
    const bool inY = y >= r.top && y <= r.bottom;
    // The edges are tested before the inside, or the band within the tolerance would count as a
    // move. Top and bottom come first, so a corner resizes vertically.
    if (inX && std::abs(y - r.top) <= tolerance)
        return kTop;
    if (inX && std::abs(y - r.bottom) <= tolerance)
        return kBottom;
    if (inY && std::abs(x - r.left) <= tolerance)
        return kLeft;
    if (inY && std::abs(x - r.right) <= tolerance)
        return kRight;
    if (x > r.left && x < r.right && y > r.top && y < r.bottom)
        return kMove;
    if (x >= m_frame.left && x < m_frame.right && y >= m_frame.top && y < m_frame.bottom)
        return kNew;
    return kNone;
}

int RoiFrame::ImageX(int x) const
{
    // With a scale of 0.5 and the frame at 0, x = 100 is image column 200, or 1800 in a flipped
    // image 2000 wide.
    const int ix = static_cast<int>((x - m_frame.left) / m_scale);
    return m_hflip ? m_width - ix : ix;
}

int RoiFrame::ImageY(int y) const
{
    const int iy = static_cast<int>((y - m_frame.top) / m_scale);
    return m_vflip ? m_height - iy : iy;
}

bool RoiFrame::Drag(Hit kind, int anchorX, int anchorY, int x, int y, const FerruxRect& start, FerruxRect* out) const
{
    x = std::clamp(x, static_cast<int>(m_frame.left), static_cast<int>(m_frame.right));
    y = std::clamp(y, static_cast<int>(m_frame.top), static_cast<int>(m_frame.bottom));
    // The whole way from the anchor, in image pixels but in screen direction. It is applied to
    // `start`, so the caller passes the rectangle as it was at the anchor, not the last result.
    const int dx = static_cast<int>((x - anchorX) / m_scale);
    const int dy = static_cast<int>((y - anchorY) / m_scale);
    FerruxRect r = start;
    switch (kind) {
    case kTop:
        // Under a vertical flip the upper edge on screen is the image's bottom, and moving down on
        // screen lowers image rows, hence the other edge and the minus sign.
        if (m_vflip)
            r.bottom -= dy;
        else
            r.top += dy;
        break;
    case kBottom:
        if (m_vflip)
            r.top -= dy;
        else
            r.bottom += dy;
        break;
    case kRight:
        if (m_hflip)
            r.left -= dx;
        else
            r.right += dx;
        break;
    case kLeft:
        if (m_hflip)
            r.right -= dx;
        else
            r.left += dx;
        break;
    case kMove:
        // Nudge applies the flips itself, so the steps go in unsigned by them.
        r = Nudge(start, dx, dy);
        break;
    case kNew:
        if (x == anchorX && y == anchorY)
            return false;
        r.left = ImageX(anchorX);
        r.right = ImageX(x);
        r.top = ImageY(anchorY);
        r.bottom = ImageY(y);
        break;
    default:
        return false;
    }
    // An edge dragged past the opposite one turns the rectangle over; the swap puts its sides back
    // in order.
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    KeepInside(r, kind == kMove);
    // Checked after the limits, which can flatten a rectangle at a border. `out` is not written
    // when this fails.
    if (r.right <= r.left || r.bottom <= r.top)
        return false;
    *out = r;
    return true;
}

// A rectangle that keeps its size is shifted back inside at a border; otherwise the edge stops
// there; the right and bottom edges stop one short of the image's size.
void RoiFrame::KeepInside(FerruxRect& r, bool keepSize) const
{
    if (r.left < 0) {
        if (keepSize)
            r.right -= r.left;
        r.left = 0;
    }
    if (r.top < 0) {
        if (keepSize)
            r.bottom -= r.top;
        r.top = 0;
    }
    if (r.right >= m_width) {
        // In an image 100 wide, 90 to 105 moves back by 6 to 84 to 99 when the size is kept, and
        // is cut to 90 to 99 otherwise.
        if (keepSize)
            r.left -= r.right - (m_width - 1);
        r.right = m_width - 1;
    }
    if (r.bottom >= m_height) {
        if (keepSize)
            r.top -= r.bottom - (m_height - 1);
        r.bottom = m_height - 1;
    }
}

FerruxRect RoiFrame::Nudge(const FerruxRect& image, int stepX, int stepY) const
{
    const int mx = m_hflip ? -stepX : stepX;
    const int my = m_vflip ? -stepY : stepY;
    FerruxRect r = image;
    r.left += mx;
    r.right += mx;
    r.top += my;
    r.bottom += my;
    KeepInside(r, true);
    return r;
}

}  // namespace halvec
