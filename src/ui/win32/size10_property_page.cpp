/*
 * Gives CSizePropertyPage a dialog with one preview button and fixes the preview index at 0.
 */
#include "ui/win32/size10_property_page.h"

#include "ui/win32/page_controls.h"

namespace halvec {

CSize10PropertyPage::CSize10PropertyPage(IUnknown* outer) : CSizePropertyPage(outer, 1088, {1034}, {}) {}

CUnknown* CSize10PropertyPage::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    return CreatePageInstance<CSize10PropertyPage>(outer, hr);
}

// Called by the base's OnApplyChanges in place of its scan of the buttons.
void CSize10PropertyPage::ReadSizeButtons() { m_nPreviewIndex = 0; }

}  // namespace halvec
