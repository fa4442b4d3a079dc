/*
 * Gathers facts about the process when the DLL is attached and then passes the entry on to the
 * base classes. A static object registers filterEntryHook, so DllMain reaches FilterDllEntry
 * through the hook. FilterDllEntry sets the globals at process attach alone; for other reasons it
 * goes straight to DllEntryPoint.
 */
#include "dshow/dshow_globals.h"

#include <cwchar>

#include "dshow/factory_table.h"
#include "runtime/dll_entry_hook.h"

namespace halvec {

HMODULE g_hModule = nullptr;
HMODULE g_hMuiModule = nullptr;
int g_nScreenDpi = 0;
bool g_bCompatHost = false;
bool g_bDotNetHost = false;

namespace {

// Characters of the executable path read at attach.
constexpr DWORD kExePathChars = 260;

const wchar_t* fileNameOf(const wchar_t* path)
{
    // "C:\Tools\NIMax.exe" gives "NIMax.exe"; a path without a separator comes back whole.
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p) {
        if (*p == L'\\' || *p == L'/' || *p == L':')
            name = p + 1;
    }
    return name;
}

int filterEntryHook(void* module, std::uint32_t reason, void*)
{
    return FilterDllEntry(static_cast<HINSTANCE>(module), reason);
}

// Installed before the DLL entry first runs: static initialisers come first.
struct EntryHookInstaller {
    EntryHookInstaller() { setDllEntryHook(&filterEntryHook); }
} g_entryHookInstaller;

}  // namespace

bool IsCompatHostPath(const wchar_t* exePath)
{
    if (!exePath)
        return false;
    const wchar_t* name = fileNameOf(exePath);
    return _wcsicmp(name, L"NIMax.exe") == 0 || _wcsicmp(name, L"FrameProbe.exe") == 0;
}

BOOL FilterDllEntry(HINSTANCE module, DWORD reason)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_hModule = module;
        g_hMuiModule = module;
        if (HDC screen = GetDC(nullptr)) {
            g_nScreenDpi = GetDeviceCaps(screen, LOGPIXELSX);
            ReleaseDC(nullptr, screen);
        }
        wchar_t path[kExePathChars] = {};
        const DWORD n = GetModuleFileNameW(nullptr, path, kExePathChars);
        // A path that does not fit is cut and n equals kExePathChars, so a truncated name is not
        // compared.
        g_bCompatHost = n > 0 && n < kExePathChars && IsCompatHostPath(path);
        // Looks the module up without loading it; a runtime loaded after attach leaves this false.
        g_bDotNetHost = GetModuleHandleW(L"mscoree.dll") != nullptr;
    }
    return DllEntryPoint(FilterTemplates(), FilterTemplateCount(), module, reason);
}

}  // namespace halvec
