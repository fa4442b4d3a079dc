/*
 * Gives CSizePropertyPage four preview buttons; 1038 is preview index 3 here, though other size
 * pages use it for a still.
 */
#include "ui/win32/size40_property_page.h"

#include "ui/win32/page_controls.h"

namespace halvec {

CSize40PropertyPage::CSize40PropertyPage(IUnknown* outer) : CSizePropertyPage(outer, 1105, {1034, 1035, 1036, 1038}, {})
{
}

CUnknown* CSize40PropertyPage::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    return CreatePageInstance<CSize40PropertyPage>(outer, hr);
}

}  // namespace halvec
