#pragma once
// A camera behind the USB seam that answers from a script, the fuzz input: every control
// request and every bulk or pipe read takes its outcome from the next bytes. Each outcome begins
// with one choice byte:
//   control: 0 as a camera would (the ready word, the handshake answer to the host's challenge,
//            OUT data taken whole, IN data from the script), 1 a short answer of a length from
//            the script, 2 a failure (device gone, time-out, cancelled, refused);
//   read:    0 the whole read from the script, 1 a short read, 2 a failure, 3 a zero-length packet.
// Other choice values wrap. Reads finish at once; once the script is spent every request
// fails as if the camera were unplugged, so no call waits.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <string>

#include "transport/scramble.h"
#include "transport/usb_io.h"

namespace halvec::fuzz {

class UsbScript {
public:
    UsbScript(const std::uint8_t* data, std::size_t size) : in_(data, size) {}

    UsbError descriptor(UsbDeviceDescriptor& out);
    UsbError control(const UsbControlSetup& setup, std::uint8_t* data, std::uint32_t length,
                     std::uint32_t* transferred);
    // The outcome of one read of up to length bytes into buffer.
    UsbError read(std::uint8_t* buffer, std::uint32_t length, std::uint32_t* transferred);
    // A number in [lo, hi] from the script (lo when it is spent).
    std::uint32_t number(std::uint32_t lo, std::uint32_t hi);
    bool spent() { return in_.remaining_bytes() == 0; }

private:
    FuzzedDataProvider in_;
    HandshakeBlock challenge_{};
};

// Claims the one id it serves and opens devices on the script.
std::shared_ptr<UsbBackend> makeScriptBackend(std::u16string id, UsbScript& script);

}  // namespace halvec::fuzz
