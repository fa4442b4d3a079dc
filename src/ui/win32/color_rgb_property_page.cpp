/*
 * Shows the camera's colour values and writes each user change straight back. OnActivate sets the
 * slider ranges and then fills the controls from the camera through Refresh. After that the base
 * class passes slider moves to OnSlider and clicks to OnButton. The one-shot white balance takes a
 * longer path: AwbInit starts it, its callback posts kWhiteBalanceDone to the page, and the
 * message handler rereads the gains on the window's own thread.
 */
#include "ui/win32/color_rgb_property_page.h"

#include "ui/win32/dialog_controls.h"
#include "ui/win32/page_controls.h"
#include "ui/win32/page_messages.h"

namespace halvec {

namespace {

constexpr int kDialogId = 1096;
constexpr int kTitleId = 113;
// Posted to the page itself when the one-shot white balance has finished.
constexpr UINT kWhiteBalanceDone = 2025;

// White-balance sliders and labels, red, green, blue: the camera's gain order.
constexpr int kWbSliders[3] = {1079, 1077, 1081};
constexpr int kWbLabels[3] = {1080, 1078, 1082};
constexpr int kWbGainRange = 127;

// One row ties a slider and its label to a range, a default and the camera's getter and setter, so
// range setup, refresh and slider writes can share one loop.
struct IntSetting {
    int slider;
    int label;
    int minimum;
    int maximum;
    int defaultValue;
    HRESULT (HALVEC_COMCALL IFerrux::*get)(int*);
    HRESULT (HALVEC_COMCALL IFerrux::*put)(int);
};
// Indexes into kSettings: they must follow the order of its rows, or the default buttons reset the
// wrong value.
constexpr int kHue = 0, kSaturation = 1, kBrightness = 2, kContrast = 3;
const IntSetting kSettings[] = {
    {1156, 1160, -180, 180, 0, &IFerrux::get_Hue, &IFerrux::put_Hue},
    {1076, 1073, 0, 255, 128, &IFerrux::get_Saturation, &IFerrux::put_Saturation},
    {1157, 1164, -64, 64, 0, &IFerrux::get_Brightness, &IFerrux::put_Brightness},
    {1075, 1072, -100, 100, 0, &IFerrux::get_Contrast, &IFerrux::put_Contrast},
};
// Gamma has its own branches instead of a kSettings row because its label shows hundredths: 100
// reads as 1.00.
constexpr int kGammaSlider = 1074;
constexpr int kGammaLabel = 1071;
constexpr int kGammaDefault = 100;

constexpr int kWbDefaults = 1004;
constexpr int kWbOnce = 1055;
constexpr int kHsbDefaults = 1010;
constexpr int kContrastGammaDefaults = 1023;

}  // namespace

CColorRgbPropertyPage::CColorRgbPropertyPage(IUnknown* outer)
    : CControlPropertyPage(L"HalvecColorRgb", outer, kDialogId, kTitleId)
{
    InitPageControls();
}

CUnknown* CColorRgbPropertyPage::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    return CreatePageInstance<CColorRgbPropertyPage>(outer, hr);
}

// The window handle comes back as the callback's context. Posting returns without waiting for the
// page, so the camera thread is not held up by the dialog, and IsWindow skips the post once the
// dialog is gone.
void CColorRgbPropertyPage::OnWhiteBalanceDone(const int*, void* window)
{
    HWND page = static_cast<HWND>(window);
    if (IsWindow(page))
        PostMessageW(page, kWhiteBalanceDone, 0, 0);
}

// Setting a trackbar position from code sends no WM_HSCROLL, so showing a value does not write it
// back to the camera. A gamma of 85 is labelled 0.85; other values appear as plain integers.
void CColorRgbPropertyPage::Show(int slider, int label, int value)
{
    SetSliderPos(m_hwnd, slider, value);
    if (slider == kGammaSlider)
        SetLabelFixed(m_hwnd, label, L"%.2f", value / 100.0);
    else
        SetLabelInt(m_hwnd, label, value);
}

