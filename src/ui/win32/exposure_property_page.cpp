/*
 * Lets the user set exposure time, analog gain and black level. OnConnect reads the camera's
 * limits, OnActivate turns them into slider ranges, and Refresh fills in the current values. The
 * time can be set by slider or through the dialog behind the time button; both paths store it in
 * m_nExpoTime, write it to the camera and update the button. That button is subclassed so that it
 * looks like a label until the mouse is over it.
 */
#include "ui/win32/exposure_property_page.h"

#include <commctrl.h>

#include "ui/win32/exposure_slider_scale.h"
#include "ui/win32/exposure_time_dialog.h"
#include "ui/win32/dialog_controls.h"
#include "ui/win32/page_controls.h"
#include "ui/win32/bit_depth_message.h"
#include "ui/win32/page_messages.h"

namespace halvec {

namespace {

constexpr int kDialogId = 120;
constexpr int kTitleId = 115;
constexpr int kExpoSlider = 1051;
constexpr int kGainSlider = 1053;
constexpr int kGainLabel = 1057;
constexpr int kTimeButton = 1054;
constexpr int kBlackSlider = 1056;
constexpr int kBlackLabel = 1059;
constexpr wchar_t kPageProperty[] = L"{CD907613-4162-51CA-9ABA-C9D3FDE5F905}";

// Black-level maximum at 8 bits, and at the high bit depth by the camera's maximum depth.
constexpr int kBlackMax8 = 31;
// The 8-bit maximum of 31 grows with the depth: times 4 is 124 at 10 bits, times 16 is 496 at 12,
// times 64 is 1984 at 14. Any other depth gets 31 times 256, which is 7936.
int HighDepthBlackMax(int maxBitDepth)
{
    switch (maxBitDepth) {
    case 10:
        return 124;
    case 12:
        return 496;
    case 14:
        return 1984;
    default:
        return 7936;
    }
}

}  // namespace

CExposurePropertyPage::CExposurePropertyPage(IUnknown* outer)
    : CMuiPropertyPage(L"HalvecExposure", outer, kDialogId, kTitleId)
{
    InitPageControls();
}

CUnknown* CExposurePropertyPage::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    return CreatePageInstance<CExposurePropertyPage>(outer, hr);
}

// The limits are read once per connection and used for every later activation. If either range
// cannot be read, the connection fails, so the page does not work with unset limits.
HRESULT CExposurePropertyPage::OnConnect(IUnknown* object)
{
    HRESULT hr = CMuiPropertyPage::OnConnect(object);
    if (FAILED(hr))
        return hr;
    hr = m_pCamera->get_ExpoTimeRange(&m_nExpoMin, &m_nExpoMax, &m_nExpoDef);
    if (FAILED(hr))
        return hr;
    return m_pCamera->get_ExpoAGainRange(&m_nGainMin, &m_nGainMax, &m_nGainDef);
}

HRESULT CExposurePropertyPage::OnActivate()
{
    Localise();
    m_bTimeShown = false;  // a new dialog: its button has no time yet
    SetUpBlackLevel();
    // The time slider moves in steps of this scale, not in time units. Ranges are set before
    // Refresh because a trackbar clamps positions to its range.
    const ExposureSliderScale scale(m_nExpoMin, m_nExpoMax);
    SetSliderRange(m_hwnd, kExpoSlider, scale.lower(), scale.top());
    SetSliderRange(m_hwnd, kGainSlider, m_nGainMin, m_nGainMax);
    Refresh();
    m_bActive = true;
    return S_OK;
}

// The page installs no exposure callback, so it removes none: a host's own callback stays.
HRESULT CExposurePropertyPage::OnDeactivate() { return CMuiPropertyPage::OnDeactivate(); }

