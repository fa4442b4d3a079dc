/*
 * Drives the cooler, fan and heater and shows temperature and cooling power. OnActivate fills the
 * controls and starts a timer whose ticks run ShowStatus. The radios and the two sliders write to
 * the camera at once, while the typed target waits for Enter or for the frame's Apply, both of
 * which go through ApplyTarget. Since cooler and fan influence each other, changing one rereads
 * the other.
 */
#include "ui/win32/cooling_property_page.h"

#include <commctrl.h>

#include "ui/win32/mui.h"
#include "ui/win32/page_controls.h"
#include "ui/win32/page_messages.h"
#include "ui/win32/page_number.h"

namespace halvec {

namespace {

constexpr int kDialogId = 128;
constexpr int kTitleId = 119;
constexpr int kCoolerOn = 1036;
constexpr int kCoolerOff = 1038;
constexpr int kTargetEdit = 1044;
constexpr int kFanSlider = 1445;
constexpr int kHeaterSlider = 1444;
constexpr int kTemperatureLine = 1450;
constexpr int kPowerLine = 1454;
constexpr UINT kTargetEnter = 1034;
constexpr UINT_PTR kStatusTimer = 1;
constexpr UINT kStatusPeriodMs = 1000;
// The cooler's target range in tenths of a degree.
constexpr int kTargetMin = -300;
constexpr int kTargetMax = 400;
constexpr int kTargetChars = 256;

// The range goes first, because the trackbar clamps a position to the range it has at that moment.
// Both limits are packed into one 32-bit parameter, so maximum must fit in 16 bits.
void SetSlider(HWND dialog, int id, int maximum, int position)
{
    HWND slider = GetDlgItem(dialog, id);
    SendMessageW(slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, maximum));
    SendMessageW(slider, TBM_SETPOS, TRUE, position);
}

int SliderPosition(HWND dialog, int id) { return static_cast<int>(SendDlgItemMessageW(dialog, id, TBM_GETPOS, 0, 0)); }

}  // namespace

CCoolingPropertyPage::CCoolingPropertyPage(IUnknown* outer)
    : CMuiPropertyPage(L"HalvecCooling", outer, kDialogId, kTitleId), m_targetHook(kTargetEnter)
{
}

CUnknown* WINAPI CCoolingPropertyPage::CreateInstance(LPUNKNOWN outer, HRESULT* result)
{
    return CreatePageInstance<CCoolingPropertyPage>(outer, result);
}

// Typing 12.34 gives 123.4 and is stored as 123. At the edges, 40.05 gives 400.5, which passes and
// becomes 400, while 41 gives 410 and is refused. tenths is written only for kOk.
CCoolingPropertyPage::TargetCheck CCoolingPropertyPage::CheckTarget(const wchar_t* text, int* tenths)
{
    double degrees = 0;
    if (!ParsePageNumber(text, &degrees))
        return TargetCheck::kInvalid;
    // The range is tested on the scaled value before it becomes an integer, so that huge
    // numbers, infinities and NaN are refused instead of overflowing the conversion; the
    // bounds are one past the range because the conversion truncates toward zero.
    const double scaled = degrees * 10;
    // The test is written as a negated "inside" check because both comparisons are false for NaN,
    // which therefore counts as out of range.
    if (!(scaled > kTargetMin - 1 && scaled < kTargetMax + 1))
        return TargetCheck::kOutOfRange;
    *tenths = static_cast<int>(scaled);
    return TargetCheck::kOk;
}

HRESULT CCoolingPropertyPage::OnActivate()
{
    Localise();
    int heatMax = 0;
    HWND heater = GetDlgItem(m_hwnd, kHeaterSlider);
    // Without a readable maximum the heater slider has no meaningful range, so it is disabled.
    // Otherwise the range must be in place before Refresh sets the position.
    if (FAILED(m_pCamera->get_Option(OPTION_HEAT_MAX, &heatMax))) {
        EnableWindow(heater, FALSE);
    } else {
        SendMessageW(heater, TBM_SETRANGE, TRUE, MAKELPARAM(0, heatMax));
    }
    Refresh();
    SetTimer(m_hwnd, kStatusTimer, kStatusPeriodMs, nullptr);  // ends with the dialog
    // Set after Refresh: filling the target edit raises EN_CHANGE, which would mark a freshly
    // opened page as changed if the page were already active.
    m_bActive = true;
    return S_OK;
}

