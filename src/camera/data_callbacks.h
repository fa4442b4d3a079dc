#pragma once
// The client's data callbacks of a stream, as start sets them: the newest form given is the one
// called.

#include "camera_face/ferrux_types.h"

namespace halvec {

struct DataCallbacks {
    FerruxDataCallbackV1 v1 = nullptr;
    FerruxDataCallbackV2 v2 = nullptr;
    FerruxDataCallbackV3 v3 = nullptr;
    FerruxBufferProvider provider = nullptr;
    FerruxDataCallbackV4 v4 = nullptr;
    void* ctx = nullptr;
    bool anyData() const { return v1 || v2 || v3 || v4; }
};

}  // namespace halvec
