#pragma once
// The preview and still resolution page of cameras with up to eight of each.

#include "ui/win32/size_property_page.h"

namespace halvec {

class CSize88PropertyPage : public CSizePropertyPage {
public:
    explicit CSize88PropertyPage(IUnknown* outer);
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
};

}  // namespace halvec