// Only the target is left to apply, as the other controls have already written their values. A
// refused target returns a failure to the caller.
HRESULT CCoolingPropertyPage::OnApplyChanges()
{
    if (!m_pCamera)
        return E_POINTER;
    return ApplyTarget();
}

void CCoolingPropertyPage::Refresh()
{
    std::uint16_t fan = 0;
    HWND fanSlider = GetDlgItem(m_hwnd, kFanSlider);
    // Only E_NOTIMPL counts as having no fan; other failures leave the slider enabled.
    if (m_pCamera->get_Fan(&fan) == E_NOTIMPL) {
        EnableWindow(fanSlider, FALSE);
    } else {
        EnableWindow(fanSlider, TRUE);
        SetSlider(m_hwnd, kFanSlider, m_pCamera->get_FanMaxSpeed(), fan);
    }
    ShowCooler();
    int target = 0;
    if (m_pCamera->get_TECTarget(&target) == E_NOTIMPL) {
        SetDlgItemTextW(m_hwnd, kTargetEdit, L"");
    } else {
        wchar_t text[32];
        // The camera holds the target in tenths, so -105 is shown as -10.5, the same unit
        // CheckTarget expects back.
        FormatPageNumber(text, 32, L"%.1f", target / 10.0);
        SetDlgItemTextW(m_hwnd, kTargetEdit, text);
    }
    ShowStatus();
    int heat = 0;
    if (SUCCEEDED(m_pCamera->get_Option(OPTION_HEAT, &heat)))
        SendDlgItemMessageW(m_hwnd, kHeaterSlider, TBM_SETPOS, TRUE, heat);
}

// The radios and the target edit after the cooler's state.
void CCoolingPropertyPage::ShowCooler()
{
    int on = 0;
    const HRESULT hr = m_pCamera->get_TEC(&on);
    // Three outcomes are kept apart. E_NOTIMPL disables the radios and the edit. Another failure
    // leaves the radios enabled with their current choice but disables the edit. On success the
    // radios follow the state, and the edit is enabled only while the cooler is on.
    const bool present = hr != E_NOTIMPL;
    EnableWindow(GetDlgItem(m_hwnd, kCoolerOn), present);
    EnableWindow(GetDlgItem(m_hwnd, kCoolerOff), present);
    if (present && SUCCEEDED(hr))
        CheckRadioButton(m_hwnd, kCoolerOn, kCoolerOff, on ? kCoolerOn : kCoolerOff);
    EnableWindow(GetDlgItem(m_hwnd, kTargetEdit), present && SUCCEEDED(hr) && on);
}

// Runs on each timer tick as well as from Refresh, so failures are handled quietly: the
// temperature line is emptied and no message is shown.
void CCoolingPropertyPage::ShowStatus()
{
    wchar_t text[128];
    std::int16_t temperature = 0;
    if (FAILED(m_pCamera->get_Temperature(&temperature))) {
        SetDlgItemTextW(m_hwnd, kTemperatureLine, L"");
    } else {
        FormatPageNumber(text, 128, L"%s: %.1f", MuiTranslate(m_langId, L"Current Temperature"), temperature / 10.0);
        SetDlgItemTextW(m_hwnd, kTemperatureLine, text);
    }
    int voltageMax = 0;
    int voltage = 0;
    m_pCamera->get_Option(OPTION_TEC_VOLTAGE_MAX, &voltageMax);
    m_pCamera->get_Option(OPTION_TEC_VOLTAGE, &voltage);
    // Also keeps the division below from using a zero maximum, the value voltageMax starts with if
    // the read fails without setting it.
    if (voltageMax <= 0 || voltage < 0)
        return;  // the line keeps what it showed
    // The power is a percentage of the maximum voltage: 30 out of 120 reads as 25.0.
    FormatPageNumber(text, 128, L"%s: %.1f", MuiTranslate(m_langId, L"Cooling Power"), voltage * 100.0 / voltageMax);
    SetDlgItemTextW(m_hwnd, kPowerLine, text);
}

