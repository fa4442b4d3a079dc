// The size, colour and misc pages on a camera: their controls show the camera's values, and
// driving the controls changes the camera's values.

#include <gtest/gtest.h>

#include "dshow/page_templates.h"
#include "page_harness.h"
#include "ui/win32/bit_depth_message.h"
#include "ui/win32/color_rgb_property_page.h"
#include "ui/win32/exposure_property_page.h"
#include "ui/win32/misc2_property_page.h"
#include "ui/win32/misc4_ascom_property_page.h"
#include "ui/win32/misc5_bit_depth_ascom_property_page.h"
#include "ui/win32/size10_property_page.h"
#include "ui/win32/size22_property_page.h"
#include "ui/win32/size88_property_page.h"

using namespace halvec;
using namespace halvec::test;

namespace {

class Pages : public PageTest {};

// ---- size pages -------------------------------------------------------------------------

constexpr int kPreview0 = 1034;
// Button i of each group stands for size index i: the preview pair sets the camera's res, the
// still pair its stillRes.
constexpr int kPreview1 = 1035;
constexpr int kStill0 = 1038;
constexpr int kStill1 = 1039;

// Follows one choice through the page: from the camera to the captions and checks at activation,
// then back through clicks and Apply. The camera is set up before open, because the first checks
// read the controls right after activation.
TEST_F(Pages, SizeButtonsShowTheSizesAndApplyWritesTheChoice)
{
    SettingsCamera& camera = newCamera();
    camera.sizes = {{6224, 4168}, {3104, 2084}};
    camera.res = 1;
    HWND dialog = open<CSize22PropertyPage>(&camera);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(text(dialog, kPreview0), L"6224 * 4168");
    EXPECT_EQ(text(dialog, kPreview1), L"3104 * 2084");
    EXPECT_EQ(text(dialog, kStill0), L"6224 * 4168");  // still i has the size of preview i
    EXPECT_TRUE(checked(dialog, kPreview1));
    EXPECT_TRUE(checked(dialog, kStill0));

    // Apply without a change writes the current indexes again.
    camera.res = 0;
    // The camera was set to 0 without the page being told, so the 1 read back can only come from
    // the page's own choice, the checked kPreview1.
    EXPECT_EQ(page()->Apply(), S_OK);
    EXPECT_EQ(camera.res, 1u);

    // A click writes the choice at once; Apply writes it again.
    const auto press = [&](int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); };
    // BM_CLICK lets the button run its own click and notify the dialog, whereas click() sets the
    // check and sends the command by hand. Here the page therefore meets the state a real radio
    // group leaves behind.
    press(kPreview0);
    EXPECT_EQ(camera.res, 0u);
    press(kStill1);
    EXPECT_EQ(camera.stillRes, 1u);
    EXPECT_EQ(page()->Apply(), S_OK);
    EXPECT_EQ(camera.res, 0u);
    EXPECT_EQ(camera.stillRes, 1u);

    // A started camera refuses: the page still answers S_OK, the camera stays, and the buttons
    // show the camera's choice again.
    camera.started = true;
    // SetRes now answers E_UNEXPECTED and leaves res at 0. The click was on kPreview1, so the page
    // has to move the check back to kPreview0 to agree with the camera.
    press(kPreview1);
    EXPECT_EQ(camera.res, 0u);
    EXPECT_TRUE(checked(dialog, kPreview0));
    EXPECT_FALSE(checked(dialog, kPreview1));
    EXPECT_EQ(page()->Apply(), S_OK);
    EXPECT_EQ(camera.res, 0u);
}

