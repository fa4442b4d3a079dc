#pragma once
// The preview resolution page of cameras with one resolution: there is only index 0.

#include "ui/win32/size_property_page.h"

namespace halvec {

class CSize10PropertyPage : public CSizePropertyPage {
public:
    explicit CSize10PropertyPage(IUnknown* outer);
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);

    void ReadSizeButtons() override;
};

}  // namespace halvec
