#pragma once
// The preview resolution page of cameras with two resolutions.

#include "ui/win32/size_property_page.h"

namespace halvec {

class CSize20PropertyPage : public CSizePropertyPage {
public:
    explicit CSize20PropertyPage(IUnknown* outer);
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
};

}  // namespace halvec
