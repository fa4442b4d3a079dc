// The exposure page on a camera: its cube-root slider scale, the exposure-time text the dialog
// accepts, and the sliders, button and black level against the camera's values.

#include <gtest/gtest.h>

#include <string>

#include "page_harness.h"
#include "ui/win32/bit_depth_message.h"
#include "ui/win32/exposure_property_page.h"
#include "ui/win32/exposure_slider_scale.h"
#include "ui/win32/exposure_time_dialog.h"

using namespace halvec;
using namespace halvec::test;

namespace {

constexpr int kExpoSlider = 1051;
constexpr int kGainSlider = 1053;
constexpr int kGainLabel = 1057;
constexpr int kTimeButton = 1054;
constexpr int kBlackSlider = 1056;
constexpr int kBlackLabel = 1059;

constexpr std::uint32_t kHourUs = 3600000000u;

}  // namespace

// Worked by hand for 100 us .. one hour: T = 3,600,000; L = floor(cbrt(1.296e21) / 1000) + 1 =
// floor(10,902.72) + 1; 10 ms: cbrt(10,000 / 3.6e9) x T = 50,605.4; half travel: 0.5^3 x 3.6e9.
TEST(ExposureSliderScale, CubeRootScaleOverAnHour)
{
    const ExposureSliderScale scale(100, kHourUs);
    EXPECT_EQ(scale.top(), 3600000);
    EXPECT_EQ(scale.lower(), 10903);
    EXPECT_EQ(ExpoTimeToSlider(10000, 100, kHourUs), 50605);
    EXPECT_EQ(scale.ToTime(1800000), 450000000u);
    // The ends give the range exactly.
    EXPECT_EQ(scale.ToTime(scale.lower()), 100u);
    EXPECT_EQ(scale.ToTime(scale.top()), kHourUs);
    // Times off the ends stay on the slider.
    EXPECT_EQ(ExpoTimeToSlider(1, 100, kHourUs), 10903);
    EXPECT_EQ(ExpoTimeToSlider(0xFFFFFFFFu, 100, kHourUs), 3600000);
    // One step above the lower end: (10,904 / T)^3 x 3.6e9 = 100.04, truncated.
    EXPECT_EQ(scale.ToTime(10904), 100u);
}

