#pragma once
// The common-control classes (trackbars, up-down buttons, list views) the page dialogs use,
// registered before a page's dialog is created, whatever the host did before; and the one
// creator every page class's CreateInstance is.

#include <new>

#include "dshow_base/unknown.h"

namespace halvec {

void InitPageControls();

// A pixel size of the layout at 96 DPI, scaled to the screen's logical DPI.
int ScaleForDpi(int pixels);

// A new page for the class factory; E_OUTOFMEMORY through the result when allocation fails.
template <class Page>
CUnknown* CreatePageInstance(IUnknown* outer, HRESULT* result)
{
    InitPageControls();
    auto* page = new (std::nothrow) Page(outer);
    if (!page && result)
        *result = E_OUTOFMEMORY;
    return page;
}

}  // namespace halvec
