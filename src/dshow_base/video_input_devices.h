#pragma once
// The video-input devices the system device enumerator lists, by friendly name: the one loop
// hosts and tests use to find a capture device.

#include <functional>
#include <string>

#include "dshow_base/dshow_platform.h"

namespace halvec {

// Calls visit for each device with a friendly name, in the enumerator's order, until it answers
// true. S_OK when the category could be listed (S_FALSE when it is empty), else the failure.
HRESULT VisitVideoInputDevices(const std::function<bool(const std::wstring& friendlyName, IMoniker* moniker)>& visit);

}  // namespace halvec
