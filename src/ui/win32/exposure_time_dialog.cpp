#include "ui/win32/exposure_time_dialog.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include <commctrl.h>

#include "dshow_base/class_factory.h"
#include "ui/win32/mui.h"
#include "ui/win32/dialog_controls.h"
#include "ui/win32/page_number.h"

namespace halvec {

namespace {

constexpr int kDialogId = 143;
constexpr int kEdit = 1044;
constexpr int kUpDown = 1447;
constexpr int kRangeLabel = 1446;
constexpr int kTextChars = 257;  // 256 characters and the terminator

// The up-down control counts in int: longer ranges stop its arrows at the int maximum, while a
// typed time still reaches the whole range.
int UpDownValue(std::uint32_t time) { return static_cast<int>(std::min<std::uint32_t>(time, INT_MAX)); }

}  // namespace

ExposureTextCheck ReadExposureText(const wchar_t* text, std::uint32_t minimum, std::uint32_t maximum,
                                   std::uint32_t* time)
{
    if (!text || !*text)
        return ExposureTextCheck::kEmpty;
    double ms = 0;
    if (!ParsePageNumber(text, &ms) || !std::isfinite(ms))
        return ExposureTextCheck::kInvalid;
    const double us = std::trunc(ms * 1000.0);
    if (us < minimum || us > maximum)
        return ExposureTextCheck::kOutOfRange;
    *time = static_cast<std::uint32_t>(us);
    return ExposureTextCheck::kValid;
}

bool CExposureTimeDialog::Run(HWND owner)
{
    return DialogBoxParamW(ShellModule(), MAKEINTRESOURCEW(kDialogId), owner, &CExposureTimeDialog::DialogProc,
                           reinterpret_cast<LPARAM>(this)) == IDOK;
}

void CExposureTimeDialog::OnInit(HWND dialog)
{
    SendDlgItemMessageW(dialog, kUpDown, UDM_SETRANGE32, UpDownValue(m_min), UpDownValue(m_max));
    SendDlgItemMessageW(dialog, kUpDown, UDM_SETPOS32, 0, UpDownValue(m_time));
    // The translated word is text, never a format: the numbers are formatted on their own.
    std::wstring range = MuiTranslate(m_langId, L"Range");
    range += L": [" + FormatC(L"%.3f", m_min / 1000.0) + L", " + FormatC(L"%.3f", m_max / 1000.0) + L"] ms";
    SetDlgItemTextW(dialog, kRangeLabel, range.c_str());
    SetDlgItemTextW(dialog, kEdit, FormatC(L"%.3f", m_time / 1000.0).c_str());
    MuiTranslateWindow(dialog);
    EnumChildWindows(dialog, &MuiEnumChildProc, 0);
}

bool CExposureTimeDialog::OnOk(HWND dialog)
{
    wchar_t text[kTextChars] = {};
    GetDlgItemTextW(dialog, kEdit, text, kTextChars);
    std::uint32_t time = 0;
    const wchar_t* problem = nullptr;
    switch (ReadExposureText(text, m_min, m_max, &time)) {
    case ExposureTextCheck::kValid:
        m_time = time;
        return true;
    case ExposureTextCheck::kEmpty:
        problem = L"The exposure time must not be empty.";
        break;
    case ExposureTextCheck::kInvalid:
        problem = L"The exposure time is invalid.";
        break;
    case ExposureTextCheck::kOutOfRange:
        problem = L"The exposure time is out of range.";
        break;
    }
    SetFocus(GetDlgItem(dialog, kEdit));
    MuiMessageBox(m_langId, dialog, problem, L"Error", MB_ICONINFORMATION);
    return false;
}

INT_PTR CALLBACK CExposureTimeDialog::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        reinterpret_cast<CExposureTimeDialog*>(lParam)->OnInit(dialog);
        return TRUE;
    }
    auto* self = reinterpret_cast<CExposureTimeDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (!self)
        return FALSE;
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            if (self->OnOk(dialog))
                EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        if (LOWORD(wParam) == kEdit && HIWORD(wParam) == EN_CHANGE) {
            wchar_t text[kTextChars] = {};
            GetDlgItemTextW(dialog, kEdit, text, kTextChars);
            std::uint32_t time = 0;
            if (ReadExposureText(text, self->m_min, self->m_max, &time) == ExposureTextCheck::kValid)
                SendDlgItemMessageW(dialog, kUpDown, UDM_SETPOS32, 0, UpDownValue(time));
            return TRUE;
        }
        break;
    case WM_VSCROLL:
        if (reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, kUpDown)) {
            const int position = static_cast<int>(SendDlgItemMessageW(dialog, kUpDown, UDM_GETPOS32, 0, 0));
            SetDlgItemTextW(dialog, kEdit, FormatC(L"%.3f", position / 1000.0).c_str());
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

}  // namespace halvec
