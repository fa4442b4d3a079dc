#pragma once
// The preview resolution page of cameras with three resolutions.

#include "ui/win32/size_property_page.h"

namespace halvec {

class CSize30PropertyPage : public CSizePropertyPage {
public:
    explicit CSize30PropertyPage(IUnknown* outer);
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
};

}  // namespace halvec