// This test looks at the controls and not at stillRes. With stillCount at 1 the camera's
// put_StillRes accepts index 0 alone and would refuse the second still with E_INVALIDARG.
TEST_F(Pages, OneStillResolutionOffersTheSecondStillOnlyWithTheSecondPreview)
{
    SettingsCamera& camera = newCamera();
    camera.stillCount = 1;
    HWND dialog = open<CSize22PropertyPage>(&camera);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(enabled(dialog, kStill1));  // preview 0 at activation

    // click() changes one button and leaves its neighbours alone, so moving a radio choice takes
    // two calls: old button off, then new button on. In this order the last command finds exactly
    // one preview checked.
    click(dialog, kPreview0, false);
    click(dialog, kPreview1);
    EXPECT_TRUE(enabled(dialog, kStill1));
    click(dialog, kStill0, false);
    click(dialog, kStill1);

    click(dialog, kPreview1, false);
    click(dialog, kPreview0);
    // The second still was checked a moment ago. Going back to preview 0 must both grey it and
    // hand the check to the first still, or a disabled button would remain the choice.
    EXPECT_FALSE(enabled(dialog, kStill1));
    EXPECT_FALSE(checked(dialog, kStill1));
    EXPECT_TRUE(checked(dialog, kStill0));

    // Activated with preview 1, the still choice starts at the first.
    SettingsCamera& second = newCamera();
    // The fields are written directly, past put_StillRes, which would refuse index 1 here. That
    // gives a camera whose stored still index is 1 while the page is expected to start at still 0.
    second.stillCount = 1;
    second.res = 1;
    second.stillRes = 1;
    // Both pages now live in the same parent window. open() tells their dialogs apart by the page
    // pointer each dialog keeps, and the first camera's reference stays valid because a deque does
    // not move its elements when it grows.
    HWND other = open<CSize22PropertyPage>(&second);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(checked(other, kStill0));
    EXPECT_TRUE(enabled(other, kStill1));
}

// Covers the two special cases of Apply: a page with a single size, which has no real choice to
// read, and a page whose site has been taken away.
TEST_F(Pages, SizePagesApplyOnlyWithASiteAndTheOneSizePageAlwaysIndexZero)
{
    SettingsCamera& camera = newCamera();
    camera.sizes = {{1280, 960}};
    camera.res = 0;
    HWND dialog = open<CSize10PropertyPage>(&camera);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(text(dialog, kPreview0), L"1280 * 960");
    click(dialog, kPreview0, false);  // no button checked: still index 0
    EXPECT_EQ(page()->Apply(), S_OK);
    EXPECT_EQ(camera.res, 0u);
    // The dialog is closed before the site goes, in the order TearDown uses too. Without a site,
    // Apply must answer E_UNEXPECTED.
    page()->Deactivate();
    page()->SetPageSite(nullptr);
    EXPECT_EQ(page()->Apply(), E_UNEXPECTED);
    // The site is given back so that TearDown, which takes it away again, finds this page in the
    // same state as any other.
    page()->SetPageSite(&site_);
}

TEST_F(Pages, EightSizePageLabelsWhatTheCameraHas)
{
    SettingsCamera& camera = newCamera();
    camera.sizes = {{800, 600}, {400, 300}, {200, 150}};
    camera.res = 2;
    HWND dialog = open<CSize88PropertyPage>(&camera);
    ASSERT_NE(dialog, nullptr);
    // The camera has three sizes for a page of eight. Controls 1453 and 1463 both show the entry
    // at index 2, 200 * 150, and res = 2 puts the check on 1453.
    EXPECT_EQ(text(dialog, 1453), L"200 * 150");
    EXPECT_EQ(text(dialog, 1463), L"200 * 150");
    EXPECT_TRUE(checked(dialog, 1453));
    click(dialog, 1453, false);
    // Control 1452 is one before 1453, so it stands for index 1, the value Apply must leave in
    // res.
    click(dialog, 1452);
    EXPECT_EQ(page()->Apply(), S_OK);
    EXPECT_EQ(camera.res, 1u);
}

// ---- colour page ------------------------------------------------------------------------

constexpr int kRed = 1079, kGreen = 1077, kBlue = 1081;
constexpr int kRedLabel = 1080, kGreenLabel = 1078;
// The gamma label shows the camera's number divided by 100 with two decimals: 180 reads 1.80 and
// 20 reads 0.20.
constexpr int kGamma = 1074, kGammaLabel = 1071;

