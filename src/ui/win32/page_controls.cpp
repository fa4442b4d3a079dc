#include "ui/win32/page_controls.h"

#include "dshow/base/dshow_platform.h"

#include <commctrl.h>

namespace halvec {

void InitPageControls()
{
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_UPDOWN_CLASS | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
}

}  // namespace halvec
