/*
 * Hands a NUL-terminated string to the debugger through OutputDebugStringA.
 */
#include <windows.h>

namespace halvec::os {

void platformDebugOutput(const char* text) { OutputDebugStringA(text); }

}  // namespace halvec::os
