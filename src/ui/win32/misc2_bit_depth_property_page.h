#pragma once
// The misc page of monochrome cameras deeper than 8 bits: contrast, gamma and bit depth.

#include "ui/win32/misc_property_page.h"

namespace halvec {

class CMisc2BitDepthPropertyPage : public CMiscPropertyPage {
public:
    explicit CMisc2BitDepthPropertyPage(IUnknown* outer);
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
};

}  // namespace halvec
