#pragma once
// The preview and still resolution page of cameras with three of each.

#include "ui/win32/size_property_page.h"

namespace halvec {

class CSize33PropertyPage : public CSizePropertyPage {
public:
    explicit CSize33PropertyPage(IUnknown* outer);
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
};

}  // namespace halvec
