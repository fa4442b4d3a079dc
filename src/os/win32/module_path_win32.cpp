/*
 * Finds a loaded module's file path as UTF-8 and pins the module that holds this code in memory.
 */
#include <windows.h>

#include <string>

#include "os/win32/wide_string.h"

namespace halvec::os {

std::string platformModulePath(void* module)
{
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameW(static_cast<HMODULE>(module), buffer, MAX_PATH);
    // A result that fills the buffer is a cut-off path, so it counts as failure.
    if (n == 0 || n >= MAX_PATH)
        return std::string();
    return toUtf8(std::wstring(buffer, n));
}

void pinModule()
{
    HMODULE self = nullptr;
    // Once pinned, the module stays loaded until the process ends.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&pinModule), &self);
}

}  // namespace halvec::os
