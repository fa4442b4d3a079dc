#include "transport/platform_usb_backends.h"

#include "transport/win32/kernel_driver_backend.h"
#include "transport/win32/winusb_backend.h"

namespace halvec {

std::vector<std::shared_ptr<UsbBackend>> platformUsbBackends()
{
    return {std::make_shared<WinUsbBackend>(), std::make_shared<KernelDriverBackend>()};
}

}  // namespace halvec
