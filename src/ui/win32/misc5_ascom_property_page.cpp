/*
 * Binds the shared misc page code to dialog template 1095, with colour/grey and sampling on and
 * contrast/gamma off.
 */
#include "ui/win32/misc5_ascom_property_page.h"

#include "ui/win32/page_controls.h"

namespace halvec {

CMisc5AscomPropertyPage::CMisc5AscomPropertyPage(IUnknown* outer) : CMiscPropertyPage(outer, 1095, {true, true, false})
{
}

CUnknown* CMisc5AscomPropertyPage::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    return CreatePageInstance<CMisc5AscomPropertyPage>(outer, hr);
}

}  // namespace halvec
