#include "ui/win32/misc4_bit_depth_ascom_property_page.h"

#include "ui/win32/page_controls.h"

namespace halvec {

CMisc4BitDepthAscomPropertyPage::CMisc4BitDepthAscomPropertyPage(IUnknown* outer)
    : CMiscPropertyPage(outer, 1100, {true, false, false})
{
}

CUnknown* CMisc4BitDepthAscomPropertyPage::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    return CreatePageInstance<CMisc4BitDepthAscomPropertyPage>(outer, hr);
}

}  // namespace halvec
