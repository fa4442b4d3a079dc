#include "camera/platform_device_source.h"

#include <windows.h>
#include <setupapi.h>

#include <cstring>

namespace halvec {
namespace {

// The cameras' interface class.
const GUID kInterfaceClass = {0xDCA1222A, 0x3CFA, 0x5DA1, {0x99, 0xF0, 0xA3, 0xCB, 0x20, 0x67, 0xCD, 0x32}};
// Characters of the target buffer QueryDosDeviceW writes into.
constexpr DWORD kDosTargetChars = 260;
// Bytes of the interface detail buffer, path included.
constexpr DWORD kDetailBytes = 1032;

// WinUSB devices are searched from Windows 7 on.
bool winUsbAvailable()
{
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof(v);
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    if (!GetVersionExW(&v)) {
        return false;
    }
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    return v.dwMajorVersion > 6 || (v.dwMajorVersion == 6 && v.dwMinorVersion > 0);
}

class PlatformDeviceSource : public DeviceSource {
public:
    bool driverNameExists(const std::u16string& name) override
    {
        wchar_t target[kDosTargetChars];
        return QueryDosDeviceW(reinterpret_cast<const wchar_t*>(name.c_str()), target, kDosTargetChars) != 0;
    }

    std::vector<std::u16string> interfacePaths() override
    {
        std::vector<std::u16string> paths;
        if (!winUsbAvailable()) {
            return paths;
        }
        HDEVINFO set = SetupDiGetClassDevsW(&kInterfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == INVALID_HANDLE_VALUE) {
            return paths;
        }
        alignas(8) std::uint8_t detailBuffer[kDetailBytes];
        for (DWORD i = 0;; ++i) {
            SP_DEVINFO_DATA info{};
            info.cbSize = sizeof(info);
            if (!SetupDiEnumDeviceInfo(set, i, &info)) {
                break;
            }
            SP_DEVICE_INTERFACE_DATA iface{};
            iface.cbSize = sizeof(iface);
            if (!SetupDiEnumDeviceInterfaces(set, &info, &kInterfaceClass, 0, &iface)) {
                continue;
            }
            std::memset(detailBuffer, 0, sizeof(detailBuffer));
            auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(detailBuffer);
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
            if (!SetupDiGetDeviceInterfaceDetailW(set, &iface, detail, kDetailBytes, nullptr, nullptr)) {
                continue;
            }
            paths.emplace_back(reinterpret_cast<const char16_t*>(detail->DevicePath));
        }
        SetupDiDestroyDeviceInfoList(set);
        return paths;
    }
};

}  // namespace

std::shared_ptr<DeviceSource> platformDeviceSource()
{
    static const std::shared_ptr<DeviceSource> source = std::make_shared<PlatformDeviceSource>();
    return source;
}

}  // namespace halvec
