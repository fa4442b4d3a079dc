// The advanced page on a camera: conversion gain, sharpening and denoise shown from and written
// to the camera's options; HDR gain only where the model has it.

#include <gtest/gtest.h>

#include "page_camera.h"
#include "page_harness.h"
#include "transport/model_info.h"
#include "ui/win32/advanced_property_page.h"
#include "ui/win32/page_messages.h"

using namespace halvec;

namespace {

constexpr int kHcg = 1034;
constexpr int kLcg = 1035;
constexpr int kHdr = 1036;
constexpr int kSharpness = 1445;
constexpr int kDenoise = 1444;
constexpr int kSharpnessMax = 1348;
constexpr int kDenoiseMax = 1349;
constexpr int kSharpnessValue = 1352;
constexpr int kDenoiseValue = 1353;

class AdvancedPageTest : public test::PageHarness {
protected:
    void SetUp() override
    {
        PageHarness::SetUp();
        // A skip in the base SetUp only ends that function, so this one has to check for it before
        // going on.
        if (IsSkipped())
            return;
        // The sharpening option carries more than the strength in its high bits.
        camera.options = {{OPTION_CG, 0}, {OPTION_SHARPENING, (7 << 16) | 250}, {OPTION_DENOISE, 40}};
    }
    // Sends the notification straight to the dialog with no control handle, so it arrives even
    // when the button itself is disabled.
    void ClickCommand(int id) { SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    test::PageCamera camera;
};

TEST_F(AdvancedPageTest, ShowsAndWritesTheOptions)
{
    camera.modelFlags = MF_CG3;
    Open(&CAdvancedPropertyPage::CreateInstance, camera.Object());
    EXPECT_TRUE(Checked(kLcg));
    EXPECT_TRUE(Enabled(kHdr));
    EXPECT_EQ(Text(kSharpnessMax), L"500");
    EXPECT_EQ(Text(kDenoiseMax), L"100");
    EXPECT_EQ(SliderMax(kSharpness), 500);
    // The camera holds 7 * 65536 + 250 = 459002 here; just the low 16 bits, 250, may reach the
    // slider.
    EXPECT_EQ(SliderPos(kSharpness), 250);
    EXPECT_EQ(Text(kSharpnessValue), L"250");
    EXPECT_EQ(SliderPos(kDenoise), 40);
    EXPECT_EQ(Text(kDenoiseValue), L"40");

    // The page starts on kLcg, so each click has a value to change: 0 to 1, then 2, then back to
    // 0.
    Click(kHcg);
    EXPECT_EQ(camera.options[OPTION_CG], 1);
    Click(kHdr);
    EXPECT_EQ(camera.options[OPTION_CG], 2);
    Click(kLcg);
    EXPECT_EQ(camera.options[OPTION_CG], 0);

    MoveSlider(kSharpness, 321);
    // The page writes the bare strength: the 7 from the high bits is not carried over.
    EXPECT_EQ(camera.options[OPTION_SHARPENING], 321);
    EXPECT_EQ(Text(kSharpnessValue), L"321");
    MoveSlider(kDenoise, 99);
    EXPECT_EQ(camera.options[OPTION_DENOISE], 99);
    EXPECT_EQ(Text(kDenoiseValue), L"99");

    // These values change behind the page, as a loaded preset would change them. kLcg was clicked
    // last, so a page that did not read the camera again would fail the checks below.
    camera.options[OPTION_CG] = 2;
    camera.options[OPTION_DENOISE] = 5;
    SendMessageW(dialog_, kPresetLoaded, 0, 0);
    EXPECT_TRUE(Checked(kHdr));
    EXPECT_FALSE(Checked(kLcg));
    EXPECT_EQ(SliderPos(kDenoise), 5);
}

TEST_F(AdvancedPageTest, HdrGainOnlyWhereTheModelHasIt)
{
    // OPTION_CG is present and modelFlags is left alone, so it is the model, not a lacking option,
    // that disables kHdr.
    Open(&CAdvancedPropertyPage::CreateInstance, camera.Object());
    EXPECT_FALSE(Enabled(kHdr));
    ClickCommand(kHdr);  // even a notification that gets through changes nothing
    EXPECT_EQ(camera.options[OPTION_CG], 0);
}

TEST_F(AdvancedPageTest, OptionsTheCameraLacksDisableTheirControls)
{
    // Replaces the whole map: get_Option now fails for OPTION_CG and OPTION_DENOISE, and the
    // sharpening value comes without high bits.
    camera.options = {{OPTION_SHARPENING, 100}};
    Open(&CAdvancedPropertyPage::CreateInstance, camera.Object());
    EXPECT_FALSE(Enabled(kHcg));
    EXPECT_FALSE(Enabled(kLcg));
    EXPECT_FALSE(Enabled(kHdr));
    EXPECT_FALSE(Enabled(kDenoise));
    EXPECT_TRUE(Enabled(kSharpness));
    EXPECT_EQ(SliderPos(kSharpness), 100);
}

}  // namespace
