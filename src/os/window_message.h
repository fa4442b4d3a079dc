#pragma once
// Posting an event as a window message (the window-message event mode). The Windows build looks
// PostMessageW up in User32.dll once per process; natively there are no windows and tests install
// a recorder.

#include <cstdint>
#include <functional>

namespace halvec {

// False when there is nothing to post through.
bool postWindowMessage(void* hwnd, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);

// Native build only: where posted messages go.
void setWindowMessageSink(std::function<void(void*, std::uint32_t, std::uintptr_t, std::intptr_t)> sink);

}  // namespace halvec
