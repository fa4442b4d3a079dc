#pragma once
// The "Preview" pin: streams the newest processed frame continuously, time-stamped in a chain
// from sample to sample.

#include "dshow/kpx_pin.h"

namespace halvec {

class CPushPinKpx : public CKpxPin {
public:
    CPushPinKpx(HRESULT* hr, CCamera* filter);

protected:
    // Pulls the newest frame into the sample and stamps it: S_OK, S_FALSE for no frame yet (or
    // a command arrived), or the failure that ends the stream.
    HRESULT FillBuffer(IMediaSample* sample) override;
};

}  // namespace halvec
