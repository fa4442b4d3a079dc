#pragma once
// The misc page of 8-bit colour cameras that can skip: colour or grey output and sampling.

#include "ui/win32/misc_property_page.h"

namespace halvec {

class CMisc5AscomPropertyPage : public CMiscPropertyPage {
public:
    explicit CMisc5AscomPropertyPage(IUnknown* outer);
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
};

}  // namespace halvec
