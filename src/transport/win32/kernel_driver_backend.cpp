#include "transport/win32/kernel_driver_backend.h"

#include <windows.h>

#include <cstring>

#include "transport/win32/overlapped_transfer.h"
#include "transport/win32/win32_open.h"

namespace halvec {

namespace {

// The driver's I/O control codes.
constexpr DWORD kIoctlDescriptor = 0x222004;
constexpr DWORD kIoctlResetPipe = 0x222035;
constexpr DWORD kIoctlAbortPipe = 0x22203D;
constexpr DWORD kIoctlReadPipe = 0x22204E;
constexpr DWORD kIoctlWritePipe = 0x222051;
constexpr DWORD kIoctlVendorRequest = 0x222059;
constexpr DWORD kIoctlDeviceGone = 0x2220AC;
// The bulk IN pipe's index for abort and reset.
constexpr std::uint32_t kStreamPipeIndex = 0;
// The vendor-request input record.
constexpr std::size_t kVendorInputSize = 10;
constexpr std::uint8_t kVendorRequestType = 2;

class KernelDriverDevice : public UsbDevice {
public:
    explicit KernelDriverDevice(HANDLE file) : file_(file) {}
    ~KernelDriverDevice() override { CloseHandle(file_); }

    UsbError initialize(std::uint8_t) override { return 0; }

    UsbError readDeviceDescriptor(UsbDeviceDescriptor& out) override
    {
        UsbDeviceDescriptor d;
        DWORD n = 0;
        if (const UsbError e = ioctl(kIoctlDescriptor, nullptr, 0, &d, sizeof d, &n); e != 0)
            return e;
        if (n < sizeof d)
            return ERROR_INVALID_DATA;
        out = d;
        return 0;
    }

    UsbError controlTransfer(const UsbControlSetup& s, void* data, std::uint32_t length, std::uint32_t* transferred,
                             std::uint32_t) override
    {
        std::uint8_t input[kVendorInputSize] = {};
        input[0] = s.in ? 1 : 0;
        input[1] = kVendorRequestType;
        input[4] = s.request;
        input[6] = static_cast<std::uint8_t>(s.value);
        input[7] = static_cast<std::uint8_t>(s.value >> 8);
        input[8] = static_cast<std::uint8_t>(s.index);
        input[9] = static_cast<std::uint8_t>(s.index >> 8);
        DWORD n = 0;
        const UsbError e = ioctl(kIoctlVendorRequest, input, sizeof input, data, length, &n);
        *transferred = n;
        return e;
    }

    std::unique_ptr<UsbTransfer> createTransfer() override { return std::make_unique<OverlappedTransfer>(file_); }

    UsbError submitBulkRead(UsbTransfer& t, std::uint8_t, void* buffer, std::uint32_t length) override
    {
        auto& o = static_cast<OverlappedTransfer&>(t);
        if (ReadFile(file_, buffer, length, nullptr, o.begin()))
            return 0;
        return started(o);
    }

    // Overlapped like the stream, so a waiting caller's abort ends it.
    UsbError submitPipeRead(UsbTransfer& t, std::uint8_t pipe, void* buffer, std::uint32_t length) override
    {
        auto& o = static_cast<OverlappedTransfer&>(t);
        // The driver copies the input when the call starts: a local serves concurrent reads.
        std::uint32_t index = static_cast<std::uint32_t>(pipe) - 1;
        if (DeviceIoControl(file_, kIoctlReadPipe, &index, sizeof index, buffer, length, nullptr, o.begin()))
            return 0;
        return started(o);
    }

    UsbError transferResult(UsbTransfer& t, bool wait, std::uint32_t* transferred) override
    {
        DWORD n = 0;
        const UsbError e = static_cast<OverlappedTransfer&>(t).result(wait, &n);
        *transferred = n;
        return e;
    }

    void cancelTransfer(UsbTransfer& t) override { static_cast<OverlappedTransfer&>(t).cancel(); }

    UsbError writePipe(std::uint8_t pipe, const void* data, std::uint32_t length, std::uint32_t* transferred) override
    {
        std::uint32_t number = pipe;
        DWORD n = 0;
        // The driver takes the data in the output buffer and only reads it.
        const UsbError e = ioctl(kIoctlWritePipe, &number, sizeof number, const_cast<void*>(data), length, &n);
        *transferred = n;
        return e;
    }

    UsbError abortPipe(std::uint8_t) override
    {
        std::uint32_t index = kStreamPipeIndex;
        DWORD n = 0;
        return ioctl(kIoctlAbortPipe, &index, sizeof index, nullptr, 0, &n);
    }
    UsbError resetPipe(std::uint8_t) override
    {
        std::uint32_t index = kStreamPipeIndex;
        DWORD n = 0;
        return ioctl(kIoctlResetPipe, &index, sizeof index, nullptr, 0, &n);
    }
    UsbError queryDeviceGone(bool& gone) override
    {
        std::uint8_t answer = 0;
        DWORD n = 0;
        const UsbError e = ioctl(kIoctlDeviceGone, nullptr, 0, &answer, sizeof answer, &n);
        gone = e == 0 && n >= 1 && answer != 0;
        return e;
    }

private:
    static UsbError started(OverlappedTransfer& o)
    {
        const DWORD e = GetLastError();
        if (e != ERROR_IO_PENDING)
            o.abandon();
        return e;
    }

    // One control call on the overlapped handle, with an OVERLAPPED of its own, waited for.
    UsbError ioctl(DWORD code, void* in, DWORD inLength, void* out, DWORD outLength, DWORD* transferred)
    {
        *transferred = 0;
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!event)
            return GetLastError();
        OVERLAPPED ov{};
        ov.hEvent = event;
        UsbError e = 0;
        if (!DeviceIoControl(file_, code, in, inLength, out, outLength, nullptr, &ov)) {
            e = GetLastError();
            if (e == ERROR_IO_PENDING)
                e = 0;
        }
        if (e == 0 && !GetOverlappedResult(file_, &ov, transferred, TRUE))
            e = GetLastError();
        CloseHandle(event);
        return e;
    }

    HANDLE file_;
};

}  // namespace

bool KernelDriverBackend::claims(const UsbOpenRequest& request) const { return request.kind == UsbPathKind::Driver; }

UsbError KernelDriverBackend::open(const UsbOpenRequest& request, std::unique_ptr<UsbDevice>& device)
{
    UsbError error = 0;
    HANDLE file = openDevicePath(request.path, &error);
    if (file == INVALID_HANDLE_VALUE)
        return error;
    device = std::make_unique<KernelDriverDevice>(file);
    return 0;
}

}  // namespace halvec
