/*
 * Posts a message to a window through PostMessageW, whose address is fetched at run time. The sink
 * setter does nothing here, as messages go to the window itself.
 */
#include "os/window_message.h"

#include <windows.h>

#include <atomic>

namespace halvec {
namespace {

using PostMessageFn = BOOL(WINAPI*)(HWND, UINT, WPARAM, LPARAM);

// The address is looked up once per process and kept.
PostMessageFn lookUpPostMessage()
{
    static const PostMessageFn fn = [] {
        // The library is loaded only if the process does not have it yet, and that reference is
        // never freed, so the kept address stays valid.
        HMODULE user32 = GetModuleHandleW(L"User32.dll");
        if (user32 == nullptr) {
            user32 = LoadLibraryW(L"User32.dll");
        }
        return user32 == nullptr
                   ? nullptr
                   : reinterpret_cast<PostMessageFn>(reinterpret_cast<void*>(GetProcAddress(user32, "PostMessageW")));
    }();
    return fn;
}

}  // namespace

bool postWindowMessage(void* hwnd, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    const PostMessageFn post = lookUpPostMessage();
    if (post == nullptr) {
        return false;
    }
    return post(static_cast<HWND>(hwnd), msg, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)) != FALSE;
}

void setWindowMessageSink(std::function<void(void*, std::uint32_t, std::uintptr_t, std::intptr_t)>) {}

}  // namespace halvec
