#pragma once
// A USB HID guide adapter (vendor 0x35F1, product 0x0A5D): the ST4 port without a camera. It is
// driven by two HID reports: guide (id 3: 0x82 + direction, duration in ms low and high byte)
// and state (id 5: byte 1 non-zero while guiding). It is found among the device paths of the
// cameras' interface class; a USB back end that claims its path (the simulated one) carries the
// reports as class requests, otherwise the platform's HID driver does.

#include <memory>
#include <string>

#include "dshow_base/dshow_platform.h"
#include "transport/usb_io.h"

namespace halvec {

class HidGuideAdapter {
public:
    ~HidGuideAdapter();
    HidGuideAdapter(const HidGuideAdapter&) = delete;
    HidGuideAdapter& operator=(const HidGuideAdapter&) = delete;

    // The first adapter present, opened; null when none is found or it does not open.
    static std::unique_ptr<HidGuideAdapter> Find();

    // The guide report's call result (non-zero: sent).
    int Guide(unsigned direction, unsigned milliseconds);
    // 1 while the adapter reports guiding; 0 otherwise or when the report cannot be read.
    int GuideState();

private:
    using ReportFn = BOOLEAN(WINAPI*)(HANDLE device, PVOID report, ULONG length);

    explicit HidGuideAdapter(std::u16string path) : m_path(std::move(path)) {}
    bool Open();
    bool OpenHidDriver();
    // A report out (SET_REPORT) or in (GET_REPORT); report[0] is its id.
    bool Exchange(bool in, BYTE* report, ULONG length);

    std::u16string m_path;
    std::unique_ptr<UsbDevice> m_usb;
    HANDLE m_device = INVALID_HANDLE_VALUE;
    ReportFn m_setOutputReport = nullptr;
    ReportFn m_getInputReport = nullptr;
};

}  // namespace halvec
