/*
 * Registers the common-control classes and scales layout sizes from 96 DPI.
 */
#include "ui/win32/page_controls.h"

#include "dshow_base/dshow_platform.h"

#include <commctrl.h>

namespace halvec {

void InitPageControls()
{
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_UPDOWN_CLASS | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
}

int ScaleForDpi(int pixels)
{
    // Measured on the first call and kept for the process, with 96 as the fallback. At 144 DPI, 50
    // pixels become 75.
    static const int dpi = [] {
        HDC screen = GetDC(nullptr);
        const int value = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
        if (screen)
            ReleaseDC(nullptr, screen);
        return value > 0 ? value : 96;
    }();
    return pixels * dpi / 96;
}

}  // namespace halvec
