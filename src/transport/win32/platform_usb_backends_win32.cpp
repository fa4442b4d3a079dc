#include "transport/platform_usb_backends.h"

namespace halvec {

std::vector<std::shared_ptr<UsbBackend>> platformUsbBackends() { return {}; }

}  // namespace halvec
