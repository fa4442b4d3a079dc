/*
 * Gives CSizePropertyPage a dialog with three preview buttons, 1036 standing for index 2, and no
 * still group.
 */
#include "ui/win32/size30_property_page.h"

#include "ui/win32/page_controls.h"

namespace halvec {

CSize30PropertyPage::CSize30PropertyPage(IUnknown* outer) : CSizePropertyPage(outer, 1103, {1034, 1035, 1036}, {}) {}

CUnknown* CSize30PropertyPage::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    return CreatePageInstance<CSize30PropertyPage>(outer, hr);
}

}  // namespace halvec