void CCoolingPropertyPage::OnCoolerClick(bool on)
{
    if (on) {
        int state = 0;
        // The state itself is not used; the call only finds out whether there is a cooler to
        // switch.
        if (m_pCamera->get_TEC(&state) == E_NOTIMPL)
            return;
        m_pCamera->put_TEC(1);
        EnableWindow(GetDlgItem(m_hwnd, kTargetEdit), TRUE);
        // Switching the cooler on may have raised the fan.
        std::uint16_t fan = 0;
        if (SUCCEEDED(m_pCamera->get_Fan(&fan)))
            SendDlgItemMessageW(m_hwnd, kFanSlider, TBM_SETPOS, TRUE, fan);
    } else {
        m_pCamera->put_TEC(0);
        EnableWindow(GetDlgItem(m_hwnd, kTargetEdit), FALSE);
    }
}

// The reverse of OnCoolerClick: there the cooler may change the fan, here the fan may change the
// cooler, so the radios and the target edit are read again.
void CCoolingPropertyPage::OnFanMoved()
{
    m_pCamera->put_Fan(SliderPosition(m_hwnd, kFanSlider));
    // Fan speed 0 switches the cooler off.
    ShowCooler();
}

// Having nothing to set counts as success: with the cooler off, no target support or an empty edit
// it returns S_OK and the camera keeps its target. Otherwise Apply would fail on a page whose
// target edit is disabled.
HRESULT CCoolingPropertyPage::ApplyTarget()
{
    int on = 0;
    if (FAILED(m_pCamera->get_TEC(&on)) || !on)
        return S_OK;
    int current = 0;
    // Asked only to learn whether the camera supports a target; the value read is not needed.
    if (m_pCamera->get_TECTarget(&current) == E_NOTIMPL)
        return S_OK;
    wchar_t text[kTargetChars] = {};
    GetDlgItemTextW(m_hwnd, kTargetEdit, text, kTargetChars);
    if (!text[0])
        return S_OK;
    int tenths = 0;
    switch (CheckTarget(text, &tenths)) {
    case TargetCheck::kOk:
        m_pCamera->put_TECTarget(tenths);
        return S_OK;
    case TargetCheck::kInvalid:
        SetFocus(GetDlgItem(m_hwnd, kTargetEdit));
        MuiMessageBox(m_langId, m_hwnd, L"The input value is invalid.", L"Error", MB_ICONEXCLAMATION);
        return E_UNEXPECTED;
    case TargetCheck::kOutOfRange:
        SetFocus(GetDlgItem(m_hwnd, kTargetEdit));
        // The limits are shown in degrees, so the message reads [-30.0, 40.0].
        MuiMessageBox(m_langId, m_hwnd, L"The input value is out of range [%.1f, %.1f].", L"Error", MB_ICONEXCLAMATION,
                      kTargetMin / 10.0, kTargetMax / 10.0);
        return E_UNEXPECTED;
    }
    return S_OK;
}

INT_PTR CCoolingPropertyPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // Makes Enter in the target edit arrive here as kTargetEnter, the message given to the
        // hook in the constructor.
        SubclassEdit(&m_targetHook, hwnd, GetDlgItem(hwnd, kTargetEdit));
        break;
    case WM_COMMAND:
        if (!m_bActive)
            break;
        if (LOWORD(wParam) == kTargetEdit && HIWORD(wParam) == EN_CHANGE) {
            // Marks the page as changed on the first edit only; later keystrokes find it already
            // dirty.
            if (!m_bDirty)
                SetDirty();
        } else if (HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == kCoolerOn || LOWORD(wParam) == kCoolerOff)) {
            OnCoolerClick(LOWORD(wParam) == kCoolerOn);
        }
        break;
    case WM_TIMER:
        if (wParam == kStatusTimer)
            ShowStatus();
        break;
    case WM_HSCROLL:
        if (reinterpret_cast<HWND>(lParam) == GetDlgItem(hwnd, kFanSlider)) {
            OnFanMoved();
        } else if (reinterpret_cast<HWND>(lParam) == GetDlgItem(hwnd, kHeaterSlider)) {
            m_pCamera->put_Option(OPTION_HEAT, SliderPosition(hwnd, kHeaterSlider));
        }
        break;
    // The result can be dropped because ApplyTarget has already told the user about a bad value.
    case kTargetEnter:
        ApplyTarget();
        return TRUE;
    case kPresetLoaded:
        Refresh();
        return TRUE;
    default:
        break;
    }
    return CMuiPropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}

}  // namespace halvec
