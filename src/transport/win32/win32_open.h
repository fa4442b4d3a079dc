#pragma once
// Opening a camera's device path as both Windows back ends do: read and write, not shared,
// overlapped.

#include <windows.h>

#include <string>

#include "transport/usb_io.h"

namespace halvec {

// The handle, or INVALID_HANDLE_VALUE with the Win32 error in *error.
inline HANDLE openDevicePath(std::u16string_view path, UsbError* error)
{
    const std::wstring wide(path.begin(), path.end());
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    *error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    return h;
}

}  // namespace halvec
