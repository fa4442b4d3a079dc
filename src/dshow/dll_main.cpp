// The DLL entry: records the module handle and runs the process start-up once.
#include <windows.h>

#include <clocale>

#include "os/module_path.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        halvec::os::setModuleHandle(instance);
        std::setlocale(LC_ALL, "");
    }
    return TRUE;
}
