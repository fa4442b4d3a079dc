#pragma once
// The base of the pages whose controls write to the camera at once: button clicks and slider
// moves (while the page is active) go to OnButton and OnSlider, and a loaded preset refreshes
// the page.

#include "ui/win32/mui_property_page.h"

namespace halvec {

class CControlPropertyPage : public CMuiPropertyPage {
public:
    using CMuiPropertyPage::CMuiPropertyPage;

    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    virtual void Refresh() = 0;
    virtual void OnButton(int id) = 0;
    virtual void OnSlider(int id, int position) = 0;
};

}  // namespace halvec
