#include "transport/win32/winusb_api.h"

#include <mutex>

namespace halvec {

namespace {

std::mutex& loadLock()
{
    static std::mutex m;
    return m;
}

template <typename Fn>
bool bind(HMODULE module, const char* name, Fn& out)
{
    out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return out != nullptr;
}

}  // namespace

const WinUsbApi* WinUsbApi::get(UsbError* error)
{
    static WinUsbApi table;
    static bool loaded = false;
    std::lock_guard<std::mutex> guard(loadLock());
    if (loaded) {
        *error = 0;
        return &table;
    }
    HMODULE module = LoadLibraryW(L"WinUsb.dll");
    if (!module) {
        *error = kUsbErrorModNotFound;
        return nullptr;
    }
    WinUsbApi t;
    const bool all = bind(module, "WinUsb_Initialize", t.Initialize) && bind(module, "WinUsb_Free", t.Free) &&
                     bind(module, "WinUsb_GetOverlappedResult", t.GetOverlappedResult) &&
                     bind(module, "WinUsb_AbortPipe", t.AbortPipe) && bind(module, "WinUsb_ResetPipe", t.ResetPipe) &&
                     bind(module, "WinUsb_ControlTransfer", t.ControlTransfer) &&
                     bind(module, "WinUsb_ReadPipe", t.ReadPipe) && bind(module, "WinUsb_WritePipe", t.WritePipe) &&
                     bind(module, "WinUsb_SetPipePolicy", t.SetPipePolicy) &&
                     bind(module, "WinUsb_GetDescriptor", t.GetDescriptor);
    if (!all) {
        // A library without the whole set is not used; it stays loaded (the process may hold it
        // elsewhere) but no pointer of it is kept.
        *error = kUsbErrorProcNotFound;
        return nullptr;
    }
    table = t;
    loaded = true;
    *error = 0;
    return &table;
}

}  // namespace halvec
