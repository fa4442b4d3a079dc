#pragma once
// The USB I/O seam below CUsb: one opened camera device and the back ends that open them.
//
// Three back ends implement it: WinUSB and the vendor's kernel driver (Windows build only, in
// transport/win32/) and the simulated camera (src/sim/, both builds). Everything above the seam
// (register protocol, handshake, frame grab, EEPROM) is portable and talks only to UsbDevice.
//
// Results are Win32 error numbers (0 = success), because the transport's recovery logic branches
// on them: 31 (device gone or request refused), 121 (control request timed out), 995 (read
// cancelled), 996 (read still running), 997 (read started, completes later), 998 (buffer not
// accessible: retried through an aligned copy), 5 (device held by another process).
//
// Changes (kept compatible):
//   - none yet.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "os/event.h"

namespace halvec {

using UsbError = std::uint32_t;

// Win32 errors the seam reports beyond those of os/hresult.h.
inline constexpr UsbError kUsbErrorModNotFound = 126;    // ERROR_MOD_NOT_FOUND: WinUsb.dll missing
inline constexpr UsbError kUsbErrorProcNotFound = 127;   // ERROR_PROC_NOT_FOUND: a function missing
inline constexpr UsbError kUsbErrorInvalidFunction = 1;  // ERROR_INVALID_FUNCTION: no such pipe

// The standard 18-byte USB device descriptor, byte for byte (little-endian fields).
struct UsbDeviceDescriptor {
    std::uint8_t bLength = 0;
    std::uint8_t bDescriptorType = 0;
    std::uint16_t bcdUSB = 0;
    std::uint8_t bDeviceClass = 0;
    std::uint8_t bDeviceSubClass = 0;
    std::uint8_t bDeviceProtocol = 0;
    std::uint8_t bMaxPacketSize0 = 0;
    std::uint16_t idVendor = 0;
    std::uint16_t idProduct = 0;
    std::uint16_t bcdDevice = 0;  // the protocol generation: below 0x100 the legacy protocol
    std::uint8_t iManufacturer = 0;
    std::uint8_t iProduct = 0;
    std::uint8_t iSerialNumber = 0;
    std::uint8_t bNumConfigurations = 0;
};
static_assert(sizeof(UsbDeviceDescriptor) == 18);
static_assert(offsetof(UsbDeviceDescriptor, idVendor) == 8);
static_assert(offsetof(UsbDeviceDescriptor, idProduct) == 10);
static_assert(offsetof(UsbDeviceDescriptor, bcdDevice) == 12);

// How a device id names its device: a device-interface path (begins with a backslash, opened
// through WinUSB), a kernel-driver name "%u-%04hx" (driver index and product id), or the
// interface path of a HID guide adapter (the platform reaches it through its HID driver, so
// no platform back end claims it; on this seam its reports are class requests on endpoint 0:
// SET_REPORT 0x09 out, GET_REPORT 0x01 in, wValue report type << 8 | report id).
enum class UsbPathKind { Interface, Driver, Hid };

// One vendor control request on endpoint 0. in: device-to-host (bmRequestType 0xC0), else
// host-to-device (0x40). The data stage is the caller's buffer; its length becomes wLength.
struct UsbControlSetup {
    bool in = false;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
};

// The record of one overlapped read, owned by the caller (the transport keeps one per transfer
// slot for the whole open, so no read ever outlives its record). A record carries at most one
// read at a time; destroying a record whose read is still running cancels it and waits for it.
class UsbTransfer {
public:
    virtual ~UsbTransfer() = default;
    // Manual-reset event signalled when the read completes, fails or is cancelled; reset by the
    // submit. The caller waits on it (with other events) and then takes the result.
    virtual os::Event& completion() = 0;
};

// One opened device. Control requests, pipe writes and reads may run on different threads at
// the same time (grab thread, event thread, host threads); each UsbTransfer is used by one
// thread at a time.
class UsbDevice {
public:
    virtual ~UsbDevice() = default;  // closes the device; every read must be finished by then

    // Second stage of the open, after the handle exists: WinUSB initialises its interface and
    // sets the control pipe's time-out and RAW_IO on the bulk IN pipe (endpoint | 0x80, when
    // endpoint is not 0). On failure the caller destroys the device.
    virtual UsbError initialize(std::uint8_t endpoint) = 0;

