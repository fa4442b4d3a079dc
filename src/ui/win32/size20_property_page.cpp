/*
 * Gives CSizePropertyPage a dialog with two preview buttons, 1035 standing for index 1, and no
 * still group.
 */
#include "ui/win32/size20_property_page.h"

#include "ui/win32/page_controls.h"

namespace halvec {

CSize20PropertyPage::CSize20PropertyPage(IUnknown* outer) : CSizePropertyPage(outer, 1089, {1034, 1035}, {}) {}

CUnknown* CSize20PropertyPage::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    return CreatePageInstance<CSize20PropertyPage>(outer, hr);
}

}  // namespace halvec
