#pragma once
// The misc page of monochrome 8-bit cameras: with contrast and gamma.

#include "ui/win32/misc_property_page.h"

namespace halvec {

class CMisc2PropertyPage : public CMiscPropertyPage {
public:
    explicit CMisc2PropertyPage(IUnknown* outer);
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
};

}  // namespace halvec
