#pragma once
// One overlapped read record of the Windows back ends: an OVERLAPPED whose event is the
// record's completion event. A record whose read still runs when it is destroyed cancels the
// read and waits for it, so the system never writes into freed memory.

#include <windows.h>

#include "os/event.h"
#include "transport/usb_io.h"

namespace halvec {

class OverlappedTransfer : public UsbTransfer {
public:
    explicit OverlappedTransfer(HANDLE file);
    ~OverlappedTransfer() override;
    OverlappedTransfer(const OverlappedTransfer&) = delete;
    OverlappedTransfer& operator=(const OverlappedTransfer&) = delete;

    os::Event& completion() override { return event_; }

    // Clears the record for a new read and marks it running; the caller starts the read on it.
    OVERLAPPED* begin();
    // The read did not start: nothing is running on the record.
    void abandon() { running_ = false; }
    // Result of the read through the file handle (WinUSB's own result call is the same wait).
    UsbError result(bool wait, DWORD* transferred);
    void cancel();
    bool running() const { return running_; }
    OVERLAPPED* overlapped() { return &overlapped_; }

private:
    HANDLE file_;
    os::Event event_{true, false};
    OVERLAPPED overlapped_{};
    bool running_ = false;
};

}  // namespace halvec