// Called again whenever the bit depth changes, because the range depends on it. Range and position
// are therefore set together, range first.
void CExposurePropertyPage::SetUpBlackLevel()
{
    if (!m_pCamera || !m_hwnd)
        return;
    int maximum = kBlackMax8;
    const int maxDepth = m_pCamera->get_MaxBitDepth();
    int high = 0;
    // The wider range needs both a camera capable of more than 8 bits and the high depth switched
    // on. A 12-bit camera gets 0 to 496 in high depth but 0 to 31 otherwise.
    if (maxDepth >= 9 && SUCCEEDED(m_pCamera->get_Option(OPTION_BITDEPTH, &high)) && high)
        maximum = HighDepthBlackMax(maxDepth);
    SetSliderRange(m_hwnd, kBlackSlider, 0, maximum);
    int level = 0;
    // A camera whose black level cannot be read gets a disabled slider at 0.
    if (FAILED(m_pCamera->get_Option(OPTION_BLACKLEVEL, &level))) {
        EnableWindow(GetDlgItem(m_hwnd, kBlackSlider), FALSE);
        SetSliderPos(m_hwnd, kBlackSlider, 0);
        return;
    }
    EnableWindow(GetDlgItem(m_hwnd, kBlackSlider), TRUE);
    SetSliderPos(m_hwnd, kBlackSlider, level);
    SetLabelInt(m_hwnd, kBlackLabel, level);
}

// Also runs for a loaded preset, with no check of m_bActive before it, so it tests the camera and
// the window itself. A value that cannot be read leaves its controls alone.
void CExposurePropertyPage::Refresh()
{
    if (!m_pCamera || !m_hwnd)
        return;
    SetUpBlackLevel();
    std::uint32_t time = 0;
    if (SUCCEEDED(m_pCamera->get_ExpoTime(&time))) {
        m_nExpoTime = time;
        UpdateTimeButton();
        SetSliderPos(m_hwnd, kExpoSlider, ExpoTimeToSlider(time, m_nExpoMin, m_nExpoMax));
    }
    std::uint16_t gain = 0;
    if (SUCCEEDED(m_pCamera->get_ExpoAGain(&gain))) {
        SetSliderPos(m_hwnd, kGainSlider, gain);
        ShowGain(gain);
    }
}

// With a smallest gain of 100, a gain of 250 reads as 2.50. A smallest gain of 0 would mean
// dividing by zero, so the label is then left unchanged.
void CExposurePropertyPage::ShowGain(std::uint16_t gain)
{
    // The label reads as a multiple of the smallest gain.
    if (m_nGainMin)
        SetLabelFixed(m_hwnd, kGainLabel, L"%.2f", static_cast<double>(gain) / m_nGainMin);
}

// The button shows the camera's anti-flicker exposure time, which can differ from the requested
// one in m_nExpoTime.
void CExposurePropertyPage::UpdateTimeButton()
{
    std::uint32_t time = 0;
    if (FAILED(m_pCamera->get_AntiFlickerExpoTime(&time)))
        return;
    // Skips the repaint when the text would stay the same, as often happens while the slider is
    // dragged. m_bTimeShown tells a button without any text yet from one showing a time of 0.
    if (m_bTimeShown && time == m_nShownTime)
        return;
    m_nShownTime = time;
    m_bTimeShown = true;
    HWND button = GetDlgItem(m_hwnd, kTimeButton);
    // The time is in microseconds: 12345 is shown as 12.345ms.
    SetWindowTextW(button, FormatC(L"%.3fms", time / 1000.0).c_str());
    InvalidateRect(button, nullptr, TRUE);
}

void CExposurePropertyPage::OnSlider(HWND slider)
{
    const int id = GetDlgCtrlID(slider);
    const int position = SliderPos(m_hwnd, id);
    if (id == kExpoSlider) {
        // Built from the same limits as the range in OnActivate, so a position converts back to
        // the time it stands for.
        m_nExpoTime = ExposureSliderScale(m_nExpoMin, m_nExpoMax).ToTime(position);
        m_pCamera->put_ExpoTime(m_nExpoTime);
        UpdateTimeButton();
    } else if (id == kGainSlider) {
        // The cast loses nothing, as the slider's range comes from 16-bit gain limits.
        ShowGain(static_cast<std::uint16_t>(position));
        m_pCamera->put_ExpoAGain(static_cast<std::uint16_t>(position));
    } else if (id == kBlackSlider) {
        SetLabelInt(m_hwnd, kBlackLabel, position);
        m_pCamera->put_Option(OPTION_BLACKLEVEL, position);
    }
}

