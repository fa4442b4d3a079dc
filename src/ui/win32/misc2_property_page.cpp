#include "ui/win32/misc2_property_page.h"

#include "ui/win32/page_controls.h"

namespace halvec {

CMisc2PropertyPage::CMisc2PropertyPage(IUnknown* outer) : CMiscPropertyPage(outer, 1086, {false, false, true}) {}

CUnknown* CMisc2PropertyPage::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    return CreatePageInstance<CMisc2PropertyPage>(outer, hr);
}

}  // namespace halvec
