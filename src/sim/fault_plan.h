#pragma once
// The faults a simulated device can be told to show, per device.

#include <cstdint>

#include "transport/usb_io.h"

namespace halvec::sim {

inline constexpr int kAnyRequest = -1;

// A control request that fails with a Win32 error instead of being answered: 121 (timed out),
// 31 (device gone or request refused), 998 (buffer not accessible), or any other code.
struct ControlFault {
    int request = kAnyRequest;  // bRequest to match, or any
    UsbError error = 31;
    std::uint32_t skip = 0;   // matching requests answered normally first
    std::uint32_t count = 1;  // failures to give; 0 = every matching request from then on
};

// A change to one of the next frames on the bulk pipe.
enum class FrameFaultKind : std::uint8_t {
    Short,     // the frame ends `bytes` early
    Oversize,  // the frame carries `bytes` more than its length
    DropZlp,   // no zero-length packet after a frame at a packet multiple
    ExtraZlp   // a stray zero-length packet after the frame
};

struct FrameFault {
    FrameFaultKind kind = FrameFaultKind::Short;
    std::uint32_t bytes = 0;
};

}  // namespace halvec::sim