// Runs both directions for each slider, then the three default buttons. The values the sliders
// leave behind are what the buttons later have to clear, so the order of the parts matters.
TEST_F(Pages, ColorSlidersWriteTheCameraAndShowItsValues)
{
    SettingsCamera& camera = newCamera();
    // The gains are held in the order red, green, blue, so index 0 is what the red slider shows.
    camera.wb[0] = 12;
    camera.hue = -30;
    camera.gamma = 180;
    HWND dialog = open<CColorRgbPropertyPage>(&camera);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(sliderPos(dialog, kRed), 12);
    EXPECT_EQ(text(dialog, kRedLabel), L"12");
    EXPECT_EQ(sliderMin(dialog, kRed), -127);
    EXPECT_EQ(sliderPos(dialog, 1156), -30);
    EXPECT_EQ(text(dialog, kGammaLabel), L"1.80");

    // The value is a pointer into the camera, so the loop reads what the setter stored after the
    // slide and not a copy from before it.
    struct Case {
        int slider;
        int label;
        int position;
        const int* value;
        const wchar_t* shown;
    };
    // Two positions lie on the edge of what the camera accepts: -64 is the lowest brightness and
    // 20 the lowest gamma. One step further, the setter would answer E_INVALIDARG and the old
    // value would stay.
    const Case cases[] = {
        {1156, 1160, 90, &camera.hue, L"90"},
        {1076, 1073, 200, &camera.saturation, L"200"},
        {1157, 1164, -64, &camera.brightness, L"-64"},
        {1075, 1072, 55, &camera.contrast, L"55"},
        {kGamma, kGammaLabel, 20, &camera.gamma, L"0.20"},
    };
    for (const Case& c : cases) {
        slide(dialog, c.slider, c.position);
        EXPECT_EQ(*c.value, c.position) << c.slider;
        EXPECT_EQ(text(dialog, c.label), c.shown) << c.slider;
    }

    // Green moved: red and blue as the camera holds them now, not as the page showed them.
    camera.wb[0] = -40;
    camera.wb[2] = 77;
    // put_WhiteBalanceGain takes all three gains at once, so moving one slider means fetching the
    // other two first. If the page sent its own slider positions, red would return to 12 and blue
    // to 0 instead of keeping -40 and 77.
    slide(dialog, kGreen, 5);
    EXPECT_EQ(camera.wb[0], -40);
    EXPECT_EQ(camera.wb[1], 5);
    EXPECT_EQ(camera.wb[2], 77);
    EXPECT_EQ(text(dialog, kGreenLabel), L"5");

    // Control 1004 puts the gains back to 0, from -40, 5 and 77, and the sliders must follow the
    // camera.
    click(dialog, 1004);
    EXPECT_EQ(camera.wb[0], 0);
    EXPECT_EQ(camera.wb[2], 0);
    EXPECT_EQ(sliderPos(dialog, kBlue), 0);
    // Control 1010 resets hue, saturation and brightness, which the loop left at 90, 200 and -64.
    // Saturation goes back to 128, the middle of its range, and not to 0.
    click(dialog, 1010);
    EXPECT_EQ(camera.hue, 0);
    EXPECT_EQ(camera.saturation, 128);
    EXPECT_EQ(camera.brightness, 0);
    EXPECT_EQ(sliderPos(dialog, 1076), 128);
    // Control 1023 covers contrast and gamma, left at 55 and 20 by the loop. Neutral gamma is 100,
    // shown as 1.00.
    click(dialog, 1023);
    EXPECT_EQ(camera.contrast, 0);
    EXPECT_EQ(camera.gamma, 100);
    EXPECT_EQ(text(dialog, kGammaLabel), L"1.00");
}

TEST_F(Pages, OneShotWhiteBalanceMovesTheSlidersWhenTheCameraReports)
{
    SettingsCamera& camera = newCamera();
    HWND dialog = open<CColorRgbPropertyPage>(&camera);
    ASSERT_NE(dialog, nullptr);
    // The click makes the page hand a callback and its context to AwbInit. This camera only stores
    // them, so nothing is measured and the test decides when the report comes.
    click(dialog, 1055);
    ASSERT_NE(camera.awbFn, nullptr);
    EXPECT_EQ(sliderPos(dialog, kRed), 0);  // not at the click

    // The camera's thread reports: it only posts; the page reads the gains on its own thread.
    camera.wb[0] = 30;
    camera.wb[1] = -8;
    camera.wb[2] = 101;
    const int gains[3] = {30, -8, 101};
    // The report is made by calling the stored callback with the stored context. The same gains
    // were put into the camera first, because the page reads them from there once it handles its
    // message.
    camera.awbFn(gains, camera.awbCtx);
    EXPECT_EQ(sliderPos(dialog, kRed), 0);
    // The posted message is dispatched only inside pumpUntil, which is why red still read 0 above.
    // Blue is the value waited for, and red and green are checked once it has arrived.
    ASSERT_TRUE(pumpUntil([&] { return sliderPos(dialog, kBlue) == 101; }));
    EXPECT_EQ(sliderPos(dialog, kRed), 30);
    EXPECT_EQ(text(dialog, kGreenLabel), L"-8");
}