TEST(ExposureTimeText, MillisecondsReadAsMicrosecondsInRange)
{
    struct Case {
        const wchar_t* text;
        ExposureTextCheck check;
        std::uint32_t time;
    };
    const Case cases[] = {
        {L"1.5", ExposureTextCheck::kValid, 1500},
        {L"0.1", ExposureTextCheck::kValid, 100},          // the minimum
        {L"3600000", ExposureTextCheck::kValid, kHourUs},  // the maximum
        {L"+2", ExposureTextCheck::kValid, 2000},
        {L"", ExposureTextCheck::kEmpty, 0},
        {L"1,5", ExposureTextCheck::kInvalid, 0},  // a decimal comma is no number here
        {L"abc", ExposureTextCheck::kInvalid, 0},
        {L"1.5x", ExposureTextCheck::kInvalid, 0},
        {L"nan", ExposureTextCheck::kInvalid, 0},
        {L"inf", ExposureTextCheck::kInvalid, 0},
        {L"0.0999", ExposureTextCheck::kOutOfRange, 0},  // 99.9 us truncates to 99
        {L"-1", ExposureTextCheck::kOutOfRange, 0},
        {L"3600000.001", ExposureTextCheck::kOutOfRange, 0},
        // As a 32-bit count this would wrap to 100 us and pass.
        {L"4294967.396", ExposureTextCheck::kOutOfRange, 0},
        {L"1e30", ExposureTextCheck::kOutOfRange, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t time = 0;
        EXPECT_EQ(ReadExposureText(c.text, 100, kHourUs, &time), c.check) << c.text;
        EXPECT_EQ(time, c.time) << c.text;
    }
}

class ExposurePage : public PageTest {};

TEST_F(ExposurePage, ShowsTheCameraAndWritesEverySlider)
{
    SettingsCamera& camera = newCamera();
    camera.gain = 150;
    camera.blackLevel = 7;
    HWND dialog = open<CExposurePropertyPage>(&camera);
    ASSERT_NE(dialog, nullptr);

    EXPECT_EQ(sliderMin(dialog, kExpoSlider), 10903);
    EXPECT_EQ(sliderMax(dialog, kExpoSlider), 3600000);
    EXPECT_EQ(sliderPos(dialog, kExpoSlider), 50605);
    EXPECT_EQ(text(dialog, kTimeButton), L"10.000ms");
    EXPECT_EQ(sliderMin(dialog, kGainSlider), 100);
    EXPECT_EQ(sliderMax(dialog, kGainSlider), 500);
    EXPECT_EQ(sliderPos(dialog, kGainSlider), 150);
    EXPECT_EQ(text(dialog, kGainLabel), L"1.50");
    EXPECT_EQ(sliderMax(dialog, kBlackSlider), 31);  // 8 bits in force
    EXPECT_EQ(sliderPos(dialog, kBlackSlider), 7);
    EXPECT_EQ(text(dialog, kBlackLabel), L"7");

    slide(dialog, kExpoSlider, 1800000);
    EXPECT_EQ(camera.expoTime, 450000000u);
    EXPECT_EQ(text(dialog, kTimeButton), L"450000.000ms");
    slide(dialog, kExpoSlider, 3600000);
    EXPECT_EQ(camera.expoTime, kHourUs);
    slide(dialog, kGainSlider, 250);
    EXPECT_EQ(camera.gain, 250);
    EXPECT_EQ(text(dialog, kGainLabel), L"2.50");
    slide(dialog, kBlackSlider, 20);
    EXPECT_EQ(camera.blackLevel, 20);
    EXPECT_EQ(text(dialog, kBlackLabel), L"20");

    // A preset load elsewhere: the page shows the camera again.
    camera.expoTime = 1000000;
    camera.gain = 400;
    SendMessageW(dialog, 42840, 0, 0);
    EXPECT_EQ(text(dialog, kTimeButton), L"1000.000ms");
    EXPECT_EQ(sliderPos(dialog, kGainSlider), 400);
    EXPECT_EQ(text(dialog, kGainLabel), L"4.00");
}

TEST_F(ExposurePage, ClosingThePageKeepsTheHostsExposureCallback)
{
    SettingsCamera& camera = newCamera();
    ASSERT_NE(open<CExposurePropertyPage>(&camera), nullptr);
    ASSERT_EQ(page()->Deactivate(), S_OK);
    EXPECT_EQ(camera.expoCallbackCalls, 0);
}

TEST_F(ExposurePage, BlackLevelFollowsTheBitDepthInForce)
{
    struct Case {
        int maxBitDepth;
        int high;
        int maximum;
    };
    const Case cases[] = {{8, 1, 31}, {10, 0, 31}, {10, 1, 124}, {12, 1, 496}, {14, 1, 1984}, {16, 1, 7936}};
    for (const Case& c : cases) {
        SettingsCamera& camera = newCamera();
        camera.maxBitDepth = c.maxBitDepth;
        camera.highBitDepth = c.high;
        HWND dialog = open<CExposurePropertyPage>(&camera);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(sliderMax(dialog, kBlackSlider), c.maximum) << c.maxBitDepth << "/" << c.high;
        page(pages_.size() - 1)->Deactivate();
    }

    // The misc page's bit-depth change arrives as a message: the range is read again.
    SettingsCamera& camera = newCamera();
    HWND dialog = open<CExposurePropertyPage>(&camera);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(sliderMax(dialog, kBlackSlider), 31);
    camera.highBitDepth = 1;
    SendMessageW(dialog, kBitDepthChanged, 0, 0);
    EXPECT_EQ(sliderMax(dialog, kBlackSlider), 496);
}

TEST_F(ExposurePage, WithoutBlackLevelTheSliderIsDisabledAtZero)
{
    SettingsCamera& camera = newCamera();
    camera.hasBlackLevel = false;
    HWND dialog = open<CExposurePropertyPage>(&camera);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(enabled(dialog, kBlackSlider));
    EXPECT_EQ(sliderPos(dialog, kBlackSlider), 0);
}

namespace {

// Drives the modal exposure-time dialog from a timer of the test's thread, which the dialog's
// own message loop runs: each tick does the next step on whatever window is up.
struct DialogScript {
    int step = 0;
    int ticks = 0;
    bool busy = false;
    std::wstring range, prefilled, problem;
};
DialogScript g_script;

std::wstring ItemText(HWND window, int id)
{
    wchar_t buffer[256] = {};
    GetDlgItemTextW(window, id, buffer, 256);
    return buffer;
}

HWND ThreadWindowTitled(const wchar_t* title)
{
    struct Search {
        const wchar_t* title;
        HWND found;
    } search = {title, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM lParam) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lParam);
            wchar_t caption[64] = {};
            GetWindowTextW(window, caption, 64);
            if (IsWindowVisible(window) && std::wstring(caption) == s->title) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void CALLBACK DialogScriptTick(HWND, UINT, UINT_PTR, DWORD)
{
    DialogScript& s = g_script;
    if (s.busy)
        return;
    s.busy = true;
    HWND dialog = ThreadWindowTitled(L"Exposure Time");
    HWND box = ThreadWindowTitled(L"Error");
    if (++s.ticks > 200) {  // ten seconds: give up rather than hang the suite
        if (box)
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        if (dialog)
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    } else if (s.step == 0 && dialog) {
        s.range = ItemText(dialog, 1446);
        s.prefilled = ItemText(dialog, 1044);
        SetDlgItemTextW(dialog, 1044, L"");
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        s.step = 1;
    } else if (s.step == 1 && box) {
        s.problem = ItemText(box, 0xFFFF);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        s.step = 2;
    } else if (s.step == 2 && dialog && !box) {
        SetDlgItemTextW(dialog, 1044, L"1.5");
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        s.step = 3;
    }
    s.busy = false;
}

}  // namespace

TEST_F(ExposurePage, TypedTimeIsCheckedThenSetInMilliseconds)
{
    SettingsCamera& camera = newCamera();
    HWND dialog = open<CExposurePropertyPage>(&camera);
    ASSERT_NE(dialog, nullptr);
    g_script = DialogScript{};
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &DialogScriptTick);
    click(dialog, kTimeButton);  // returns when the modal dialog has closed
    KillTimer(nullptr, timer);

    EXPECT_EQ(g_script.step, 3);
    EXPECT_EQ(g_script.range, L"Range: [0.100, 3600000.000] ms");
    EXPECT_EQ(g_script.prefilled, L"10.000");
    EXPECT_EQ(g_script.problem, L"The exposure time must not be empty.");
    EXPECT_EQ(camera.expoTime, 1500u);
    EXPECT_EQ(text(dialog, kTimeButton), L"1.500ms");
    EXPECT_EQ(sliderPos(dialog, kExpoSlider), ExpoTimeToSlider(1500, 100, kHourUs));
}
