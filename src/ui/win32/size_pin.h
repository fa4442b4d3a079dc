#pragma once
// What a resolution page needs from the pin it edits: whether the pin's filter streams (the
// camera cannot change its resolution then), and a new connection at the pin's current
// resolution once the camera has changed it, so the graph carries frames of the new size.

#include "dshow_base/dshow_platform.h"

namespace halvec {

// True while the pin's filter is paused or running; false for an object that is no pin.
bool PinStreams(IPin* pin);

// Connects the pin again, through its graph, with the media type of its current format.
// Nothing for an unconnected pin or one outside a graph.
HRESULT ReconnectAtCurrentFormat(IPin* pin);

}  // namespace halvec
