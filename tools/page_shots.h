#pragma once
// Screenshots of the property pages an object names (ISpecifyPropertyPages): each page is
// shown alone in a window of its own at the screen's top-left corner, given a moment to fill
// its controls, copied off the screen and written as a 24-bit BMP named after its position and
// title.

#include <string>
#include <vector>

#include "dshow_base/dshow_platform.h"

namespace halvec::tools {

// The files written, in the pages' order; a page that cannot be shown is left out and named in
// `failures`.
std::vector<std::wstring> ShootPages(IUnknown* object, const std::wstring& folder, std::vector<std::wstring>* failures);

}  // namespace halvec::tools
