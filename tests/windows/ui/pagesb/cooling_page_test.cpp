// The cooling page on a camera: the controls show the camera's cooler, fan, heater and readings,
// and what the user does reaches the camera; typed targets are checked before they are sent.

#include <gtest/gtest.h>

#include <string>

#include "page_camera.h"
#include "page_harness.h"
#include "ui/win32/cooling_property_page.h"
#include "ui/win32/page_messages.h"

using namespace halvec;

namespace {

constexpr int kOn = 1036;
constexpr int kOff = 1038;
constexpr int kTarget = 1044;
constexpr int kFan = 1445;
constexpr int kHeater = 1444;
constexpr int kTemperatureLine = 1450;
constexpr int kPowerLine = 1454;

class CoolingPageTest : public test::PageHarness {
protected:
    void SetUp() override
    {
        PageHarness::SetUp();
        if (IsSkipped())
            return;
        camera.options = {{OPTION_HEAT_MAX, 4},
                          {OPTION_HEAT, 1},
                          {OPTION_TEC_VOLTAGE_MAX, 80},
                          {OPTION_TEC_VOLTAGE, 20}};
    }
    test::PageCamera camera;
};

using Check = CCoolingPropertyPage::TargetCheck;

TEST(CoolingTarget, TypedTextsInDegrees)
{
    struct Case {
        const wchar_t* text;
        Check check;
        int tenths;
    } cases[] = {
        {L"-30.05", Check::kOk, -300},  // -300.5 truncated toward zero
        {L"-30", Check::kOk, -300},
        {L"40", Check::kOk, 400},
        {L"40.09", Check::kOk, 400},
        {L"12.5", Check::kOk, 125},
        {L"+5", Check::kOk, 50},
        {L"-0.09", Check::kOk, 0},
        {L"40.1", Check::kOutOfRange, 0},
        {L"-30.1", Check::kOutOfRange, 0},
        {L"1e30", Check::kOutOfRange, 0},  // far past any int: refused, not converted
        {L"-1e300", Check::kOutOfRange, 0},
        {L"inf", Check::kOutOfRange, 0},
        {L"nan", Check::kOutOfRange, 0},
        {L"abc", Check::kInvalid, 0},
        {L"12abc", Check::kInvalid, 0},
        {L"1,5", Check::kInvalid, 0},  // the decimal point only, whatever the user's locale
        {L" 5", Check::kInvalid, 0},
        {L"", Check::kInvalid, 0},
    };
    for (const Case& c : cases) {
        int tenths = 0;
        EXPECT_EQ(CCoolingPropertyPage::CheckTarget(c.text, &tenths), c.check) << std::wstring(c.text).c_str();
        if (c.check == Check::kOk) {
            EXPECT_EQ(tenths, c.tenths) << std::wstring(c.text).c_str();
        }
    }
}

TEST_F(CoolingPageTest, ShowsTheCamerasCoolingState)
{
    Open(&CCoolingPropertyPage::CreateInstance, camera.Object());
    EXPECT_TRUE(Checked(kOn));
    EXPECT_FALSE(Checked(kOff));
    EXPECT_TRUE(Enabled(kTarget));
    EXPECT_EQ(Text(kTarget), L"-10.0");
    EXPECT_EQ(SliderMax(kFan), 3);
    EXPECT_EQ(SliderPos(kFan), 2);
    EXPECT_TRUE(Enabled(kHeater));
    EXPECT_EQ(SliderMax(kHeater), 4);
    EXPECT_EQ(SliderPos(kHeater), 1);
    EXPECT_EQ(Text(kTemperatureLine), L"Current Temperature: -5.5");
    EXPECT_EQ(Text(kPowerLine), L"Cooling Power: 25.0");  // 20 of 80

    // The timer reads the sensor again; a voltage the camera cannot tell keeps the last power.
    camera.temperature = 123;
    camera.options[OPTION_TEC_VOLTAGE] = -1;
    SendMessageW(dialog_, WM_TIMER, 1, 0);
    EXPECT_EQ(Text(kTemperatureLine), L"Current Temperature: 12.3");
    EXPECT_EQ(Text(kPowerLine), L"Cooling Power: 25.0");

    // A loaded preset may have changed everything.
    camera.tec = 0;
    camera.fan = 1;
    camera.options[OPTION_HEAT] = 3;
    SendMessageW(dialog_, kPresetLoaded, 0, 0);
    EXPECT_TRUE(Checked(kOff));
    EXPECT_FALSE(Enabled(kTarget));
    EXPECT_EQ(SliderPos(kFan), 1);
    EXPECT_EQ(SliderPos(kHeater), 3);
}

TEST_F(CoolingPageTest, FanAndCoolerFollowEachOther)
{
    Open(&CCoolingPropertyPage::CreateInstance, camera.Object());
    MoveSlider(kFan, 0);  // the camera stops the cooler with the fan
    EXPECT_EQ(camera.fan, 0);
    EXPECT_EQ(camera.tec, 0);
    EXPECT_TRUE(Checked(kOff));
    EXPECT_FALSE(Enabled(kTarget));

    Click(kOn);  // the camera starts the fan at full speed with the cooler
    EXPECT_EQ(camera.tec, 1);
    EXPECT_TRUE(Enabled(kTarget));
    EXPECT_EQ(SliderPos(kFan), 3);

    Click(kOff);
    EXPECT_EQ(camera.tec, 0);
    EXPECT_FALSE(Enabled(kTarget));

    MoveSlider(kHeater, 2);
    EXPECT_EQ(camera.options[OPTION_HEAT], 2);
}

TEST_F(CoolingPageTest, TypedTargetIsSentOrRefusedWithAMessage)
{
    Open(&CCoolingPropertyPage::CreateInstance, camera.Object());
    SetText(kTarget, L"-12.5");
    PressEnter(kTarget);
    EXPECT_EQ(camera.target, -125);
    EXPECT_TRUE(TakeMessageBoxes().empty());

    SetText(kTarget, L"40.1");
    PressEnter(kTarget);
    EXPECT_EQ(camera.target, -125);
    EXPECT_EQ(TakeMessageBoxes(), std::vector<std::wstring>{L"The input value is out of range [-30.0, 40.0]."});

    // Typing marks the page dirty; Apply sends the target or fails with the message.
    EXPECT_EQ(page_->IsPageDirty(), S_OK);
    SetText(kTarget, L"abc");
    EXPECT_EQ(page_->Apply(), E_UNEXPECTED);
    EXPECT_EQ(TakeMessageBoxes(), std::vector<std::wstring>{L"The input value is invalid."});
    EXPECT_EQ(camera.target, -125);
    SetText(kTarget, L"5");
    EXPECT_EQ(page_->Apply(), S_OK);
    EXPECT_EQ(camera.target, 50);
    EXPECT_EQ(page_->IsPageDirty(), S_FALSE);

    // With the cooler off the target is not sent.
    Click(kOff);
    SetText(kTarget, L"7");
    PressEnter(kTarget);
    EXPECT_EQ(camera.target, 50);
}

TEST_F(CoolingPageTest, CameraWithoutCoolerOrHeater)
{
    camera.cooled = false;
    camera.options.clear();
    Open(&CCoolingPropertyPage::CreateInstance, camera.Object());
    EXPECT_FALSE(Enabled(kOn));
    EXPECT_FALSE(Enabled(kOff));
    EXPECT_FALSE(Enabled(kTarget));
    EXPECT_EQ(Text(kTarget), L"");
    EXPECT_FALSE(Enabled(kFan));
    EXPECT_FALSE(Enabled(kHeater));
    EXPECT_EQ(Text(kTemperatureLine), L"");
    EXPECT_EQ(Text(kPowerLine), L"");
}

}  // namespace
