#include "net/g_mgr.h"

#include "net/g_dev.h"
#include "runtime/log.h"

namespace halvec {

std::atomic<GMgr*> g_gmgr{nullptr};

void GMgr::wake()
{
    if (wakeSock) {
        wakeSock('t');
    }
}

std::shared_ptr<GDev> FindDevice(GMgr* mgr, const std::string& name)
{
    if (mgr == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(mgr->lock);
    const auto it = mgr->devices.find(name);
    return it != mgr->devices.end() ? it->second : nullptr;
}

void GigeEnumAppend(std::vector<EnumEntry>& list)
{
    GMgr* mgr = g_gmgr.load();
    if (mgr == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> hold(mgr->lock);
    for (const auto& [name, dev] : mgr->devices) {
        list.push_back(dev->entry);
    }
}

void GigeFini()
{
    GMgr* mgr = g_gmgr.load();
    if (mgr == nullptr) {
        return;
    }
    if (logDebugOn()) {
        log_print("%s", "fini");
    }
    mgr->running = false;
    mgr->wake();
    if (mgr->thread.joinable()) {
        mgr->thread.join();
    }
}

}  // namespace halvec
