#pragma once
// The preview and still resolution page of cameras with two of each. A camera with a single
// still resolution offers the second still button only beside the second preview resolution.

#include "ui/win32/size_property_page.h"

namespace halvec {

class CSize22PropertyPage : public CSizePropertyPage {
public:
    explicit CSize22PropertyPage(IUnknown* outer);
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);

    HRESULT OnActivate() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool OneStill() const;
};

}  // namespace halvec
