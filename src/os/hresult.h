#pragma once
// HRESULT, Win32 error codes and the result macros. The Windows build takes them from the
// platform headers; the native build defines the same names with the same values.

#include <cstdint>

#if defined(_WIN32)
#include "os/win32/platform_types.h"
#else

typedef std::int32_t HRESULT;
typedef std::int32_t LONG;
typedef std::uint32_t DWORD;

#define _HRESULT_TYPEDEF_(x) (static_cast<HRESULT>(x))
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

#define S_OK _HRESULT_TYPEDEF_(0x00000000L)
#define S_FALSE _HRESULT_TYPEDEF_(0x00000001L)
#define E_NOTIMPL _HRESULT_TYPEDEF_(0x80004001L)
#define E_NOINTERFACE _HRESULT_TYPEDEF_(0x80004002L)
#define E_POINTER _HRESULT_TYPEDEF_(0x80004003L)
#define E_ABORT _HRESULT_TYPEDEF_(0x80004004L)
#define E_FAIL _HRESULT_TYPEDEF_(0x80004005L)
#define E_UNEXPECTED _HRESULT_TYPEDEF_(0x8000FFFFL)
#define E_PENDING _HRESULT_TYPEDEF_(0x8000000AL)
#define E_ACCESSDENIED _HRESULT_TYPEDEF_(0x80070005L)
#define E_HANDLE _HRESULT_TYPEDEF_(0x80070006L)
#define E_OUTOFMEMORY _HRESULT_TYPEDEF_(0x8007000EL)
#define E_INVALIDARG _HRESULT_TYPEDEF_(0x80070057L)
#define RPC_E_WRONG_THREAD _HRESULT_TYPEDEF_(0x8001010EL)

#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_GEN_FAILURE 31L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_SEM_TIMEOUT 121L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_OPERATION_ABORTED 995L
#define ERROR_IO_INCOMPLETE 996L
#define ERROR_IO_PENDING 997L
#define ERROR_NOACCESS 998L
#define ERROR_BUSY 170L
#define ERROR_DEVICE_NOT_CONNECTED 1167L
#define ERROR_NOT_FOUND 1168L
#define ERROR_TIMEOUT 1460L

#define FACILITY_WIN32 7
inline constexpr HRESULT HRESULT_FROM_WIN32(std::int64_t x)
{
    return x <= 0 ? static_cast<HRESULT>(x)
                  : static_cast<HRESULT>((static_cast<std::uint32_t>(x) & 0x0000FFFFu) | (FACILITY_WIN32 << 16) |
                                         0x80000000u);
}

#endif

namespace halvec {

// Results the camera stack uses beyond the standard set.
inline constexpr HRESULT kHrDeviceGone = static_cast<HRESULT>(0x8007001FL);  // ERROR_GEN_FAILURE
inline constexpr HRESULT kHrDeviceBusy = static_cast<HRESULT>(0x800700AAL);  // ERROR_BUSY
inline constexpr HRESULT kHrNoCamera = static_cast<HRESULT>(0x800701B1L);    // ERROR_DEVICE_NOT_CONNECTED

}  // namespace halvec