// ---- misc pages -------------------------------------------------------------------------

constexpr int kSpeed = 1445;
constexpr int kHFlip = 1222, kVFlip = 1223;
constexpr int kColor = 1007, kGrey = 1008;
constexpr int kBin = 1320, kSkip = 1321;
constexpr int kBitsHigh = 1002, kBits8 = 1003;
constexpr int kLowNoise = 1472, kHighFullwell = 1469;

// Speed, vertical flip, grey and skip are moved off their defaults before the page opens, so
// controls that merely kept their initial state would fail the first checks.
TEST_F(Pages, MiscPageShowsAndWritesEachFeature)
{
    SettingsCamera& camera = newCamera();
    camera.speed = 2;
    camera.vflip = 1;
    camera.chrome = 1;
    camera.skip = 1;
    HWND dialog = open<CMisc5BitDepthAscomPropertyPage>(&camera);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(sliderMax(dialog, kSpeed), 3);
    EXPECT_EQ(sliderPos(dialog, kSpeed), 2);
    EXPECT_TRUE(checked(dialog, kVFlip));
    EXPECT_FALSE(checked(dialog, kHFlip));
    EXPECT_TRUE(checked(dialog, kGrey));
    EXPECT_TRUE(checked(dialog, kSkip));
    EXPECT_EQ(text(dialog, kBits8), L"8 Bits");
    // The 12 is the camera's maxBitDepth. The button checked below is the 8-bit one, because
    // highBitDepth starts at 0.
    EXPECT_EQ(text(dialog, kBitsHigh), L"12 Bits");
    EXPECT_TRUE(checked(dialog, kBits8));

    slide(dialog, kSpeed, 0);
    EXPECT_EQ(camera.speed, 0);
    click(dialog, kHFlip);
    EXPECT_EQ(camera.hflip, 1);
    click(dialog, kVFlip, false);
    EXPECT_EQ(camera.vflip, 0);
    // click() does not clear kGrey, so both buttons of the pair read as checked when the command
    // arrives. The page must still take the clicked one: colour, which is chrome 0.
    click(dialog, kColor);
    EXPECT_EQ(camera.chrome, 0);
    click(dialog, kBin);
    EXPECT_EQ(camera.skip, 0);
    click(dialog, kBitsHigh);
    EXPECT_EQ(camera.highBitDepth, 1);
    click(dialog, kLowNoise);
    EXPECT_EQ(camera.lowNoise, 1);
    click(dialog, kHighFullwell);
    EXPECT_EQ(camera.highFullwell, 1);

    camera.hflip = 0;
    camera.speed = 3;
    // Until here the page still shows the horizontal flip as checked and the speed as 0. After
    // this message its controls must match the camera's new values, unchecked and 3.
    SendMessageW(dialog, 42840, 0, 0);
    EXPECT_FALSE(checked(dialog, kHFlip));
    EXPECT_EQ(sliderPos(dialog, kSpeed), 3);
}

TEST_F(Pages, MiscPageIgnoresFeaturesItDoesNotOffer)
{
    SettingsCamera& camera = newCamera();
    camera.maxBitDepth = 8;
    HWND dialog = open<CMisc4AscomPropertyPage>(&camera);
    ASSERT_NE(dialog, nullptr);
    // Sampling, contrast and bit depth are not this page's: their commands do nothing.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kSkip, BN_CLICKED), 0);
    // The commands go straight to the dialog with no control handle, as if a control with that id
    // had been clicked. The page must recognise that the id is not its own and leave the camera
    // alone.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kBitsHigh, BN_CLICKED), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1023, BN_CLICKED), 0);
    camera.contrast = 9;
    EXPECT_EQ(camera.skip, 0);
    EXPECT_EQ(camera.highBitDepth, 0);
    EXPECT_EQ(camera.contrast, 9);
    // A control the page does offer still works after the ignored commands.
    click(dialog, kGrey);
    EXPECT_EQ(camera.chrome, 1);
}

