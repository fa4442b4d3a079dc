#include "os/module_path.h"

#include <atomic>
#include <mutex>

namespace halvec::os {

std::string platformModulePath(void* module);  // posix/ or win32/

namespace {
std::atomic<void*> g_module{nullptr};
std::mutex g_overrideLock;
std::string g_override;
}  // namespace

void setModuleHandle(void* module) { g_module.store(module); }

void* moduleHandle() { return g_module.load(); }

std::string modulePath()
{
    {
        std::lock_guard<std::mutex> guard(g_overrideLock);
        if (!g_override.empty())
            return g_override;
    }
    return platformModulePath(g_module.load());
}

void overrideModulePath(const std::string& path)
{
    std::lock_guard<std::mutex> guard(g_overrideLock);
    g_override = path;
}

}  // namespace halvec::os
