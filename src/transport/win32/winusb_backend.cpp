#include "transport/win32/winusb_backend.h"

#include <windows.h>
#include <winusb.h>

#include "transport/win32/overlapped_transfer.h"
#include "transport/win32/win32_open.h"
#include "transport/win32/winusb_api.h"

namespace halvec {

namespace {

constexpr UCHAR kControlPipe = 0;
constexpr UCHAR kInBit = 0x80;
constexpr UCHAR kDeviceDescriptorType = 1;
// bcdDevice ends at byte 14 of the descriptor: a shorter answer does not say the generation.
constexpr ULONG kDescriptorNeeded = 14;

class WinUsbDevice : public UsbDevice {
public:
    WinUsbDevice(HANDLE file, const WinUsbApi* api) : file_(file), api_(api) {}
    ~WinUsbDevice() override
    {
        if (iface_)
            api_->Free(iface_);
        CloseHandle(file_);
    }

    UsbError initialize(std::uint8_t endpoint) override
    {
        if (!api_->Initialize(file_, &iface_)) {
            iface_ = nullptr;
            return GetLastError();
        }
        setControlTimeout(kDefaultControlTimeoutMs);
        if (endpoint != 0) {
            UCHAR on = TRUE;
            api_->SetPipePolicy(iface_, static_cast<UCHAR>(endpoint | kInBit), RAW_IO, sizeof on, &on);
        }
        return 0;
    }

    UsbError readDeviceDescriptor(UsbDeviceDescriptor& out) override
    {
        if (!iface_)
            return ERROR_INVALID_HANDLE;
        UsbDeviceDescriptor d;
        ULONG n = 0;
        if (!api_->GetDescriptor(iface_, kDeviceDescriptorType, 0, 0, reinterpret_cast<PUCHAR>(&d), sizeof d, &n))
            return GetLastError();
        if (n < kDescriptorNeeded)
            return ERROR_INVALID_DATA;
        out = d;
        return 0;
    }

    UsbError controlTransfer(const UsbControlSetup& s, void* data, std::uint32_t length, std::uint32_t* transferred,
                             std::uint32_t timeoutMs) override
    {
        if (!iface_)
            return ERROR_INVALID_HANDLE;
        setControlTimeout(timeoutMs);
        WINUSB_SETUP_PACKET setup{};
        setup.RequestType = s.in ? 0xC0 : 0x40;
        setup.Request = s.request;
        setup.Value = s.value;
        setup.Index = s.index;
        setup.Length = static_cast<USHORT>(length);
        ULONG n = 0;
        const BOOL ok = api_->ControlTransfer(iface_, setup, static_cast<PUCHAR>(data), length, &n, nullptr);
        *transferred = n;
        return ok ? 0 : GetLastError();
    }

    std::unique_ptr<UsbTransfer> createTransfer() override { return std::make_unique<OverlappedTransfer>(file_); }

    UsbError submit(UsbTransfer& t, UCHAR pipe, void* buffer, std::uint32_t length)
    {
        if (!iface_)
            return ERROR_INVALID_HANDLE;
        auto& o = static_cast<OverlappedTransfer&>(t);
        if (api_->ReadPipe(iface_, pipe, static_cast<PUCHAR>(buffer), length, nullptr, o.begin()))
            return 0;
        const DWORD e = GetLastError();
        if (e != ERROR_IO_PENDING)
            o.abandon();
        return e;
    }
    UsbError submitBulkRead(UsbTransfer& t, std::uint8_t endpoint, void* buffer, std::uint32_t length) override
    {
        return submit(t, static_cast<UCHAR>(endpoint | kInBit), buffer, length);
    }
    UsbError submitPipeRead(UsbTransfer& t, std::uint8_t pipe, void* buffer, std::uint32_t length) override
    {
        return submit(t, static_cast<UCHAR>(pipe | kInBit), buffer, length);
    }

    UsbError transferResult(UsbTransfer& t, bool wait, std::uint32_t* transferred) override
    {
        auto& o = static_cast<OverlappedTransfer&>(t);
        DWORD n = 0;
        UsbError e = 0;
        if (!api_->GetOverlappedResult(iface_, o.overlapped(), &n, wait ? TRUE : FALSE))
            e = GetLastError();
        if (e != ERROR_IO_INCOMPLETE)
            o.abandon();
        *transferred = n;
        return e;
    }

    void cancelTransfer(UsbTransfer& t) override { static_cast<OverlappedTransfer&>(t).cancel(); }

    UsbError writePipe(std::uint8_t pipe, const void* data, std::uint32_t length, std::uint32_t* transferred) override
    {
        if (!iface_)
            return ERROR_INVALID_HANDLE;
        ULONG n = 0;
        // WinUSB reads the buffer of a write only.
        const BOOL ok = api_->WritePipe(iface_, pipe, static_cast<PUCHAR>(const_cast<void*>(data)), length, &n,
                                        nullptr);
        *transferred = n;
        return ok ? 0 : GetLastError();
    }

    UsbError abortPipe(std::uint8_t endpoint) override
    {
        if (!iface_)
            return ERROR_INVALID_HANDLE;
        return api_->AbortPipe(iface_, static_cast<UCHAR>(endpoint | kInBit)) ? 0 : GetLastError();
    }
    UsbError resetPipe(std::uint8_t endpoint) override
    {
        if (!iface_)
            return ERROR_INVALID_HANDLE;
        return api_->ResetPipe(iface_, static_cast<UCHAR>(endpoint | kInBit)) ? 0 : GetLastError();
    }
    UsbError queryDeviceGone(bool& gone) override
    {
        gone = false;
        return ERROR_NOT_SUPPORTED;
    }

private:
    // The control pipe's time-out is a pipe policy: set again only when a caller asks another.
    static constexpr std::uint32_t kDefaultControlTimeoutMs = 1000;
    void setControlTimeout(std::uint32_t ms)
    {
        if (ms == controlTimeoutMs_)
            return;
        ULONG value = ms;
        if (api_->SetPipePolicy(iface_, kControlPipe, PIPE_TRANSFER_TIMEOUT, sizeof value, &value))
            controlTimeoutMs_ = ms;
    }

    HANDLE file_;
    const WinUsbApi* api_;
    WINUSB_INTERFACE_HANDLE iface_ = nullptr;
    std::uint32_t controlTimeoutMs_ = 0;
};

}  // namespace

bool WinUsbBackend::claims(const UsbOpenRequest& request) const { return request.kind == UsbPathKind::Interface; }

UsbError WinUsbBackend::open(const UsbOpenRequest& request, std::unique_ptr<UsbDevice>& device)
{
    UsbError error = 0;
    HANDLE file = openDevicePath(request.path, &error);
    if (file == INVALID_HANDLE_VALUE)
        return error;
    const WinUsbApi* api = WinUsbApi::get(&error);
    if (!api) {
        CloseHandle(file);
        return error;
    }
    device = std::make_unique<WinUsbDevice>(file, api);
    return 0;
}

}  // namespace halvec
