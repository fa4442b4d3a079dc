#pragma once
// WinUsb.dll, loaded at run time once per process under a lock, with its ten functions. A
// missing library or function is an error of the load, never a call through a null pointer.

#include <windows.h>
#include <winusb.h>

#include "transport/usb_io.h"

namespace halvec {

struct WinUsbApi {
    using InitializeFn = BOOL(WINAPI*)(HANDLE, PWINUSB_INTERFACE_HANDLE);
    using FreeFn = BOOL(WINAPI*)(WINUSB_INTERFACE_HANDLE);
    using GetOverlappedResultFn = BOOL(WINAPI*)(WINUSB_INTERFACE_HANDLE, LPOVERLAPPED, LPDWORD, BOOL);
    using PipeFn = BOOL(WINAPI*)(WINUSB_INTERFACE_HANDLE, UCHAR);
    using ControlTransferFn = BOOL(WINAPI*)(WINUSB_INTERFACE_HANDLE, WINUSB_SETUP_PACKET, PUCHAR, ULONG, PULONG,
                                            LPOVERLAPPED);
    using ReadPipeFn = BOOL(WINAPI*)(WINUSB_INTERFACE_HANDLE, UCHAR, PUCHAR, ULONG, PULONG, LPOVERLAPPED);
    using SetPipePolicyFn = BOOL(WINAPI*)(WINUSB_INTERFACE_HANDLE, UCHAR, ULONG, ULONG, PVOID);
    using GetDescriptorFn = BOOL(WINAPI*)(WINUSB_INTERFACE_HANDLE, UCHAR, UCHAR, USHORT, PUCHAR, ULONG, PULONG);

    InitializeFn Initialize = nullptr;
    FreeFn Free = nullptr;
    GetOverlappedResultFn GetOverlappedResult = nullptr;
    PipeFn AbortPipe = nullptr;
    PipeFn ResetPipe = nullptr;
    ControlTransferFn ControlTransfer = nullptr;
    ReadPipeFn ReadPipe = nullptr;
    ReadPipeFn WritePipe = nullptr;  // same shape; the buffer is only read
    SetPipePolicyFn SetPipePolicy = nullptr;
    GetDescriptorFn GetDescriptor = nullptr;

    // The process's table: loaded on the first call that succeeds and kept until the process
    // ends. error: 0, or 126 (library missing) / 127 (a function missing); table null then.
    static const WinUsbApi* get(UsbError* error);
};

}  // namespace halvec
