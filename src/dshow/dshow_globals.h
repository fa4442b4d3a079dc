#pragma once
// Process-wide values the DLL entry sets at process attach and the filter and pages read.

#include "dshow_base/dshow_platform.h"

namespace halvec {

extern HMODULE g_hModule;     // dialogs, cursors, the DLL's own path
extern HMODULE g_hMuiModule;  // the language tables
extern int g_nScreenDpi;      // LOGPIXELSX of the screen
extern bool g_bCompatHost;    // the host is one of the hosts that need fixed answers
extern bool g_bDotNetHost;    // mscoree.dll is loaded: filters share the index-0 camera

// True when the executable path's file name is "NIMax.exe" or "FrameProbe.exe", in any case.
bool IsCompatHostPath(const wchar_t* exePath);

// The DLL entry's part for the filter: the values above, then the base classes' entry.
BOOL FilterDllEntry(HINSTANCE module, DWORD reason);

}  // namespace halvec
