#include "transport/win32/overlapped_transfer.h"

namespace halvec {

OverlappedTransfer::OverlappedTransfer(HANDLE file) : file_(file) {}

OverlappedTransfer::~OverlappedTransfer()
{
    if (running_) {
        cancel();
        DWORD n = 0;
        GetOverlappedResult(file_, &overlapped_, &n, TRUE);
    }
}

OVERLAPPED* OverlappedTransfer::begin()
{
    event_.reset();
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = static_cast<HANDLE>(event_.nativeHandle());
    running_ = true;
    return &overlapped_;
}

UsbError OverlappedTransfer::result(bool wait, DWORD* transferred)
{
    *transferred = 0;
    if (!running_ && overlapped_.hEvent == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (GetOverlappedResult(file_, &overlapped_, transferred, wait ? TRUE : FALSE)) {
        running_ = false;
        return 0;
    }
    const DWORD e = GetLastError();
    if (e != ERROR_IO_INCOMPLETE)
        running_ = false;
    return e;
}

void OverlappedTransfer::cancel()
{
    if (running_)
        CancelIoEx(file_, &overlapped_);
}

}  // namespace halvec
