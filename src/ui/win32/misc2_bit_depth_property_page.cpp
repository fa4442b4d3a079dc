#include "ui/win32/misc2_bit_depth_property_page.h"

#include "ui/win32/page_controls.h"

namespace halvec {

CMisc2BitDepthPropertyPage::CMisc2BitDepthPropertyPage(IUnknown* outer)
    : CMiscPropertyPage(outer, 1097, {false, false, true})
{
}

CUnknown* CMisc2BitDepthPropertyPage::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    return CreatePageInstance<CMisc2BitDepthPropertyPage>(outer, hr);
}

}  // namespace halvec
