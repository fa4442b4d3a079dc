/*
 * Gives CSizePropertyPage eight buttons per group, where list position is the resolution index:
 * 1453 is preview index 2 and 1463 is still index 2.
 */
#include "ui/win32/size88_property_page.h"

#include "ui/win32/page_controls.h"

namespace halvec {

CSize88PropertyPage::CSize88PropertyPage(IUnknown* outer)
    : CSizePropertyPage(outer, 1092, {1451, 1452, 1453, 1454, 1455, 1456, 1457, 1458},
                        {1461, 1462, 1463, 1464, 1465, 1466, 1467, 1468})
{
}

CUnknown* CSize88PropertyPage::CreateInstance(IUnknown* outer, HRESULT* hr)
{
    return CreatePageInstance<CSize88PropertyPage>(outer, hr);
}

}  // namespace halvec
