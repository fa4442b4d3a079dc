#pragma once
// Posted by the misc page to every page of its sheet after a bit-depth change, so that the
// exposure page re-reads the black-level range.

#include "dshow_base/dshow_platform.h"

namespace halvec {

inline constexpr UINT kBitDepthChanged = 42848;

}  // namespace halvec