HRESULT CColorRgbPropertyPage::OnActivate()
{
    Localise();
    // Ranges come before Refresh because a trackbar clamps its position to the current range: a
    // hue of -90 would be lost on a slider that still starts at 0.
    for (int slider : kWbSliders)
        SetSliderRange(m_hwnd, slider, -kWbGainRange, kWbGainRange);
    for (const IntSetting& s : kSettings)
        SetSliderRange(m_hwnd, s.slider, s.minimum, s.maximum);
    SetSliderRange(m_hwnd, kGammaSlider, 20, 180);
    Refresh();
    // Set last: until then the base class sends neither clicks nor slider moves to this page.
    m_bActive = true;
    return S_OK;
}

void CColorRgbPropertyPage::ShowWhiteBalance()
{
    int gains[3] = {};
    if (FAILED(m_pCamera->get_WhiteBalanceGain(gains)))
        return;
    for (int i = 0; i < 3; ++i)
        Show(kWbSliders[i], kWbLabels[i], gains[i]);
}

// A loaded preset can call this at any time, so it checks for the camera and the window itself.
void CColorRgbPropertyPage::Refresh()
{
    if (!m_pCamera || !m_hwnd)
        return;
    ShowWhiteBalance();
    for (const IntSetting& s : kSettings) {
        int value = 0;
        // A value that cannot be read leaves its slider and label as they were.
        if (SUCCEEDED((m_pCamera.get()->*s.get)(&value)))
            Show(s.slider, s.label, value);
    }
    int gamma = 0;
    if (SUCCEEDED(m_pCamera->get_Gamma(&gamma)))
        Show(kGammaSlider, kGammaLabel, gamma);
}

void CColorRgbPropertyPage::OnSlider(int id, int position)
{
    for (int i = 0; i < 3; ++i) {
        if (id != kWbSliders[i])
            continue;
        SetLabelInt(m_hwnd, kWbLabels[i], position);
        // The other two channels as the camera holds them now, not as the page last showed them.
        int gains[3] = {};
        m_pCamera->get_WhiteBalanceGain(gains);
        // With camera gains of 10, -5, 20, moving the green slider to 30 writes 10, 30, 20, since
        // the camera takes all three at once.
        gains[i] = position;
        m_pCamera->put_WhiteBalanceGain(gains);
        return;
    }
    for (const IntSetting& s : kSettings) {
        if (id != s.slider)
            continue;
        SetLabelInt(m_hwnd, s.label, position);
        (m_pCamera.get()->*s.put)(position);
        return;
    }
    if (id == kGammaSlider) {
        SetLabelFixed(m_hwnd, kGammaLabel, L"%.2f", position / 100.0);
        m_pCamera->put_Gamma(position);
    }
}

void CColorRgbPropertyPage::OnButton(int id)
{
    switch (id) {
    case kWbDefaults: {
        int gains[3] = {};
        for (int i = 0; i < 3; ++i)
            Show(kWbSliders[i], kWbLabels[i], 0);
        m_pCamera->put_WhiteBalanceGain(gains);
        break;
    }
    case kHsbDefaults:
        // Contrast is left out here: it is reset together with gamma by the other button.
        for (int i : {kHue, kSaturation, kBrightness}) {
            const IntSetting& s = kSettings[i];
            Show(s.slider, s.label, s.defaultValue);
            (m_pCamera.get()->*s.put)(s.defaultValue);
        }
        break;
    case kContrastGammaDefaults: {
        const IntSetting& contrast = kSettings[kContrast];
        Show(contrast.slider, contrast.label, contrast.defaultValue);
        m_pCamera->put_Contrast(contrast.defaultValue);
        Show(kGammaSlider, kGammaLabel, kGammaDefault);
        m_pCamera->put_Gamma(kGammaDefault);
        break;
    }
    // The new gains are not shown here but when kWhiteBalanceDone arrives.
    case kWbOnce:
        // Needs a started camera in RGB-gain mode; otherwise nothing comes back.
        m_pCamera->AwbInit(&CColorRgbPropertyPage::OnWhiteBalanceDone, m_hwnd);
        break;
    default:
        break;
    }
}

INT_PTR CColorRgbPropertyPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The message was posted, so the camera may have been released before it is handled; hence the
    // check.
    if (message == kWhiteBalanceDone) {
        if (m_pCamera)
            ShowWhiteBalance();
        return TRUE;
    }
    return CControlPropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}

}  // namespace halvec
