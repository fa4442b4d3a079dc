#include "transport/platform_usb_backends.h"

namespace halvec {

// No USB stack natively: only the simulator serves devices here.
std::vector<std::shared_ptr<UsbBackend>> platformUsbBackends() { return {}; }

}  // namespace halvec
