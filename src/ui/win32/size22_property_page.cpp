/*
 * Adds to CSizePropertyPage the rule that ties the still buttons to the preview choice when the
 * camera has a single still resolution.
 */
#include "ui/win32/size22_property_page.h"

#include "ui/win32/dialog_controls.h"
#include "ui/win32/page_controls.h"

namespace halvec {

namespace {

constexpr int kPreview0 = 1034;
constexpr int kPreview1 = 1035;
constexpr int kStill0 = 1038;
constexpr int kStill1 = 1039;

}  // namespace

CSize22PropertyPage::CSize22PropertyPage(IUnknown* outer)
    : CSizePropertyPage(outer, 1087, {kPreview0, kPreview1}, {kStill0, kStill1})
{
}

CUnknown* CSize22PropertyPage::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    return CreatePageInstance<CSize22PropertyPage>(outer, hr);
}

// False without a still interface, so the page then acts like its base.
bool CSize22PropertyPage::OneStill() const { return m_pStill && m_pStill->get_StillResCount() == 1; }

HRESULT CSize22PropertyPage::OnActivate()
{
    // Must come before the base call, which checks the buttons from m_nStillIndex; the base only
    // ever disables buttons, so the one greyed here stays grey.
    if (OneStill()) {
        if (m_nPreviewIndex == 1)
            m_nStillIndex = 0;
        if (m_nPreviewIndex == 0)
            EnableWindow(GetDlgItem(m_hwnd, kStill1), FALSE);
    }
    return CSizePropertyPage::OnActivate();
}

INT_PTR CSize22PropertyPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The still buttons are put right before the base sees the click, because its OnApplyChanges
    // reads them. Choosing the first preview with kStill1 checked moves the check to kStill0, so
    // still index 0 is what gets written.
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && m_bActive && OneStill()) {
        if (LOWORD(wParam) == kPreview0) {
            if (IsChecked(hwnd, kStill1)) {
                SetChecked(hwnd, kStill1, false);
                SetChecked(hwnd, kStill0, true);
            }
            EnableWindow(GetDlgItem(hwnd, kStill1), FALSE);
        } else if (LOWORD(wParam) == kPreview1) {
            EnableWindow(GetDlgItem(hwnd, kStill1), TRUE);
        }
    }
    return CSizePropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}

}  // namespace halvec
