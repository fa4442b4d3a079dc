/*
 * Moves commands from each context's queue to its camera and the answers back, on a single worker
 * thread. startWorker comes first, as it makes the wake-up socket and installs the link factory.
 * Each round empties that socket, copies the camera list, drops stale links, serves the queues
 * and, when due, refreshes cached values. The worker alone uses links_ and sequence_, so they need
 * no lock; devices is shared and guarded by lock.
 */
#include "net/g_mgr.h"

#include <algorithm>
#include <cstring>

#include "net/g_cmd.h"
#include "net/g_dev.h"
#include "net/g_link.h"
#include "net/g_wire.h"
#include "net/net_device_source.h"
#include "net/socket_link.h"
#include "net/udp_socket.h"
#include "os/module_path.h"
#include "os/tick.h"
#include "runtime/log.h"

namespace halvec {
namespace {

// The values a camera reports on its own, which the worker keeps in each context's cache.
constexpr std::uint32_t kCachedIds[] = {34, 4131, 4132, 4133, 4148};
constexpr std::uint8_t kWakeByte = 't';

}  // namespace

std::atomic<GMgr*> g_gmgr{nullptr};

GMgr::GMgr()
{
    // A manager's cameras are listed by the enumeration.
    NetDeviceSource::ensureRegistered();
}

GMgr::~GMgr()
{
    // Only the own worker is stopped here; a stand-in worker is its owner's to stop.
    if (wake_ && thread.joinable()) {
        // Cleared before the wake-up; otherwise the worker could wake, still see true and go back
        // to waiting.
        running = false;
        wake();
        thread.join();
    }
}

void GMgr::wake()
{
    if (wakeSock) {
        wakeSock(static_cast<char>(kWakeByte));
    }
}

void GMgr::add(const std::string& name, std::shared_ptr<GDev> dev)
{
    std::lock_guard<std::mutex> hold(lock);
    // A repeated name replaces the earlier context, whose link the worker drops in its next round.
    devices[name] = std::move(dev);
}

bool GMgr::startWorker()
{
    std::uint8_t loopback[kSockAddrBytes];
    SockAddrFromText("127.0.0.1", 0, loopback);
    wake_ = UdpSocket::open(loopback);
    std::uint8_t self[kSockAddrBytes];
    // Port 0 lets the system pick a port; connecting the socket to its own address makes each send
    // arrive at this same socket.
    if (!wake_ || !wake_->localName(self) || !wake_->connect(self)) {
        wake_.reset();
        return false;
    }
    wakeSock = [this](char c) { wake_->send(&c, 1); };
    setGLinkFactory(makeSocketLink);
    running = true;
    os::pinModule();  // the worker may outlive the host's COM
    thread = std::thread([this] { workerLoop(); });
    return true;
}

void GMgr::workerLoop()
{
    std::uint8_t scratch[64];
    while (running.load()) {
        wake_->waitReadable(kWorkerIdleMs);
        std::uint32_t error = 0;
        // Drained before the queues are read: a byte arriving later leaves the socket readable, so
        // its command is picked up next round. Several wake-ups fold into one.
        while (wake_->recv(scratch, sizeof(scratch), &error) >= 0) {
        }
        std::vector<std::shared_ptr<GDev>> list;
        {
            // Only the pointers are copied under the lock, so add and FindDevice never wait for a
            // camera's answer.
            std::lock_guard<std::mutex> hold(lock);
            for (const auto& [name, dev] : devices) {
                list.push_back(dev);
            }
        }
        // A camera no longer listed loses its link.
        for (auto it = links_.begin(); it != links_.end();) {
            const bool listed = std::find(list.begin(), list.end(), it->second.dev) != list.end();
            it = listed ? std::next(it) : links_.erase(it);
        }
        const std::uint32_t now = os::tickCount();
        // Unsigned subtraction survives the tick counter's wrap: from 4294967000 to 500 is 796 ms,
        // not yet due at the default 1000.
        const bool refresh = now - lastRefresh_ >= refreshMs.load();
        for (const auto& dev : list) {
            serve(*dev);
            if (refresh) {
                refreshCache(*dev);
            }
        }
        if (refresh) {
            lastRefresh_ = now;
        }
    }
    links_.clear();
}

void GMgr::serve(GDev& dev)
{
    while (running.load()) {
        const std::shared_ptr<GCmd> cmd = dev.takeCommand();
        if (!cmd) {
            return;
        }
        exchange(dev, *cmd);
    }
}

void GMgr::refreshCache(GDev& dev)
{
    for (std::uint32_t id : kCachedIds) {
        GCmd cmd;
        cmd.id = id;
        cmd.response = std::make_shared<GRes>();
        if (!exchange(dev, cmd)) {
            break;  // a silent camera costs one wait per round, not one per value
        }
        // Any other outcome or size leaves the previously cached value in place.
        if (cmd.response->outcome() == S_OK && cmd.data.size() == sizeof(std::int32_t)) {
            std::int32_t v = 0;
            std::memcpy(&v, cmd.data.data(), sizeof(v));
            dev.storeCachedValue(id, v);
        }
    }
    Link& link = linkOf(dev);
    const std::uint32_t now = os::tickCount();
    // The flag limits the event to one per silence; exchange clears it on the next answer. With
    // the default 3000 and a last answer at tick 10000, tick 13000 is still in time and 13001 is
    // not.
    if (!link.lost && now - link.lastAnswer > lostAfterMs.load()) {
        link.lost = true;
        if (logErrorOn()) {
            log_print("%s: no answer, ip = %s", "GMgr", dev.info.ip.c_str());
        }
        dev.notifyEvent(kCameraLost, 0);
    }
}

GMgr::Link& GMgr::linkOf(GDev& dev)
{
    auto [it, fresh] = links_.try_emplace(&dev);
    Link& link = it->second;
    if (fresh) {
        link.dev = dev.shared_from_this();
        // A new link counts as just answered, giving the camera the full period before it can be
        // reported lost.
        link.lastAnswer = os::tickCount();
    }
    // Tried again on each call until a socket exists. Without a local interface there is none, and
    // exchange refuses the command.
    if (!link.socket && dev.localIf != nullptr) {
        std::uint8_t camera[kSockAddrBytes];
        SockAddrFromText(dev.info.ip.c_str(), dev.info.port, camera);
        link.socket = UdpSocket::open(dev.localIf->address);
        if (link.socket && !link.socket->connect(camera)) {
            link.socket.reset();
        }
    }
    return link;
}

bool GMgr::exchange(GDev& dev, GCmd& cmd)
{
    GWire request;
    request.sequence = ++sequence_;
    request.id = cmd.id;
    request.waits = cmd.response != nullptr;
    std::memcpy(request.params, cmd.params, sizeof(request.params));
    request.data = cmd.data;
    Link& entry = linkOf(dev);
    UdpSocket* link = entry.socket.get();
    if (link == nullptr || request.data.size() > GWire::kDataMax) {
        // Completed at once, so the submitter does not sit out its time-out for a command that was
        // never sent.
        if (cmd.response) {
            cmd.response->complete(E_INVALIDARG, [] {});
        }
        return false;
    }
    const std::vector<std::uint8_t> bytes = request.encodeRequest();
    if (link->send(bytes.data(), static_cast<std::uint32_t>(bytes.size())) <= 0) {
        if (logErrorOn()) {
            log_print("%s: errno = %u, ret = %d, len = %u", "socksend", static_cast<unsigned>(UdpSocket::lastError()),
                      -1, static_cast<unsigned>(bytes.size()));
        }
        return false;
    }
    std::vector<std::uint8_t> buffer(GWire::kAnswerHeader + GWire::kDataMax);
    const std::uint32_t start = os::tickCount();
    for (;;) {
        // The time-out covers the whole exchange, not each datagram: with 500 ms, a stale answer
        // after 200 leaves 300. Testing spent first keeps the subtraction from wrapping.
        const std::uint32_t spent = os::tickCount() - start;
        if (spent >= cmd.timeout || !link->waitReadable(cmd.timeout - spent)) {
            return false;  // the waiting submitter has timed out; the command is not repeated
        }
        std::uint32_t error = 0;
        const int n = link->recv(buffer.data(), static_cast<std::uint32_t>(buffer.size()), &error);
        GWire answer;
        if (n < 0 || !GWire::decodeAnswer(buffer.data(), static_cast<std::uint32_t>(n), &answer) ||
            answer.sequence != request.sequence) {
            continue;  // a late answer to an earlier command, or not an answer at all
        }
        entry.lastAnswer = os::tickCount();
        entry.lost = false;
        // Without a response slot the answer only proves the camera alive; its outcome and data
        // are dropped.
        if (cmd.response) {
            cmd.response->complete(answer.outcome, [&] { cmd.data = std::move(answer.data); });
        }
        return true;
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
    // Joins whichever thread is set, including one startWorker did not make, so that thread must
    // end once running is false.
    if (mgr->thread.joinable()) {
        mgr->thread.join();
    }
}

}  // namespace halvec
