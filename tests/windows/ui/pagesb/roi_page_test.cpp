// The ROI page: its geometry in a table, and the page on a camera driven with mouse and keys.

#include <gtest/gtest.h>

#include <windowsx.h>

#include "page_camera.h"
#include "page_harness.h"
#include "ui/roi_frame.h"
#include "ui/win32/roi_property_page.h"

namespace halvec {
// Failures print the rectangle's edges.
inline std::ostream& operator<<(std::ostream& out, const CamRect& r)
{
    return out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
}  // namespace halvec

using namespace halvec;

namespace {

constexpr int kArea = 1041;

TEST(RoiFrame, LargeImageIsScaledByTheSmallerRatioAndCentred)
{
    const RoiFrame frame(6224, 4168, 300, 200);
    EXPECT_DOUBLE_EQ(frame.scale(), 200.0 / 4168);
    // 6224 x 200 / 4168 = 298.66: one pixel spare left, the width's integer part.
    EXPECT_EQ(frame.frame(), (FerruxRect{0, 0, 298, 200}));
    const RoiFrame fits(200, 100, 300, 200);
    EXPECT_DOUBLE_EQ(fits.scale(), 1.0);
    EXPECT_EQ(fits.frame(), (FerruxRect{50, 50, 250, 150}));
}

// An image of 200 x 100 in a 300 x 200 area: scale 1, frame at (50, 50); rectangle {50, 20,
// 150, 80} on screen at {100, 70, 200, 130}.
TEST(RoiFrame, HitTestAndDrags)
{
    RoiFrame frame(200, 100, 300, 200);
    const FerruxRect rect{50, 20, 150, 80};
    EXPECT_EQ(frame.ToScreen(rect), (FerruxRect{100, 70, 200, 130}));
    struct HitCase {
        int x, y;
        RoiFrame::Hit hit;
    } hits[] = {
        {150, 68, RoiFrame::kTop},    {150, 132, RoiFrame::kBottom}, {98, 100, RoiFrame::kLeft},
        {202, 100, RoiFrame::kRight}, {150, 100, RoiFrame::kMove},   {60, 60, RoiFrame::kNew},
        {150, 66, RoiFrame::kNew},    {20, 20, RoiFrame::kNone},
    };
    for (const HitCase& c : hits)
        EXPECT_EQ(frame.HitTest(rect, c.x, c.y, 2), c.hit) << c.x << "," << c.y;

    struct DragCase {
        bool hflip, vflip;
        RoiFrame::Hit kind;
        int ax, ay, x, y;
        FerruxRect expected;
    } drags[] = {
        {false, false, RoiFrame::kRight, 200, 100, 210, 100, {50, 20, 160, 80}},
        {true, false, RoiFrame::kRight, 200, 100, 210, 100, {40, 20, 150, 80}},  // mirrored: the left edge
        {false, false, RoiFrame::kTop, 150, 70, 150, 60, {50, 10, 150, 80}},
        {false, true, RoiFrame::kTop, 150, 70, 150, 60, {50, 20, 150, 90}},
        {false, false, RoiFrame::kLeft, 100, 100, 230, 100, {150, 20, 180, 80}},  // past the right: swapped
        {false, false, RoiFrame::kMove, 150, 100, 300, 100, {99, 20, 199, 80}},   // keeps its size at the border
        {false, false, RoiFrame::kMove, 150, 100, 0, 0, {0, 0, 100, 60}},
        {true, true, RoiFrame::kMove, 150, 100, 160, 110, {40, 10, 140, 70}},
        {false, false, RoiFrame::kNew, 60, 60, 90, 80, {10, 10, 40, 30}},
        {true, false, RoiFrame::kNew, 60, 60, 90, 80, {160, 10, 190, 30}},
    };
    for (const DragCase& c : drags) {
        frame.SetFlips(c.hflip, c.vflip);
        FerruxRect out;
        ASSERT_TRUE(frame.Drag(c.kind, c.ax, c.ay, c.x, c.y, rect, &out)) << c.kind;
        EXPECT_EQ(out, c.expected) << c.kind << " flips " << c.hflip << c.vflip;
    }
    frame.SetFlips(false, false);
    FerruxRect out = rect;
    EXPECT_FALSE(frame.Drag(RoiFrame::kNew, 60, 60, 60, 60, rect, &out));        // a click draws nothing
    EXPECT_FALSE(frame.Drag(RoiFrame::kRight, 200, 100, 100, 100, rect, &out));  // nothing left of it
    EXPECT_EQ(out, rect);

    EXPECT_EQ(frame.Nudge(rect, 1, 0), (FerruxRect{51, 20, 151, 80}));
    EXPECT_EQ(frame.Nudge(FerruxRect{0, 0, 10, 10}, -1, -1), (FerruxRect{0, 0, 10, 10}));
    frame.SetFlips(true, false);
    EXPECT_EQ(frame.Nudge(rect, 1, 0), (FerruxRect{49, 20, 149, 80}));
}

class RoiPageTest : public test::PageHarness {
protected:
    // The area's client size decides where the frame lies; the image fits, so scale 1.
    POINT FrameOrigin()
    {
        RECT client = {};
        GetClientRect(Item(kArea), &client);
        return {(client.right - camera.width) / 2, (client.bottom - camera.height) / 2};
    }
    void Mouse(UINT message, POINT origin, int imageX, int imageY)
    {
        SendMessageW(Item(kArea), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON,
                     MAKELPARAM(origin.x + imageX, origin.y + imageY));
    }
    test::PageCamera camera;
};

TEST_F(RoiPageTest, MouseAndKeysPlaceTheCamerasRectangle)
{
    Open(&CRoiPropertyPage::CreateInstance, camera.Object());
    EXPECT_EQ(camera.aeRectShow, 1);
    RECT client = {};
    GetClientRect(Item(kArea), &client);
    ASSERT_GE(client.right, camera.width);
    ASSERT_GE(client.bottom, camera.height);
    EXPECT_EQ(SendMessageW(Item(kArea), WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, DLGC_WANTARROWS);
    const POINT o = FrameOrigin();

    // The right edge dragged 10 pixels right.
    Mouse(WM_LBUTTONDOWN, o, 150, 50);
    Mouse(WM_MOUSEMOVE, o, 155, 50);
    EXPECT_EQ(camera.autoRect, (FerruxRect{50, 20, 155, 80}));
    Mouse(WM_LBUTTONUP, o, 160, 50);
    EXPECT_EQ(camera.autoRect, (FerruxRect{50, 20, 160, 80}));
    EXPECT_EQ(GetCapture(), nullptr);

    // A click in the frame outside the rectangle changes nothing.
    const int puts = camera.autoRectPuts;
    Mouse(WM_LBUTTONDOWN, o, 10, 10);
    Mouse(WM_LBUTTONUP, o, 10, 10);
    EXPECT_EQ(camera.autoRectPuts, puts);
    EXPECT_EQ(camera.autoRect, (FerruxRect{50, 20, 160, 80}));

    SendMessageW(Item(kArea), WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageW(Item(kArea), WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(camera.autoRect, (FerruxRect{51, 19, 161, 79}));

    // Under a horizontal flip the same drag on screen moves the rectangle's left edge.
    camera.hflip = 1;
    // On screen the rectangle now spans 200 - 161 .. 200 - 51: its right edge at 149.
    Mouse(WM_LBUTTONDOWN, o, 149, 50);
    Mouse(WM_LBUTTONUP, o, 159, 50);
    EXPECT_EQ(camera.autoRect, (FerruxRect{41, 19, 161, 79}));

    // Rows the camera stores top-down reach the filter's bottom-up video mirrored, its marker
    // with them: the page mirrors the rectangle in y too, so the up key moves it down the rows.
    camera.hflip = 0;
    camera.options[OPTION_UPSIDE_DOWN] = 1;
    SendMessageW(Item(kArea), WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(camera.autoRect, (FerruxRect{41, 20, 161, 80}));
    // The top edge on screen is the rectangle's bottom row: dragged up 5, the bottom grows by 5.
    Mouse(WM_LBUTTONDOWN, o, 100, camera.height - 80);
    Mouse(WM_LBUTTONUP, o, 100, camera.height - 85);
    EXPECT_EQ(camera.autoRect, (FerruxRect{41, 20, 161, 85}));

    Close();
    EXPECT_EQ(camera.aeRectShow, 0);
}

}  // namespace
