#pragma once
// The preview resolution page of cameras with four resolutions.

#include "ui/win32/size_property_page.h"

namespace halvec {

class CSize40PropertyPage : public CSizePropertyPage {
public:
    explicit CSize40PropertyPage(IUnknown* outer);
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
};

}  // namespace halvec
