#pragma once
// The misc page of 8-bit colour cameras that cannot skip: with colour or grey output.

#include "ui/win32/misc_property_page.h"

namespace halvec {

class CMisc4AscomPropertyPage : public CMiscPropertyPage {
public:
    explicit CMisc4AscomPropertyPage(IUnknown* outer);
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
};

}  // namespace halvec
