// The property sheets of halvec.ax on a streaming simulated camera, worked as a user works them:
// tabs clicked, sliders moved with the keyboard, text typed and Enter pressed, boxes ticked, the
// modal dialogs filled in; after every step the camera is asked what it now holds, and after
// the sheet closes a new filter opens the camera again and shows what was kept.

#include "live_sheet.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "camera_face/ferrux_types.h"

using namespace halvec;
using namespace halvec::test;

namespace {

// The simulated VorkelA boards' resolutions; the harness streams the smallest.
constexpr LONG kMiddleWidth = 3104, kMiddleHeight = 2084;
constexpr LONG kSmallWidth = 2064, kSmallHeight = 1386;

// Controls of the pages' dialogs.
constexpr int kSize1 = 1035, kSize2 = 1036;
constexpr int kGainSlider = 1053, kTimeButton = 1054, kTimeEdit = 1044;
constexpr int kRoiArea = 1041;
constexpr int kRedSlider = 1079, kRedValue = 1080, kWhiteBalanceDefaults = 1004;
constexpr int kLevelLeftEdit = 1044;
constexpr int kCoolerOn = 1036, kTargetEdit = 1044, kTemperatureLine = 1450, kPowerLine = 1454;
constexpr int kSharpnessSlider = 1445, kSharpnessMax = 1348, kSharpnessValue = 1352;
constexpr int kHorizontalFlip = 1222, kColorMode = 1007, kGreyMode = 1008;
constexpr int kPresetSave = 1112, kNameEdit = 1044;

LONG Stride(LONG width) { return (width * 3 + 3) / 4 * 4; }

std::vector<std::wstring> ExpectedTabs(bool color)
{
    std::vector<std::wstring> tabs = {L"Exposure", L"ROI",      L"Color", L"Histogram",
                                      L"Cooling",  L"Advanced", L"Misc",  L"Preset"};
    if (!color)
        tabs.erase(tabs.begin() + 2);
    return tabs;
}

RECT WindowRect(HWND window)
{
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}

// A modal dialog of the pages opens centred on the screen's work area, not at the frame's corner.
void ExpectCentred(HWND dialog)
{
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const RECT box = WindowRect(dialog);
    EXPECT_NEAR((box.left + box.right) / 2, (work.left + work.right) / 2, 2);
    EXPECT_NEAR((box.top + box.bottom) / 2, (work.top + work.bottom) / 2, 2);
}

// The grabbed frame's mean over a rectangle of the picture as shown (the bitmap is bottom-up).
double ShownMean(const std::vector<BYTE>& frame, LONG width, LONG height, const RECT& shown)
{
    double sum = 0;
    long count = 0;
    for (LONG y = shown.top; y < shown.bottom; ++y) {
        const BYTE* row = frame.data() + static_cast<std::size_t>(height - 1 - y) * Stride(width);
        for (LONG x = shown.left; x < shown.right; ++x, ++count)
            sum += row[x * 3 + 1];
    }
    return count ? sum / count : 0;
}

class PagesLive : public LiveSheet {};

}  // namespace

TEST_F(PagesLive, SizePageChangesTheStoppedStreamAndIsGreyedWhileItRuns)
{
    ComPtr<IUnknown> pin;
    ASSERT_EQ(preview_.as(pin, IID_IUnknown), S_OK);
    // Stopped: a click on another size takes it, and the graph carries that size.
    RunSheet(pin.get(), [&](SheetDriver& sheet) {
        ASSERT_EQ(sheet.TabTitles(), std::vector<std::wstring>{L"Size"});
        EXPECT_TRUE(SheetDriver::Checked(sheet.Item(kSize2)));
        SheetDriver::Click(sheet.Item(kSize1));
        std::uint32_t index = 0;
        EXPECT_TRUE(WaitUntil([&] { return camera_->get_Res(&index) == S_OK && index == 1; }));
        EXPECT_EQ(ConnectedSize(), std::make_pair(kMiddleWidth, kMiddleHeight));
        SheetDriver::Click(sheet.Item(kSize2));
        EXPECT_TRUE(WaitUntil([&] { return camera_->get_Res(&index) == S_OK && index == 2; }));
        EXPECT_EQ(ConnectedSize(), std::make_pair(kSmallWidth, kSmallHeight));
        SheetDriver::Click(sheet.FrameButton(L"OK"));
    });
    ASSERT_TRUE(Run());
    ASSERT_TRUE(WaitForFrames(2));
    EXPECT_EQ(sink_.LastFrame().size(), static_cast<std::size_t>(Stride(kSmallWidth) * kSmallHeight));
    // Streaming: the camera cannot change its resolution, and the page shows it so.
    RunSheet(pin.get(), [&](SheetDriver& sheet) {
        EXPECT_TRUE(SheetDriver::Checked(sheet.Item(kSize2)));
        EXPECT_FALSE(IsWindowEnabled(sheet.Item(kSize1)));
        EXPECT_FALSE(IsWindowEnabled(sheet.Item(kSize2)));
        SheetDriver::Click(sheet.FrameButton(L"OK"));
    });
    std::uint32_t index = 0;
    EXPECT_EQ(camera_->get_Res(&index), S_OK);
    EXPECT_EQ(index, 2u);
}

