#pragma once
// The misc page of deeper colour cameras that cannot skip: colour or grey output and bit depth.

#include "ui/win32/misc_property_page.h"

namespace halvec {

class CMisc4BitDepthAscomPropertyPage : public CMiscPropertyPage {
public:
    explicit CMisc4BitDepthAscomPropertyPage(IUnknown* outer);
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
};

}  // namespace halvec
