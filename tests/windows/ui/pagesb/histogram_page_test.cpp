// The histogram page: the level rules in a table, and the page on a camera: channel list,
// typed and dragged levels, and the camera's callbacks arriving from another thread.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include "page_camera.h"
#include "page_harness.h"
#include "ui/histogram_levels.h"
#include "ui/win32/histogram_property_page.h"

using namespace halvec;

namespace {

constexpr int kChannelList = 1022;
constexpr int kDefaults = 1019;
constexpr int kAuto = 1013;
constexpr int kRefresh = 1018;
constexpr int kPlot = 1021;
constexpr int kLeftEdit = 1044;
constexpr int kRightEdit = 1449;

using Levels = std::array<std::uint16_t, 4>;

TEST(HistogramLevels, TypedAndDraggedValues)
{
    struct Case {
        int view;
        bool left;
        int value;
        Levels low, high;  // before
        Levels wantLow, wantHigh;
    } typed[] = {
        // 300 clamps to 255, passes the high of 200, and the two change places.
        {2, true, 300, {0, 0, 0, 0}, {255, 255, 200, 255}, {0, 0, 200, 0}, {255, 255, 255, 255}},
        {0, false, 100, {50, 0, 0, 0}, {200, 255, 255, 255}, {50, 0, 0, 0}, {100, 255, 255, 255}},
        // RGB view: the largest high (220) stays the other end for all three channels.
        {4, true, 30, {10, 20, 40, 7}, {200, 220, 210, 9}, {30, 30, 30, 7}, {220, 220, 220, 9}},
        {4, true, 240, {10, 20, 40, 7}, {200, 220, 210, 9}, {220, 220, 220, 7}, {240, 240, 240, 9}},
        // Right value against the smallest low (10).
        {4, false, 5, {10, 20, 40, 7}, {200, 220, 210, 9}, {5, 5, 5, 7}, {10, 10, 10, 9}},
        {3, false, 100, {0, 0, 0, 10}, {255, 255, 255, 50}, {0, 0, 0, 10}, {255, 255, 255, 100}},
    };
    for (const Case& c : typed) {
        Levels low = c.low;
        Levels high = c.high;
        HistogramLevels(low.data(), high.data()).ApplyTyped(c.view, c.left, c.value);
        EXPECT_EQ(low, c.wantLow) << c.view << " " << c.value;
        EXPECT_EQ(high, c.wantHigh) << c.view << " " << c.value;
    }

    Levels low = {10, 20, 30, 0};
    Levels high = {100, 110, 120, 255};
    HistogramLevels levels(low.data(), high.data());
    levels.ApplyDrag(1, false, 20);  // dropped on the low: spread apart by one
    EXPECT_EQ(low[1], 19);
    EXPECT_EQ(high[1], 21);
    levels.ApplyDrag(0, true, 150);  // past the high: exchanged
    EXPECT_EQ(low[0], 100);
    EXPECT_EQ(high[0], 150);
    levels.ApplyDrag(4, true, 300);
    EXPECT_EQ(low, (Levels{255, 255, 255, 0}));

    int l = 128;
    int h = 128;
    HistogramLevels::Order(&l, &h);
    EXPECT_EQ(l, 127);
    EXPECT_EQ(h, 129);
    l = h = 0;
    HistogramLevels::Order(&l, &h);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(h, 1);
}

class HistogramPageTest : public test::PageHarness {
protected:
    std::vector<std::wstring> ListItems()
    {
        std::vector<std::wstring> items;
        const int count = static_cast<int>(SendMessageW(Item(kChannelList), CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t text[64] = {};
            SendMessageW(Item(kChannelList), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            items.push_back(text);
        }
        return items;
    }
    int Selected() { return static_cast<int>(SendMessageW(Item(kChannelList), CB_GETCURSEL, 0, 0)); }
    void Select(int item)
    {
        SendMessageW(Item(kChannelList), CB_SETCURSEL, item, 0);
        SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(kChannelList, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(Item(kChannelList)));
    }
    // Dispatches this thread's messages until the condition holds (generous time-out).
    template <class Condition>
    bool PumpUntil(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        return true;
    }
    test::PageCamera camera;
};

TEST_F(HistogramPageTest, ColorCameraListAndLevels)
{
    Open(&CHistogramPropertyPage::CreateInstance, camera.Object());
    EXPECT_EQ(ListItems(), (std::vector<std::wstring>{L"Blue", L"Green", L"Red", L"RGB"}));
    EXPECT_EQ(Selected(), 3);
    EXPECT_EQ(Text(kLeftEdit), L"10");    // the smallest colour low
    EXPECT_EQ(Text(kRightEdit), L"220");  // the largest colour high
    EXPECT_EQ(camera.histogramRequests, 1);
    EXPECT_NE(camera.chromeCallback, nullptr);

    Select(1);
    EXPECT_EQ(Text(kLeftEdit), L"20");
    EXPECT_EQ(Text(kRightEdit), L"210");
    SetText(kLeftEdit, L"300");
    PressEnter(kLeftEdit);
    EXPECT_EQ(camera.low[1], 210);
    EXPECT_EQ(camera.high[1], 255);
    EXPECT_EQ(Text(kLeftEdit), L"210");
    EXPECT_EQ(Text(kRightEdit), L"255");
    SetText(kRightEdit, L"");  // nothing typed: nothing changes
    PressEnter(kRightEdit);
    EXPECT_EQ(camera.high[1], 255);

    // Back to RGB: the three colour channels take one pair.
    Select(3);
    EXPECT_EQ((Levels{camera.low[0], camera.low[1], camera.low[2], camera.high[1]}), (Levels{10, 10, 10, 255}));
    EXPECT_EQ(camera.high[0], 255);
    EXPECT_EQ(camera.high[2], 255);
    EXPECT_EQ(camera.low[3], 40);  // grey untouched

    Click(kDefaults);
    EXPECT_EQ((Levels{camera.low[0], camera.low[1], camera.low[2], camera.low[3]}), (Levels{0, 0, 0, 0}));
    EXPECT_EQ((Levels{camera.high[0], camera.high[1], camera.high[2], camera.high[3]}), (Levels{255, 255, 255, 255}));
    Click(kAuto);
    EXPECT_EQ(camera.histogramRequests, 2);
    EXPECT_EQ(Text(kLeftEdit), L"5");
    EXPECT_EQ(Text(kRightEdit), L"250");
    Click(kRefresh);
    EXPECT_EQ(camera.histogramRequests, 3);
}

TEST_F(HistogramPageTest, DraggingTheLowHandle)
{
    for (int c = 0; c < 4; ++c)
        camera.low[c] = 0;
    Open(&CHistogramPropertyPage::CreateInstance, camera.Object());
    RECT client = {};
    GetClientRect(Item(kPlot), &client);
    const int width = client.right;
    ASSERT_GT(width, 100);
    // The low handle of 0 lies on the plot's left edge; drop it in the middle.
    SendMessageW(Item(kPlot), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 20));
    SendMessageW(Item(kPlot), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(width / 4, 20));
    SendMessageW(Item(kPlot), WM_LBUTTONUP, 0, MAKELPARAM(width / 2, 20));
    const int level = (width / 2) * 255 / width;
    EXPECT_EQ((Levels{camera.low[0], camera.low[1], camera.low[2], camera.low[3]}),
              (Levels{static_cast<std::uint16_t>(level), static_cast<std::uint16_t>(level),
                      static_cast<std::uint16_t>(level), 0}));
    EXPECT_EQ(GetCapture(), nullptr);
    // Away from the handles a press starts no drag.
    SendMessageW(Item(kPlot), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(width / 8, 20));
    SendMessageW(Item(kPlot), WM_LBUTTONUP, 0, MAKELPARAM(width - 1, 20));
    EXPECT_EQ(camera.low[0], level);
}

TEST_F(HistogramPageTest, CallbacksFromTheCamerasThreadOnlyPost)
{
    Open(&CHistogramPropertyPage::CreateInstance, camera.Object());
    // A histogram arrives; the page takes and frees the block on its own thread.
    std::vector<float> values(256, 1.0f);
    std::thread([&] {
        camera.histogramCallback(values.data(), values.data(), values.data(), values.data(), camera.histogramContext);
    }).join();
    MSG pending;
    EXPECT_TRUE(PeekMessageW(&pending, dialog_, 2025, 2025, PM_NOREMOVE));
    EXPECT_TRUE(PumpUntil([&] { return !PeekMessageW(&pending, dialog_, 2025, 2025, PM_NOREMOVE); }));
    UpdateWindow(Item(kPlot));  // draws the curves

    // The output switched to grey: the list holds "Gray" only and a new histogram is asked for.
    camera.chrome = 1;
    std::thread([&] { camera.chromeCallback(camera.chromeContext); }).join();
    EXPECT_TRUE(PumpUntil([&] { return ListItems() == std::vector<std::wstring>{L"Gray"}; }));
    EXPECT_EQ(camera.histogramRequests, 2);
    EXPECT_EQ(Text(kLeftEdit), L"40");
    EXPECT_EQ(Text(kRightEdit), L"230");

    // A histogram queued when the window goes is freed with it; one that comes later is dropped.
    std::thread([&] {
        camera.histogramCallback(values.data(), values.data(), values.data(), values.data(), camera.histogramContext);
    }).join();
    Close();
    EXPECT_EQ(camera.chromeCallback, nullptr);
    camera.histogramCallback(values.data(), values.data(), values.data(), values.data(), camera.histogramContext);
}

TEST_F(HistogramPageTest, MonochromeCameraShowsGreyOnly)
{
    camera.mono = true;
    Open(&CHistogramPropertyPage::CreateInstance, camera.Object());
    EXPECT_EQ(ListItems(), std::vector<std::wstring>{L"Gray"});
    EXPECT_EQ(Text(kLeftEdit), L"40");
    camera.low[3] = 60;
    SendMessageW(dialog_, 42840, 0, 0);
    EXPECT_EQ(Text(kLeftEdit), L"60");
}

}  // namespace
