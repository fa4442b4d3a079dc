#pragma once
// The capture filter's part of the DLL entry (its module values, host detection and the class
// factory's entry). The DLL entry runs the runtime's own start-up and shutdown first, then
// hands every call to the hook, whose result becomes the entry's result. The capture filter
// installs it from a static initialiser, which runs before the entry is first called.

#include <cstdint>

namespace halvec {

using DllEntryHook = int (*)(void* module, std::uint32_t reason, void* reserved);

void setDllEntryHook(DllEntryHook hook);
DllEntryHook dllEntryHook();

}  // namespace halvec
