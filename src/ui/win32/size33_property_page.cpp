/*
 * Gives CSizePropertyPage three buttons per group; list position sets the index, so 1042 is still
 * index 2.
 */
#include "ui/win32/size33_property_page.h"

#include "ui/win32/page_controls.h"

namespace halvec {

CSize33PropertyPage::CSize33PropertyPage(IUnknown* outer)
    : CSizePropertyPage(outer, 123, {1034, 1035, 1036}, {1038, 1039, 1042})
{
}

CUnknown* CSize33PropertyPage::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    return CreatePageInstance<CSize33PropertyPage>(outer, hr);
}

}  // namespace halvec
