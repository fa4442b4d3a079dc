/*
 * Finds a guide adapter by its device path, opens it and exchanges short HID reports with it. Find
 * walks the interface paths of the device sources and opens the first match, through a USB back
 * end that claims the path or else through the HID driver. Exchange hides that choice from Guide
 * and GuideState: a set m_usb means control transfers, otherwise m_device and the two hid.dll
 * functions are used.
 */
#include "dshow/hid_guide_adapter.h"

#include <cwchar>

#include "camera/device_source.h"

namespace halvec {

namespace {

constexpr unsigned short kAdapterVendor = 0x35F1;
constexpr unsigned short kAdapterProduct = 0x0A5D;

constexpr BYTE kGuideReport = 3;
constexpr BYTE kStateReport = 5;
constexpr BYTE kGuideBase = 0x82;
// HID class requests and report types on endpoint 0.
constexpr std::uint8_t kGetReport = 0x01, kSetReport = 0x09;
constexpr std::uint16_t kInputReport = 1, kOutputReport = 2;
constexpr std::uint32_t kReportTimeoutMs = 1000;

bool AdapterPath(const std::u16string& path)
{
    const std::wstring text(path.begin(), path.end());
    unsigned short vid = 0, pid = 0;
    if (std::swscanf(text.c_str(), L"\\\\?\\usb#vid_%4hx&pid_%4hx", &vid, &pid) != 2 &&
        std::swscanf(text.c_str(), L"\\\\?\\USB#VID_%4hx&PID_%4hx", &vid, &pid) != 2) {
        return false;
    }
    return vid == kAdapterVendor && pid == kAdapterProduct;
}

}  // namespace

HidGuideAdapter::~HidGuideAdapter()
{
    if (m_device != INVALID_HANDLE_VALUE)
        CloseHandle(m_device);
}

std::unique_ptr<HidGuideAdapter> HidGuideAdapter::Find()
{
    for (const auto& source : DeviceSources::all()) {
        for (const std::u16string& path : source->interfacePaths()) {
            if (!AdapterPath(path))
                continue;
            // The first adapter is the one: opened or not, the search ends.
            std::unique_ptr<HidGuideAdapter> adapter(new HidGuideAdapter(path));
            if (!adapter->Open())
                adapter.reset();
            return adapter;
        }
    }
    return nullptr;
}

bool HidGuideAdapter::Open()
{
    const UsbOpenRequest request{m_path, m_path, UsbPathKind::Hid};
    // Once a back end claims the path its result is final; a failed open does not fall back to the
    // HID driver.
    if (const auto backend = UsbBackendRegistry::find(request)) {
        return backend->open(request, m_usb) == 0 && m_usb;
    }
    return OpenHidDriver();
}

bool HidGuideAdapter::OpenHidDriver()
{
    const std::wstring path(m_path.begin(), m_path.end());
    m_device = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (m_device == INVALID_HANDLE_VALUE)
        return false;
    // Resolved at run time; the open fails unless both functions are found, so Exchange can call
    // them without a test.
    HMODULE hid = LoadLibraryW(L"hid.dll");
    if (!hid)
        return false;
    m_setOutputReport = reinterpret_cast<ReportFn>(
        reinterpret_cast<void*>(GetProcAddress(hid, "HidD_SetOutputReport")));
    m_getInputReport = reinterpret_cast<ReportFn>(reinterpret_cast<void*>(GetProcAddress(hid, "HidD_GetInputReport")));
    return m_setOutputReport && m_getInputReport;
}

bool HidGuideAdapter::Exchange(bool in, BYTE* report, ULONG length)
{
    if (m_usb) {
        const std::uint16_t type = in ? kInputReport : kOutputReport;
        // The value holds the report type in its high byte and the id in its low byte: 0x0203 for
        // the guide report, 0x0105 for the state report.
        const UsbControlSetup setup{in, in ? kGetReport : kSetReport, static_cast<std::uint16_t>(type << 8 | report[0]),
                                    0};
        std::uint32_t transferred = 0;
        // A short transfer counts as a failure, even when the call itself succeeded.
        return m_usb->controlTransfer(setup, report, length, &transferred, kReportTimeoutMs) == 0 &&
               transferred == length;
    }
    return (in ? m_getInputReport : m_setOutputReport)(m_device, report, length) != FALSE;
}

int HidGuideAdapter::Guide(unsigned direction, unsigned milliseconds)
{
    // Direction 1 for 500 ms (0x01F4) goes out as 03 83 F4 01. The duration has 16 bits, so
    // callers must stay within 65535 ms.
    BYTE report[4] = {kGuideReport, static_cast<BYTE>(kGuideBase + direction), static_cast<BYTE>(milliseconds & 0xFF),
                      static_cast<BYTE>((milliseconds >> 8) & 0xFF)};
    return Exchange(false, report, sizeof(report)) ? 1 : 0;
}

int HidGuideAdapter::GuideState()
{
    // Byte 0 must hold the report id even when reading, as Exchange takes it from there.
    BYTE report[2] = {kStateReport, 0};
    return Exchange(true, report, sizeof(report)) && report[1] != 0 ? 1 : 0;
}

}  // namespace halvec
