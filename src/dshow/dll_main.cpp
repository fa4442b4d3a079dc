// The DLL entry: the runtime's start-up at process attach and its shutdown at detach, then the
// capture filter's part. Runs under the loader lock, so nothing here waits for a thread.
#include <windows.h>

#include <clocale>

#include "camera/cpu_policy_hook.h"
#include "os/module_path.h"
#include "runtime/cpu_policy.h"
#include "runtime/dll_entry_hook.h"
#include "runtime/init_dll.h"
#include "runtime/log.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    using namespace halvec;
    if (reason == DLL_PROCESS_ATTACH) {
        static bool started = false;
        os::setModuleHandle(instance);
        // Number formatting of the whole process follows the user's locale from here on; the
        // store's files and keys use the classic locale explicitly.
        _wsetlocale(LC_ALL, L"");
        if (!started) {
            started = true;
            InitDll();
            // Camera starts and stops switch the power policy from here on.
            setCpuPolicyHook(&cpu_policy);
        }
    } else if (reason == DLL_PROCESS_DETACH) {
        cpu_policy_unload();
        if (logDebugOn())
            log_print("%s", "gige_fini");
    }
    if (const DllEntryHook hook = dllEntryHook())
        return hook(instance, reason, reserved) ? TRUE : FALSE;
    return TRUE;
}
