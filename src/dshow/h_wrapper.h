#pragma once
// The holder of one camera instance. A filter keeps it through a shared pointer; in .NET hosts
// every index-0 filter shares one holder, so the camera's start and stop are counted here, by
// all the pins of all the filters that hold it.

#include <mutex>

#include "camera_face/ferrux_interfaces.h"

namespace halvec {

struct HWrapper {
    FerruxImplBase* pCam = nullptr;  // null when no camera was opened
    // Set by IAMStreamConfig::SetFormat on the pins, never cleared.
    bool bPreviewFormatSet = false;
    bool bStillFormatSet = false;
    // Streaming threads of every filter on this holder that asked to capture.
    std::mutex captureLock;
    int captureRefs = 0;
};

}  // namespace halvec
