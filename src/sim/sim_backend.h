#pragma once
// The USB back end of the simulated cameras: claims the ids of attached simulated devices and
// opens them. Registered ahead of the platform back ends when the first device is attached.

#include "transport/usb_io.h"

namespace halvec::sim {

class SimBackend : public UsbBackend {
public:
    bool claims(const UsbOpenRequest& request) const override;
    UsbError open(const UsbOpenRequest& request, std::unique_ptr<UsbDevice>& device) override;

    // Adds the back end to the seam's registry (once per process).
    static void install();
};

}  // namespace halvec::sim