TEST_F(Pages, MonochromeMiscPageSetsContrastAndGamma)
{
    SettingsCamera& camera = newCamera();
    // A monochrome camera answers S_OK from get_Mono and refuses both white balance calls with
    // E_NOTIMPL, so this page has to manage with contrast and gamma.
    camera.mono = true;
    camera.gamma = 150;
    HWND dialog = open<CMisc2PropertyPage>(&camera);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(text(dialog, kGammaLabel), L"1.50");
    // -100 is the lowest contrast the camera takes and 180, used below, the highest gamma, so the
    // sliders must reach these limits without going past them.
    slide(dialog, 1075, -100);
    EXPECT_EQ(camera.contrast, -100);
    slide(dialog, kGamma, 180);
    EXPECT_EQ(camera.gamma, 180);
    EXPECT_EQ(text(dialog, kGammaLabel), L"1.80");
    click(dialog, 1023);
    EXPECT_EQ(camera.contrast, 0);
    EXPECT_EQ(camera.gamma, 100);
    EXPECT_EQ(sliderPos(dialog, kGamma), 100);
}

TEST_F(Pages, SensorModeBoxesFollowWhatTheCameraHas)
{
    // The first two members are what the camera has; the other three are what the page must then
    // show.
    struct Case {
        bool lowNoise;
        bool highFullwell;
        bool lowNoiseShown;
        bool lowNoiseEnabled;
        bool highFullwellShown;
    };
    // Shown and enabled are separate window states. In the last row the low-noise box is hidden
    // yet still counts as enabled, since only the second row, high full-well without low noise,
    // greys it.
    const Case cases[] = {
        {true, true, true, true, true},
        {false, true, true, false, true},  // beside high full-well: greyed
        {true, false, true, true, false},
        {false, false, false, true, false},  // neither box
    };
    for (const Case& c : cases) {
        SettingsCamera& camera = newCamera();
        camera.hasLowNoise = c.lowNoise;
        camera.hasHighFullwell = c.highFullwell;
        // Written directly, so the value is there even when the feature is off. get_Option then
        // hides it behind E_NOTIMPL, which is why the check mark is tested only for cameras that
        // have low noise.
        camera.lowNoise = 1;
        HWND dialog = open<CMisc2PropertyPage>(&camera);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(shown(dialog, kLowNoise), c.lowNoiseShown) << c.lowNoise << c.highFullwell;
        EXPECT_EQ(enabled(dialog, kLowNoise), c.lowNoiseEnabled) << c.lowNoise << c.highFullwell;
        EXPECT_EQ(shown(dialog, kHighFullwell), c.highFullwellShown) << c.lowNoise << c.highFullwell;
        if (c.lowNoise) {
            EXPECT_TRUE(checked(dialog, kLowNoise));
        }
        // The newest page is the last in pages_. Closing its dialog here keeps the cases from
        // piling up in one parent window; the page object itself is kept until TearDown.
        page(pages_.size() - 1)->Deactivate();
    }
}

// Counts the bit-depth messages that reach a window outside the sheet, and a marker.
constexpr UINT kMarker = WM_APP + 1;
// A window procedure is a plain function without access to the test, so its findings go through
// globals, which the test resets before it relies on them.
int g_strayBitDepthMessages = 0;
bool g_markerArrived = false;
// Serves both the outside window and its child. Every message is also passed to DefWindowProcW,
// which window creation and destruction depend on.
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kBitDepthChanged)
        ++g_strayBitDepthMessages;
    if (message == kMarker)
        g_markerArrived = true;
    return DefWindowProcW(window, message, wParam, lParam);
}

