/*
 * Turns window messages into calls on the derived page's hooks and passes the rest to
 * CMuiPropertyPage.
 */
#include "ui/win32/control_property_page.h"

#include "ui/win32/dialog_controls.h"
#include "ui/win32/page_messages.h"

namespace halvec {

INT_PTR CControlPropertyPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (m_bActive && m_pCamera && HIWORD(wParam) == BN_CLICKED) {
            OnButton(LOWORD(wParam));
            return TRUE;
        }
        break;
    case WM_HSCROLL:
        // lParam is null when a window's own scroll bar sends the message, leaving no control to
        // identify.
        if (m_bActive && m_pCamera && lParam) {
            const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
            OnSlider(id, SliderPos(hwnd, id));
            return TRUE;
        }
        break;
    // Sent on without checking m_bActive or m_pCamera, so Refresh must cope with either being
    // unset.
    case kPresetLoaded:
        Refresh();
        return TRUE;
    default:
        break;
    }
    return CMuiPropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}

}  // namespace halvec
