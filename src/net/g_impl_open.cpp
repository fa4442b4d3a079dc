#include "net/g_impl_open.h"

#include "net/g_dev.h"
#include "net/g_mgr.h"
#include "runtime/log.h"

namespace halvec {
namespace {

// The id's 8-bit form lives in a buffer of this size, terminator included.
constexpr std::size_t kIdBufferBytes = 272;

}  // namespace

BaseImpl* GImplOpen(const std::u16string& id, const std::u16string& params)
{
    // A longer id cannot name a camera: it is refused instead of being cut to another name.
    if (id.size() + 1 > kIdBufferBytes) {
        return nullptr;
    }
    std::string text;
    for (char16_t c : id) {
        text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    GMgr* mgr = g_gmgr.load();
    if (mgr == nullptr || text.size() < 2 || text[0] != '~') {
        return nullptr;
    }
    const std::shared_ptr<GDev> dev = FindDevice(mgr, text.substr(1));
    if (!dev) {
        return nullptr;
    }
    // The network camera instance is not part of this build: the open fails like an unknown id.
    if (logErrorOn()) {
        log_print("%s: no network camera instance, ip = %s", "GImplOpen", dev->info.ip.c_str());
    }
    return nullptr;
}

}  // namespace halvec