    virtual UsbError readDeviceDescriptor(UsbDeviceDescriptor& out) = 0;

    // Synchronous control transfer. timeoutMs is the control pipe's limit (WinUSB's pipe policy;
    // the kernel driver has none of its own); a request that runs out answers 121.
    virtual UsbError controlTransfer(const UsbControlSetup& setup, void* data, std::uint32_t length,
                                     std::uint32_t* transferred, std::uint32_t timeoutMs) = 0;

    // A fresh record for overlapped reads; null when the system has no resources for one.
    virtual std::unique_ptr<UsbTransfer> createTransfer() = 0;

    // Starts an overlapped read of up to length bytes into buffer (the caller's memory, e.g. the
    // frame buffer itself, kept valid until the read is finished). Answers 0 (finished at once)
    // or 997 (running): in both cases completion() is or will be signalled and transferResult()
    // gives the outcome. Any other answer means no read was started.
    //   bulk: the frame stream on pipe endpoint | 0x80 (kernel driver: ReadFile on the handle).
    //   pipe: ReadPipe's pipe read on pipe | 0x80 (kernel driver: its pipe-read control code
    //         with pipe index pipe - 1).
    virtual UsbError submitBulkRead(UsbTransfer& t, std::uint8_t endpoint, void* buffer, std::uint32_t length) = 0;
    virtual UsbError submitPipeRead(UsbTransfer& t, std::uint8_t pipe, void* buffer, std::uint32_t length) = 0;

    // The outcome of the record's read: 0 with the byte count, 995 when it was cancelled, any
    // other error it ended with. wait=false answers 996 while the read still runs; wait=true
    // blocks until it has finished.
    virtual UsbError transferResult(UsbTransfer& t, bool wait, std::uint32_t* transferred) = 0;

    // Asks for the record's running read to end (it completes with 995 unless already done).
    virtual void cancelTransfer(UsbTransfer& t) = 0;

    // Synchronous write of a pipe: WinUSB on pipe address pipe, the kernel driver with the pipe
    // number itself.
    virtual UsbError writePipe(std::uint8_t pipe, const void* data, std::uint32_t length,
                               std::uint32_t* transferred) = 0;

    // Abort ends every read running on the bulk IN pipe endpoint | 0x80 (each completes with
    // 995); reset clears the pipe's halt and data toggle.
    virtual UsbError abortPipe(std::uint8_t endpoint) = 0;
    virtual UsbError resetPipe(std::uint8_t endpoint) = 0;

    // The kernel driver's device-gone query. Back ends without one answer 50 (not supported).
    virtual UsbError queryDeviceGone(bool& gone) = 0;
};

// What CUsb asks a back end to open: the id as enumerated, the path it forms from it
// ("%s#{interface class}" for interface paths, "\\.\ferrux-%s" for driver names) and the kind.
struct UsbOpenRequest {
    std::u16string_view deviceId;
    std::u16string_view path;
    UsbPathKind kind = UsbPathKind::Interface;
};

// A way of opening devices. The simulator claims only the ids of its own devices; the platform
// back ends claim every id of their kind.
class UsbBackend {
public:
    virtual ~UsbBackend() = default;
    virtual bool claims(const UsbOpenRequest& request) const = 0;
    // Opens the device exclusively. 5 (ERROR_ACCESS_DENIED) means another user holds it; 2 or 3
    // that there is no such device.
    virtual UsbError open(const UsbOpenRequest& request, std::unique_ptr<UsbDevice>& device) = 0;
};

// The process-wide list of back ends, asked in order of priority (lower first; back ends of equal
// priority in the order they were added). The Windows build adds WinUSB and the kernel driver at
// priority kUsbPlatformPriority on first use; the simulator adds itself ahead of them.
inline constexpr int kUsbPlatformPriority = 100;
inline constexpr int kUsbSimulatorPriority = 10;

class UsbBackendRegistry {
public:
    static void add(std::shared_ptr<UsbBackend> backend, int priority);
    static void remove(const UsbBackend* backend);
    // The first back end that claims the request, or null.
    static std::shared_ptr<UsbBackend> find(const UsbOpenRequest& request);
};

}  // namespace halvec
