#include "runtime/dll_entry_hook.h"

#include <atomic>

namespace halvec {

namespace {
std::atomic<DllEntryHook> g_hook{nullptr};
}  // namespace

void setDllEntryHook(DllEntryHook hook) { g_hook.store(hook); }
DllEntryHook dllEntryHook() { return g_hook.load(); }

}  // namespace halvec
