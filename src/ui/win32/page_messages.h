#pragma once
// Window messages the property pages post to themselves and to the other pages of the sheet.
// Callbacks from the camera's threads only post these; the page does the work on its own thread.

#include "dshow_base/dshow_platform.h"

namespace halvec {

// A histogram arrived; the first parameter is the block the callback allocated.
inline constexpr UINT kHistogramArrived = 2025;
// The camera's output changed between colour and grey.
inline constexpr UINT kChromeChanged = 2026;
// A preset was loaded: every page of the sheet reads its values again.
inline constexpr UINT kPresetLoaded = 42840;

}  // namespace halvec
