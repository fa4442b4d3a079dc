/*
 * Binds the shared misc page code to dialog template 1102; the depth buttons follow the connected
 * camera, not a feature flag.
 */
#include "ui/win32/misc5_bit_depth_ascom_property_page.h"

#include "ui/win32/page_controls.h"

namespace halvec {

CMisc5BitDepthAscomPropertyPage::CMisc5BitDepthAscomPropertyPage(IUnknown* outer)
    : CMiscPropertyPage(outer, 1102, {true, true, false})
{
}

CUnknown* CMisc5BitDepthAscomPropertyPage::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    return CreatePageInstance<CMisc5BitDepthAscomPropertyPage>(outer, hr);
}

}  // namespace halvec
