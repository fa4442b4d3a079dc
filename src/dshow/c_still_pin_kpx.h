#pragma once
// The "~Still" pin: delivers one frame at the still resolution each time a client triggers a
// still through the filter's IAMVideoControl.

#include "dshow/kpx_pin.h"

namespace halvec {

class CStillPinKpx : public CKpxPin {
public:
    CStillPinKpx(HRESULT* hr, CCamera* filter);

protected:
    // Waits for a command (S_FALSE) or a trigger, then takes the still into the sample: S_OK,
    // S_FALSE for none, or the failure that ends the stream.
    HRESULT FillBuffer(IMediaSample* sample) override;
};

}  // namespace halvec
