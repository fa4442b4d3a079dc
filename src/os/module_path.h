#pragma once
// The path of the module the stack runs in (the DLL in the Windows build, the executable natively).

#include <string>

namespace halvec::os {

// Records the module handle the DLL entry receives; natively unused.
void setModuleHandle(void* module);
void* moduleHandle();
// Full path of the module file in UTF-8; empty when unknown.
std::string modulePath();
// Tests point the module path elsewhere; an empty path restores the real one.
void overrideModulePath(const std::string& path);
// Keeps the module loaded until the process ends, for threads that live as long as the process:
// a host's CoUninitialize would otherwise unload the DLL under them. Natively nothing to do.
void pinModule();

}  // namespace halvec::os