// Checks the way from one page to another: a bit depth click on the misc page must make the
// exposure page read its range again, and the message must not leave the sheet.
TEST_F(Pages, BitDepthChangeReachesTheSheetsPagesEvenWhenRefused)
{
    SettingsCamera& camera = newCamera();
    // put_BitDepth now answers RPC_E_WRONG_THREAD and leaves highBitDepth untouched.
    camera.refuseBitDepth = true;
    HWND misc = open<CMisc5BitDepthAscomPropertyPage>(&camera);
    HWND exposure = open<CExposurePropertyPage>(&camera);
    ASSERT_NE(misc, nullptr);
    ASSERT_NE(exposure, nullptr);
    EXPECT_EQ(sliderMax(exposure, 1056), 31);

    WNDCLASSW counting = {};
    counting.lpfnWndProc = &CountingProc;
    counting.hInstance = GetModuleHandleW(nullptr);
    counting.lpszClassName = L"PagesaOutsideWindow";
    RegisterClassW(&counting);
    // A top-level window of the same thread with no tie to the pages' parent. Its child below
    // catches a broadcast that also walks into the children of foreign windows.
    HWND outsider = CreateWindowExW(0, L"PagesaOutsideWindow", L"outside", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr,
                                    nullptr, GetModuleHandleW(nullptr), nullptr);
    HWND outsiderChild = CreateWindowExW(0, L"PagesaOutsideWindow", L"child", WS_CHILD, 0, 0, 10, 10, outsider, nullptr,
                                         GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(outsiderChild, nullptr);
    g_strayBitDepthMessages = 0;

    // The camera refuses the change but another thread of its own made it already.
    camera.highBitDepth = 1;
    // The click itself changes nothing in the camera. The exposure page can learn of the new depth
    // only if the misc page sends its message after a refusal too.
    click(misc, kBitsHigh);
    // The slider's end goes from 31 at 8 bits to 496, which is 31 * 16, at 12 bits.
    ASSERT_TRUE(pumpUntil([&] { return sliderMax(exposure, 1056) == 496; }));
    // A marker message after the broadcast: once it arrived, any stray one would have too.
    g_markerArrived = false;
    // Messages posted to one thread's windows are taken in the order they were posted, so the
    // marker cannot overtake a bit depth message posted earlier.
    PostMessageW(outsiderChild, kMarker, 0, 0);
    ASSERT_TRUE(pumpUntil([] { return g_markerArrived; }));
    EXPECT_EQ(g_strayBitDepthMessages, 0);
    // Destroying the outside window destroys its child as well.
    DestroyWindow(outsider);
}

// ---- class factory ----------------------------------------------------------------------

TEST_F(Pages, EveryPageOfTheseKindsIsServedAsAPropertyPage)
{
    const Page kinds[] = {Page::kSize10,
                          Page::kSize20,
                          Page::kSize30,
                          Page::kSize40,
                          Page::kSize22,
                          Page::kSize33,
                          Page::kSize88,
                          Page::kExposure,
                          Page::kMisc2,
                          Page::kMisc2BitDepth,
                          Page::kColorRgb,
                          Page::kMisc4Ascom,
                          Page::kMisc4BitDepthAscom,
                          Page::kMisc5BitDepthAscom,
                          Page::kMisc5Ascom};
    // The table is indexed by the enum's value, so its entries have to stand in the order of Page.
    for (Page kind : kinds) {
        const PageTemplate& entry = g_pageTemplates[static_cast<std::size_t>(kind)];
        // An entry without a creator would crash the call below, so the test stops here and prints
        // the kind.
        ASSERT_NE(entry.creator, nullptr) << static_cast<int>(kind);
        HRESULT hr = S_OK;
        CUnknown* object = entry.creator(nullptr, &hr);
        ASSERT_NE(object, nullptr);
        ComPtr<IPropertyPage> ipage;
        // A new object starts without a reference. This query takes the first one, and when ipage
        // goes out of scope at the end of the round the page is deleted.
        ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IPropertyPage, ipage.putVoid()), S_OK);
        // Each has its template and title in this module.
        PROPPAGEINFO info = {};
        // The page has neither site nor camera at this point; its description must be available
        // before it is connected.
        ASSERT_EQ(ipage->GetPageInfo(&info), S_OK) << static_cast<int>(kind);
        EXPECT_GT(info.size.cx, 0);
        // The title was allocated by the page with the COM task allocator and belongs to the
        // caller.
        CoTaskMemFree(info.pszTitle);
    }
}

}  // namespace
