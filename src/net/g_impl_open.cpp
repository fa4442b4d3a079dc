#include "net/g_impl_open.h"

#include "net/g_dev.h"
#include "net/g_mgr.h"
#include "net/impl_gam.h"
#include "runtime/implcfg.h"
#include "runtime/log.h"

namespace halvec {
namespace {

// The id's 8-bit form lives in a buffer of this size, terminator included.
constexpr std::size_t kIdBufferBytes = 272;
// Formats whose samples take two bytes (or a packed YUV layout) double the front buffer.
constexpr std::uint64_t kWideCaps = MF_RAW10 | MF_RAW12 | MF_RAW14 | MF_RAW16 | MF_Y411 | MF_VUYY | MF_FMT10;
// Bytes of headroom a front buffer has past one frame (one line more, and the trailer room).
constexpr std::uint64_t kBufferSlack = 512;

// Front-buffer size of the largest mode; 0 when it does not fit the instance's size field.
std::int32_t bufferSize(const GDevInfo& info)
{
    const GMode& m = info.modes.front();
    const bool wide = (info.caps & kWideCaps) != 0;
    const std::uint64_t size = (wide ? 2 : 1) * (std::uint64_t{m.width} * (std::uint64_t{m.height} + 1) + kBufferSlack);
    return size <= 0x7FFFFFFF ? static_cast<std::int32_t>(size) : 0;
}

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
    // Without a model, a mode or an exposure range the instance has nothing to stand on.
    const std::int32_t size = dev->model != nullptr && !dev->info.modes.empty() ? bufferSize(dev->info) : 0;
    if (size == 0 || dev->info.feature(11) == nullptr) {
        if (logErrorOn()) {
            log_print("%s: bad description, ip = %s", "GImplOpen", dev->info.ip.c_str());
        }
        return nullptr;
    }
    // The instance owns the store from its first part on; a throw while its parts are built
    // destroys those already built (the store with the first) and passes on.
    return new ImplGam(dev, new Implcfg(dev->model->name, params.c_str()), size);
}

}  // namespace halvec