TEST_F(PagesLive, EveryPageDrivenOnTheStreamingCameraAndWhatPersists)
{
    const bool color = Color();
    ASSERT_TRUE(Run());
    ASSERT_TRUE(WaitForFrames(2));
    ComPtr<IUnknown> object;
    ASSERT_EQ(graph_.Filter()->QueryInterface(IID_IUnknown, object.putVoid()), S_OK);
    const DWORD sheetThread = GetCurrentThreadId();
    std::uint16_t gainMin = 0, gainMax = 0, gainDefault = 0;
    ASSERT_EQ(camera_->get_ExpoAGainRange(&gainMin, &gainMax, &gainDefault), S_OK);

    RunSheet(object.get(), [&](SheetDriver& sheet) {
        const std::vector<std::wstring> tabs = sheet.TabTitles();
        ASSERT_EQ(tabs, ExpectedTabs(color));
        const auto tab = [&](const wchar_t* title) {
            const auto at = std::find(tabs.begin(), tabs.end(), title);
            return at != tabs.end() && sheet.ShowTab(static_cast<int>(at - tabs.begin()));
        };

        // Exposure: the gain slider to its ends by keyboard; the time typed into its dialog.
        ASSERT_TRUE(tab(L"Exposure"));
        std::uint16_t gain = 0;
        SheetDriver::Key(sheet.Item(kGainSlider), VK_END);
        EXPECT_TRUE(WaitUntil([&] { return camera_->get_ExpoAGain(&gain) == S_OK && gain == gainMax; })) << gain;
        SheetDriver::Key(sheet.Item(kGainSlider), VK_HOME);
        EXPECT_TRUE(WaitUntil([&] { return camera_->get_ExpoAGain(&gain) == S_OK && gain == gainMin; })) << gain;
        PostMessageW(sheet.Item(kTimeButton), BM_CLICK, 0, 0);
        HWND timeDialog = WaitForDialog(sheetThread, L"Exposure Time");
        ASSERT_NE(timeDialog, nullptr);
        ExpectCentred(timeDialog);
        SheetDriver::Type(GetDlgItem(timeDialog, kTimeEdit), L"1.5");
        PostMessageW(GetDlgItem(timeDialog, IDOK), BM_CLICK, 0, 0);
        std::uint32_t time = 0;
        EXPECT_TRUE(WaitUntil([&] { return camera_->get_ExpoTime(&time) == S_OK && time == 1500; })) << time;
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(timeDialog); }));

        // ROI: a rectangle drawn in the top left of the picture; the camera's marker in the
        // video must stand where the page draws it.
        ASSERT_TRUE(tab(L"ROI"));
        int shown = 0;
        EXPECT_TRUE(WaitUntil([&] { return camera_->get_AERectShow(&shown) == S_OK && shown == 1; }));
        HWND area = sheet.Item(kRoiArea);
        RECT client = {};
        GetClientRect(area, &client);
        const double scale = std::min(static_cast<double>(client.right) / kSmallWidth,
                                      static_cast<double>(client.bottom) / kSmallHeight);
        const LONG frameLeft = static_cast<LONG>((client.right - kSmallWidth * scale) / 2);
        const LONG frameTop = static_cast<LONG>((client.bottom - kSmallHeight * scale) / 2);
        // From a tenth to a third of the picture, across and down.
        const POINT from = {frameLeft + static_cast<LONG>(kSmallWidth * scale / 10),
                            frameTop + static_cast<LONG>(kSmallHeight * scale / 10)};
        const POINT to = {frameLeft + static_cast<LONG>(kSmallWidth * scale / 3),
                          frameTop + static_cast<LONG>(kSmallHeight * scale / 3)};
        SendMessageW(area, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
        SendMessageW(area, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
        SendMessageW(area, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
        FerruxRect rect = {};
        ASSERT_EQ(camera_->get_AutoRect(&rect), S_OK);
        EXPECT_NEAR(rect.right - rect.left, kSmallWidth / 3 - kSmallWidth / 10, 4 / scale);
        EXPECT_NEAR(rect.bottom - rect.top, kSmallHeight / 3 - kSmallHeight / 10, 4 / scale);
        // Inside the drawn rectangle as shown, and in its mirror image below: the marker inverts
        // the dark sky, so the one is bright and the other dark (on three frames of four).
        const RECT drawn = {kSmallWidth / 6, kSmallHeight / 6, kSmallWidth / 4, kSmallHeight / 4};
        const RECT mirror = {drawn.left, kSmallHeight - drawn.bottom, drawn.right, kSmallHeight - drawn.top};
        double inside = 0, outside = 0;
        EXPECT_TRUE(WaitUntil([&] {
            const std::vector<BYTE> frame = sink_.LastFrame();
            if (frame.size() != static_cast<std::size_t>(Stride(kSmallWidth) * kSmallHeight))
                return false;
            inside = ShownMean(frame, kSmallWidth, kSmallHeight, drawn);
            outside = ShownMean(frame, kSmallWidth, kSmallHeight, mirror);
            return inside > 128;
        })) << "marked "
            << inside << ", mirrored place " << outside;
        EXPECT_LT(outside, 128);

        // Colour: the red gain to its top and back by the Defaults button.
        if (color) {
            ASSERT_TRUE(tab(L"Color"));
            SheetDriver::Key(sheet.Item(kRedSlider), VK_END);
            int gains[3] = {};
            EXPECT_TRUE(WaitUntil([&] { return camera_->get_WhiteBalanceGain(gains) == S_OK && gains[0] == 127; }));
            EXPECT_EQ(SheetDriver::Text(sheet.Item(kRedValue)), L"127");
            SheetDriver::Click(sheet.Item(kWhiteBalanceDefaults));
            EXPECT_TRUE(WaitUntil([&] { return camera_->get_WhiteBalanceGain(gains) == S_OK && gains[0] == 0; }));
            EXPECT_EQ(SheetDriver::Text(sheet.Item(kRedValue)), L"0");
        }

        // Histogram: a black point typed and Enter pressed.
        ASSERT_TRUE(tab(L"Histogram"));
        HWND left = sheet.Item(kLevelLeftEdit);
        SheetDriver::Type(left, L"40");
        SheetDriver::Key(left, VK_RETURN);
        std::uint16_t low[4] = {}, high[4] = {};
        EXPECT_TRUE(WaitUntil([&] {
            return camera_->get_LevelRange(low, high) == S_OK && std::count(low, low + 4, 40) >= (color ? 3 : 1);
        })) << low[0]
            << " " << low[1] << " " << low[2] << " " << low[3];

        // Cooling: the cooler on, a target typed with Enter, a non-number refused with a message.
        ASSERT_TRUE(tab(L"Cooling"));
        SheetDriver::Click(sheet.Item(kCoolerOn));
        int on = 0;
        EXPECT_TRUE(WaitUntil([&] { return camera_->get_TEC(&on) == S_OK && on == 1; }));
        HWND target = sheet.Item(kTargetEdit);
        EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(target) != FALSE; }));
        SheetDriver::Type(target, L"-12.5");
        SheetDriver::Key(target, VK_RETURN);
        int tenths = 0;
        EXPECT_TRUE(WaitUntil([&] { return camera_->get_TECTarget(&tenths) == S_OK && tenths == -125; })) << tenths;
        SheetDriver::Type(target, L"abc");
        PostMessageW(target, WM_KEYDOWN, VK_RETURN, 1);
        HWND message = WaitForDialog(sheetThread, L"Error");
        ASSERT_NE(message, nullptr) << "no message for a non-number";
        EXPECT_EQ(AnswerMessageBox(message), L"The input value is invalid.");
        EXPECT_EQ(camera_->get_TECTarget(&tenths), S_OK);
        EXPECT_EQ(tenths, -125);
        // The status lines once a second: the temperature, and the cooling power in percent.
        std::wstring power;
        EXPECT_TRUE(WaitUntil([&] {
            power = SheetDriver::Text(sheet.Item(kPowerLine));
            return !power.empty() && !SheetDriver::Text(sheet.Item(kTemperatureLine)).empty();
        }));
        const std::wstring prefix = L"Cooling Power: ";
        ASSERT_EQ(power.compare(0, prefix.size(), prefix), 0) << std::string(power.begin(), power.end());
        const double percent = std::stod(power.substr(prefix.size()));
        EXPECT_GE(percent, 0.0);
        EXPECT_LE(percent, 100.0);

        // Advanced: the sharpness slider to its top; its ends labelled under it, its value beside it.
        ASSERT_TRUE(tab(L"Advanced"));
        HWND sharpness = sheet.Item(kSharpnessSlider);
        SheetDriver::Key(sharpness, VK_END);
        int sharpening = 0;
        EXPECT_TRUE(WaitUntil([&] {
            return camera_->get_Option(OPTION_SHARPENING, &sharpening) == S_OK && (sharpening & 0xFFFF) == 500;
        })) << sharpening;
        EXPECT_EQ(SheetDriver::Text(sheet.Item(kSharpnessValue)), L"500");
        EXPECT_EQ(SheetDriver::Text(sheet.Item(kSharpnessMax)), L"500");
        const RECT slider = WindowRect(sharpness), maxLabel = WindowRect(sheet.Item(kSharpnessMax)),
                   value = WindowRect(sheet.Item(kSharpnessValue));
        EXPECT_GE(maxLabel.top, slider.bottom - 2) << "the maximum stands under the slider";
        EXPECT_LE(maxLabel.right, slider.right);
        EXPECT_GE(value.left, slider.right) << "the value stands beside the slider";

        // Misc: a flip ticked; the colour camera's output switched to grey and back.
        ASSERT_TRUE(tab(L"Misc"));
        SheetDriver::Click(sheet.Item(kHorizontalFlip));
        int flip = 0;
        EXPECT_TRUE(WaitUntil([&] { return camera_->get_HFlip(&flip) == S_OK && flip == 1; }));
        EXPECT_EQ(sheet.Item(kGreyMode) != nullptr, color) << "Color/Gray only on a colour camera";
        if (color) {
            int grey = 0;
            SheetDriver::Click(sheet.Item(kGreyMode));
            EXPECT_TRUE(WaitUntil([&] { return camera_->get_Chrome(&grey) == S_OK && grey == 1; }));
            SheetDriver::Click(sheet.Item(kColorMode));
            EXPECT_TRUE(WaitUntil([&] { return camera_->get_Chrome(&grey) == S_OK && grey == 0; }));
        }

        // Preset: the settings saved under a typed name.
        ASSERT_TRUE(tab(L"Preset"));
        PostMessageW(sheet.Item(kPresetSave), BM_CLICK, 0, 0);
        HWND name = WaitForDialog(sheetThread, L"Name");
        ASSERT_NE(name, nullptr);
        ExpectCentred(name);
        SheetDriver::Type(GetDlgItem(name, kNameEdit), L"night");
        PostMessageW(GetDlgItem(name, IDOK), BM_CLICK, 0, 0);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(name); }));
        EXPECT_TRUE(WaitUntil([&] { return Presets() == 1; }));

        SheetDriver::Click(sheet.FrameButton(L"OK"));
    });

    // A new filter opens the camera again: the settings the pages wrote are its settings.
    Stop();
    ReleaseGraph();
    BuildGraph();
    std::uint32_t time = 0;
    EXPECT_EQ(camera_->get_ExpoTime(&time), S_OK);
    EXPECT_EQ(time, 1500u);
    std::uint16_t gain = 0;
    EXPECT_EQ(camera_->get_ExpoAGain(&gain), S_OK);
    EXPECT_EQ(gain, gainMin);
    int tenths = 0;
    EXPECT_EQ(camera_->get_TECTarget(&tenths), S_OK);
    EXPECT_EQ(tenths, -125);
    int flip = 0;
    EXPECT_EQ(camera_->get_HFlip(&flip), S_OK);
    EXPECT_EQ(flip, 1);
    int sharpening = 0;
    EXPECT_EQ(camera_->get_Option(OPTION_SHARPENING, &sharpening), S_OK);
    EXPECT_EQ(sharpening & 0xFFFF, 500);
    EXPECT_EQ(Presets(), 1);
}
