#pragma once
// GUID basics. The Windows build uses the platform's GUID; the native build declares the same
// 16-byte layout so that interface ids and file headers are identical in both builds.

#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#include "os/win32/platform_types.h"
#else

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
#define REFGUID const GUID&
#define REFIID const IID&
#define REFCLSID const CLSID&

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

#endif

static_assert(sizeof(GUID) == 16, "GUID is 16 bytes in both builds");
