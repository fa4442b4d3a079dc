#include "dshow/hid_guide_adapter.h"

#include <cwchar>
#include <vector>

#include <setupapi.h>

namespace halvec {

namespace {

// The device-interface class the adapter shares with the cameras' USB transport.
// {DCA1222A-3CFA-5DA1-99F0-A3CB2067CD32}
constexpr GUID kInterfaceClass = {0xDCA1222A, 0x3CFA, 0x5DA1, {0x99, 0xF0, 0xA3, 0xCB, 0x20, 0x67, 0xCD, 0x32}};
constexpr unsigned short kAdapterVendor = 0x35F1;
constexpr unsigned short kAdapterProduct = 0x0A5D;
// Room for the interface detail: the size field and a path of up to 1024 bytes.
constexpr DWORD kDetailBytes = 1028;

constexpr BYTE kGuideReport = 3;
constexpr BYTE kStateReport = 5;
constexpr BYTE kGuideBase = 0x82;

bool AdapterPath(const wchar_t* path)
{
    unsigned short vid = 0, pid = 0;
    if (std::swscanf(path, L"\\\\?\\usb#vid_%4hx&pid_%4hx", &vid, &pid) != 2 &&
        std::swscanf(path, L"\\\\?\\USB#VID_%4hx&PID_%4hx", &vid, &pid) != 2) {
        return false;
    }
    return vid == kAdapterVendor && pid == kAdapterProduct;
}

}  // namespace

HidGuideAdapter::~HidGuideAdapter()
{
    if (device_ != INVALID_HANDLE_VALUE) CloseHandle(device_);
}

std::unique_ptr<HidGuideAdapter> HidGuideAdapter::Find()
{
    HDEVINFO set = SetupDiGetClassDevsW(&kInterfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return nullptr;
    std::unique_ptr<HidGuideAdapter> adapter;
    std::vector<BYTE> detailBytes(kDetailBytes);
    SP_DEVINFO_DATA info = {};
    info.cbSize = sizeof(info);
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &info); ++i) {
        SP_DEVICE_INTERFACE_DATA face = {};
        face.cbSize = sizeof(face);
        if (!SetupDiEnumDeviceInterfaces(set, &info, &kInterfaceClass, 0, &face)) continue;
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(detailBytes.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        // Terminated even when the path fills the buffer.
        std::fill(detailBytes.begin() + sizeof(DWORD), detailBytes.end(), 0);
        if (!SetupDiGetDeviceInterfaceDetailW(set, &face, detail, kDetailBytes - sizeof(wchar_t), nullptr, nullptr)) {
            continue;
        }
        if (!AdapterPath(detail->DevicePath)) continue;
        // The first adapter is the one: opened or not, the search ends.
        adapter.reset(new HidGuideAdapter(detail->DevicePath));
        if (!adapter->Open()) adapter.reset();
        break;
    }
    SetupDiDestroyDeviceInfoList(set);
    return adapter;
}

bool HidGuideAdapter::Open()
{
    device_ = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                          nullptr);
    if (device_ == INVALID_HANDLE_VALUE) return false;
    HMODULE hid = LoadLibraryW(L"hid.dll");
    if (!hid) return false;
    setOutputReport_ = reinterpret_cast<ReportFn>(reinterpret_cast<void*>(GetProcAddress(hid, "HidD_SetOutputReport")));
    getInputReport_ = reinterpret_cast<ReportFn>(reinterpret_cast<void*>(GetProcAddress(hid, "HidD_GetInputReport")));
    return setOutputReport_ && getInputReport_;
}

int HidGuideAdapter::Guide(unsigned direction, unsigned milliseconds)
{
    BYTE report[4] = {kGuideReport, static_cast<BYTE>(kGuideBase + direction), static_cast<BYTE>(milliseconds & 0xFF),
                      static_cast<BYTE>((milliseconds >> 8) & 0xFF)};
    return setOutputReport_(device_, report, sizeof(report)) ? 1 : 0;
}

int HidGuideAdapter::GuideState()
{
    BYTE report[2] = {kStateReport, 0};
    return getInputReport_(device_, report, sizeof(report)) && report[1] != 0 ? 1 : 0;
}

}  // namespace halvec
