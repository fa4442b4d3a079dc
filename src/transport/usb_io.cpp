#include "transport/usb_io.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "transport/platform_usb_backends.h"

namespace halvec {

namespace {

struct Entry {
    std::shared_ptr<UsbBackend> backend;
    int priority;
};

struct Registry {
    std::mutex lock;
    std::vector<Entry> entries;  // sorted by priority, stable
    bool platformAdded = false;

    void insert(std::shared_ptr<UsbBackend> backend, int priority)
    {
        auto at = std::upper_bound(entries.begin(), entries.end(), priority,
                                   [](int p, const Entry& e) { return p < e.priority; });
        entries.insert(at, Entry{std::move(backend), priority});
    }

    // Under the lock: the platform back ends join once, so concurrent first opens never see a
    // half-built list.
    void addPlatformOnce()
    {
        if (platformAdded)
            return;
        platformAdded = true;
        for (auto& b : platformUsbBackends())
            insert(std::move(b), kUsbPlatformPriority);
    }
};

Registry& registry()
{
    static Registry r;
    return r;
}

}  // namespace

void UsbBackendRegistry::add(std::shared_ptr<UsbBackend> backend, int priority)
{
    if (!backend)
        return;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.insert(std::move(backend), priority);
}

void UsbBackendRegistry::remove(const UsbBackend* backend)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.entries.erase(std::remove_if(r.entries.begin(), r.entries.end(),
                                   [&](const Entry& e) { return e.backend.get() == backend; }),
                    r.entries.end());
}

std::shared_ptr<UsbBackend> UsbBackendRegistry::find(const UsbOpenRequest& request)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.addPlatformOnce();
    for (const Entry& e : r.entries)
        if (e.backend->claims(request))
            return e.backend;
    return nullptr;
}

}  // namespace halvec
