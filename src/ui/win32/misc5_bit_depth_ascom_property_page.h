#pragma once
// The misc page of deeper colour cameras that can skip: colour or grey, sampling and bit depth.

#include "ui/win32/misc_property_page.h"

namespace halvec {

class CMisc5BitDepthAscomPropertyPage : public CMiscPropertyPage {
public:
    explicit CMisc5BitDepthAscomPropertyPage(IUnknown* outer);
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
};

}  // namespace halvec
