/*
 * Shows the camera's conversion gain, sharpening and denoise options and writes each change to the
 * camera as the user makes it. OnActivate sets up the controls, lets Refresh fill them from the
 * camera, and only then sets m_bActive. Until that flag is set, clicks and slider messages write
 * nothing. A loaded preset runs Refresh again, so the controls follow the camera's new values.
 */
#include "ui/win32/advanced_property_page.h"

#include <commctrl.h>

#include "transport/model_info.h"
#include "ui/win32/page_controls.h"
#include "ui/win32/page_messages.h"
#include "ui/win32/page_number.h"

namespace halvec {

namespace {

constexpr int kDialogId = 1104;
constexpr int kTitleId = 132;
// The three ids must stay consecutive, from kHighGain to kHdrGain: CheckRadioButton in Refresh
// clears that whole range.
constexpr int kHighGain = 1034;  // CG 1
constexpr int kLowGain = 1035;   // CG 0
constexpr int kHdrGain = 1036;   // CG 2
constexpr int kSharpnessSlider = 1445;
constexpr int kDenoiseSlider = 1444;
constexpr int kSharpnessMaxLabel = 1348;
constexpr int kDenoiseMaxLabel = 1349;
constexpr int kSharpnessValue = 1352;
constexpr int kDenoiseValue = 1353;
constexpr int kSharpnessMax = 500;
constexpr int kDenoiseMax = 100;

void ShowNumber(HWND dialog, int id, int value)
{
    // Room for any 32-bit number: sign, ten digits and terminator take 12 units.
    wchar_t text[16];
    FormatPageNumber(text, 16, L"%d", value);
    SetDlgItemTextW(dialog, id, text);
}

// Writes the label as well, because OnSlider, which otherwise updates it, runs only on WM_HSCROLL.
void ShowSlider(HWND dialog, int slider, int label, int value)
{
    ShowNumber(dialog, label, value);
    SendDlgItemMessageW(dialog, slider, TBM_SETPOS, TRUE, value);
}

}  // namespace

CAdvancedPropertyPage::CAdvancedPropertyPage(IUnknown* outer)
    : CMuiPropertyPage(L"HalvecAdvanced", outer, kDialogId, kTitleId)
{
}

CUnknown* WINAPI CAdvancedPropertyPage::CreateInstance(LPUNKNOWN outer, HRESULT* result)
{
    return CreatePageInstance<CAdvancedPropertyPage>(outer, result);
}

// The model's capability word comes through the camera interface the page holds, which every
// face of the filter forwards; the page assumes nothing about the object behind it.
bool CAdvancedPropertyPage::HasHdrGain()
{
    // A failed query counts as a model without the third gain.
    std::uint64_t flags = 0;
    return SUCCEEDED(m_pCamera->get_ModelFlags(&flags)) && (flags & MF_CG3) != 0;
}

HRESULT CAdvancedPropertyPage::OnActivate()
{
    Localise();
    ShowNumber(m_hwnd, kSharpnessMaxLabel, kSharpnessMax);
    ShowNumber(m_hwnd, kDenoiseMaxLabel, kDenoiseMax);
    // The ranges go in before Refresh: a trackbar limits its position to its range, by default 0
    // to 100, so a sharpening of 300 would end up at 100.
    SendDlgItemMessageW(m_hwnd, kSharpnessSlider, TBM_SETRANGE, TRUE, MAKELPARAM(0, kSharpnessMax));
    SendDlgItemMessageW(m_hwnd, kDenoiseSlider, TBM_SETRANGE, TRUE, MAKELPARAM(0, kDenoiseMax));
    Refresh();
    // Refresh never enables a control, so this button stays disabled through later refreshes.
    if (!HasHdrGain())
        EnableWindow(GetDlgItem(m_hwnd, kHdrGain), FALSE);
    m_bActive = true;
    return S_OK;
}

void CAdvancedPropertyPage::Refresh()
{
    int gain = 0;
    if (FAILED(m_pCamera->get_Option(OPTION_CG, &gain))) {
        for (int id : {kHighGain, kLowGain, kHdrGain})
            EnableWindow(GetDlgItem(m_hwnd, id), FALSE);
    } else {
        // A gain other than 0, 1 or 2 gives id 0, which matches no button, so all three end up
        // unchecked.
        const int checked = gain == 1 ? kHighGain : gain == 0 ? kLowGain : gain == 2 ? kHdrGain : 0;
        CheckRadioButton(m_hwnd, kHighGain, kHdrGain, checked);
    }
    int sharpening = 0;
    // Only the low 16 bits are shown as the strength: 0x00020064 reads as 100.
    if (SUCCEEDED(m_pCamera->get_Option(OPTION_SHARPENING, &sharpening)))
        ShowSlider(m_hwnd, kSharpnessSlider, kSharpnessValue, sharpening & 0xFFFF);
    int denoise = 0;
    if (FAILED(m_pCamera->get_Option(OPTION_DENOISE, &denoise))) {
        EnableWindow(GetDlgItem(m_hwnd, kDenoiseSlider), FALSE);
    } else {
        ShowSlider(m_hwnd, kDenoiseSlider, kDenoiseValue, denoise);
    }
}

void CAdvancedPropertyPage::OnSlider(HWND slider)
{
    // Asks the control itself, as WM_HSCROLL carries the position only for thumb movements, not
    // for keys or clicks in the channel.
    const int position = static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0));
    if (slider == GetDlgItem(m_hwnd, kSharpnessSlider)) {
        ShowNumber(m_hwnd, kSharpnessValue, position);
        m_pCamera->put_Option(OPTION_SHARPENING, position);
    } else if (slider == GetDlgItem(m_hwnd, kDenoiseSlider)) {
        ShowNumber(m_hwnd, kDenoiseValue, position);
        m_pCamera->put_Option(OPTION_DENOISE, position);
    }
}

INT_PTR CAdvancedPropertyPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (!m_bActive || HIWORD(wParam) != BN_CLICKED)
            break;
        if (LOWORD(wParam) == kHighGain)
            m_pCamera->put_Option(OPTION_CG, 1);
        else if (LOWORD(wParam) == kLowGain)
            m_pCamera->put_Option(OPTION_CG, 0);
        else if (LOWORD(wParam) == kHdrGain && HasHdrGain())
            m_pCamera->put_Option(OPTION_CG, 2);
        break;
    case WM_HSCROLL:
        if (m_bActive)
            OnSlider(reinterpret_cast<HWND>(lParam));
        break;
    // Answered here without the base class; the commands and slider messages above still go on to
    // it.
    case kPresetLoaded:
        Refresh();
        return TRUE;
    default:
        break;
    }
    return CMuiPropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}

}  // namespace halvec
