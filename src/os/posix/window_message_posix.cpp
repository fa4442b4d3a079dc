#include "os/window_message.h"

#include <mutex>

namespace halvec {
namespace {

std::mutex g_sinkLock;
std::function<void(void*, std::uint32_t, std::uintptr_t, std::intptr_t)> g_sink;

}  // namespace

bool postWindowMessage(void* hwnd, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    std::function<void(void*, std::uint32_t, std::uintptr_t, std::intptr_t)> sink;
    {
        std::lock_guard lock(g_sinkLock);
        sink = g_sink;
    }
    if (!sink) {
        return false;
    }
    sink(hwnd, msg, wParam, lParam);
    return true;
}

void setWindowMessageSink(std::function<void(void*, std::uint32_t, std::uintptr_t, std::intptr_t)> sink)
{
    std::lock_guard lock(g_sinkLock);
    g_sink = std::move(sink);
}

}  // namespace halvec
