/*
 * Implements the runtime's platform services on the Windows API: local time, shared text files,
 * the system version, CPU times, the performance counter and module pinning. The functions keep no
 * state of their own. pinModule and unpinModule must be called in balance, since they raise and
 * lower the module's reference count.
 */
#include "runtime/runtime_platform.h"

#include <windows.h>

#include <share.h>

#include "os/module_path.h"
#include "runtime/log.h"

namespace halvec {

LogLocalTime platformLocalTime()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    return LogLocalTime{t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

std::FILE* openSharedTextForWrite(const std::string& path)
{
    // _SH_DENYNO lets other processes open the file while it is being written.
    return _wfsopen(utf8Path(path).c_str(), L"w", _SH_DENYNO);
}

OsVersion osVersion()
{
    OsVersion v;
    struct VersionInfo {
        ULONG size, major, minor, build, platform;
        WCHAR servicePack[128];
    };
    using RtlGetVersionFn = LONG(WINAPI*)(VersionInfo*);
    // RtlGetVersion is asked first because GetVersionExW can report an older Windows to a program
    // whose manifest does not name the running one.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto rtlGetVersion = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                                     reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                               : nullptr;
    if (rtlGetVersion) {
        VersionInfo info{};
        info.size = sizeof info;
        if (rtlGetVersion(&info) == 0) {
            v.major = info.major;
            v.minor = info.minor;
            v.build = info.build;
            return v;
        }
    }
    // If this fallback fails too, the version stays 0.0.0, which the power-scheme loader treats as
    // too old.
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (GetVersionExW(&info)) {
#pragma GCC diagnostic pop
        v.major = info.dwMajorVersion;
        v.minor = info.dwMinorVersion;
        v.build = info.dwBuildNumber;
    }
    return v;
}

bool systemTimes(std::uint64_t& idle, std::uint64_t& kernel, std::uint64_t& user)
{
    FILETIME i, k, u;
    if (!GetSystemTimes(&i, &k, &u))
        return false;
    const auto value = [](const FILETIME& f) {
        // The halves form one count of 100 ns units: high 1 and low 0 give 4294967296. The cast
        // must precede the shift, as a 32-bit value cannot be shifted by 32.
        return (static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
    };
    idle = value(i);
    kernel = value(k);
    user = value(u);
    return true;
}

std::int64_t perfCounter()
{
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

std::int64_t perfFrequency()
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
}

void yieldSlice() { Sleep(0); }

void pinModule()
{
    HMODULE self = nullptr;
    // An address inside this module identifies it, and without the unchanged-refcount flag the
    // call adds a reference.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&pinModule), &self);
}

void unpinModule()
{
    HMODULE self = nullptr;
    // This lookup adds no reference, so FreeLibrary gives back the one pinModule took.
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&unpinModule), &self))
        FreeLibrary(self);
}

}  // namespace halvec
