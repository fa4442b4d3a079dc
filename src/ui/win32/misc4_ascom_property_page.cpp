#include "ui/win32/misc4_ascom_property_page.h"

#include "ui/win32/page_controls.h"

namespace halvec {

CMisc4AscomPropertyPage::CMisc4AscomPropertyPage(IUnknown* outer) : CMiscPropertyPage(outer, 1094, {true, false, false})
{
}

CUnknown* CMisc4AscomPropertyPage::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    return CreatePageInstance<CMisc4AscomPropertyPage>(outer, hr);
}

}  // namespace halvec