void CExposurePropertyPage::OpenTimeDialog()
{
    // The dialog starts from the time on the button; if that cannot be read, the requested time
    // serves instead.
    std::uint32_t shown = m_nExpoTime;
    m_pCamera->get_AntiFlickerExpoTime(&shown);
    CExposureTimeDialog dialog(m_langId, m_nExpoMin, m_nExpoMax, shown);
    if (!dialog.Run(m_hwnd))
        return;
    m_nExpoTime = dialog.time();
    m_pCamera->put_ExpoTime(m_nExpoTime);
    UpdateTimeButton();
    // Moving the slider from code sends no WM_HSCROLL, so the exact time typed is not replaced by
    // the nearest slider step.
    SetSliderPos(m_hwnd, kExpoSlider, ExpoTimeToSlider(m_nExpoTime, m_nExpoMin, m_nExpoMax));
}

void CExposurePropertyPage::PaintTimeButton(const DRAWITEMSTRUCT& item)
{
    // Away from the mouse the button reads as a label: face colour, text right-aligned.
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
    wchar_t text[64] = {};
    GetWindowTextW(item.hwndItem, text, 64);
    // The drawing context does not come with the dialog's font, so it is selected here; the old
    // font is put back at the end because the context is only borrowed.
    HGDIOBJ font = SelectObject(item.hDC, reinterpret_cast<HFONT>(SendMessageW(m_hwnd, WM_GETFONT, 0, 0)));
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(IsWindowEnabled(item.hwndItem) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    RECT r = item.rcItem;
    DrawTextW(item.hDC, text, -1, &r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    SelectObject(item.hDC, font);
}

// Swaps the button between two looks by changing its type: owner-drawn at rest, painted by
// PaintTimeButton, and an ordinary push button under the mouse. The page is found through a window
// property.
LRESULT CALLBACK CExposurePropertyPage::TimeButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* page = static_cast<CExposurePropertyPage*>(GetPropW(button, kPageProperty));
    if (!page)
        return DefWindowProcW(button, message, wParam, lParam);
    const WNDPROC previous = page->m_pfnButtonProc;
    switch (message) {
    case WM_MOUSEMOVE:
        // Mouse moves arrive in a stream; m_bHover limits the change of style to the first one
        // after the mouse enters.
        if (!page->m_bHover && IsWindowEnabled(button)) {
            page->m_bHover = true;
            SetWindowLongPtrW(button, GWL_STYLE, (GetWindowLongPtrW(button, GWL_STYLE) & ~BS_TYPEMASK) | BS_PUSHBUTTON);
            InvalidateRect(button, nullptr, TRUE);
            // WM_MOUSELEAVE is sent only on request and once per request, so tracking is started
            // anew each time the mouse enters.
            TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, button, 0};
            TrackMouseEvent(&track);
        }
        break;
    case WM_MOUSELEAVE:
        page->m_bHover = false;
        SetWindowLongPtrW(button, GWL_STYLE, (GetWindowLongPtrW(button, GWL_STYLE) & ~BS_TYPEMASK) | BS_OWNERDRAW);
        InvalidateRect(button, nullptr, TRUE);
        break;
    case WM_NCDESTROY:
        // The button lets go of the page before it goes, so no later message reaches it.
        SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        RemovePropW(button, kPageProperty);
        // The page can outlive its dialog, and the next dialog's button must start in the resting
        // state.
        page->m_bHover = false;
        break;
    default:
        break;
    }
    return CallWindowProcW(previous, button, message, wParam, lParam);
}

INT_PTR CExposurePropertyPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        HWND button = GetDlgItem(hwnd, kTimeButton);
        // The property is set before the procedure is swapped, so TimeButtonProc can find the page
        // from its first message.
        SetPropW(button, kPageProperty, this);
        m_pfnButtonProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TimeButtonProc)));
        return TRUE;
    }
    case WM_DRAWITEM:
        if (wParam == kTimeButton) {
            PaintTimeButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        break;
    case WM_COMMAND:
        if (m_bActive && LOWORD(wParam) == kTimeButton && HIWORD(wParam) == BN_CLICKED) {
            OpenTimeDialog();
            return TRUE;
        }
        break;
    case WM_HSCROLL:
        if (m_bActive && lParam) {
            OnSlider(reinterpret_cast<HWND>(lParam));
            return TRUE;
        }
        break;
    case kPresetLoaded:
        Refresh();
        return TRUE;
    // Only the black level depends on the bit depth, so the other controls are not read again.
    case kBitDepthChanged:
        SetUpBlackLevel();
        return TRUE;
    default:
        break;
    }
    return CMuiPropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}

}  // namespace halvec
