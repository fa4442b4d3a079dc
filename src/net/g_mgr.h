#pragma once
// GMgr: the process-wide network-camera manager. It keeps one context per camera and runs the
// worker that exchanges their commands with the cameras. Nothing in the shipped system creates
// one, so the pointer stays empty: no network camera is listed and every "~" open fails. A test,
// or the simulator's explicit environment setting, creates one and registers cameras with it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera_face/enum_entry.h"

namespace halvec {

class GDev;
struct GCmd;
class UdpSocket;

class GMgr {
public:
    // Milliseconds the worker waits for a wake-up before it looks at its flags again.
    static constexpr std::uint32_t kWorkerIdleMs = 50;
    // The cached values (temperature, reported values) are asked for again this often.
    static constexpr std::uint32_t kCacheRefreshMs = 1000;
    // A camera that has answered nothing for this long is gone: its streaming instance is told.
    static constexpr std::uint32_t kCameraLostMs = 3000;

    GMgr();
    ~GMgr();
    GMgr(const GMgr&) = delete;
    GMgr& operator=(const GMgr&) = delete;

    std::atomic<bool> running{true};
    std::mutex lock;                                       // devices
    std::map<std::string, std::shared_ptr<GDev>> devices;  // by camera name, compared bytewise
    // Sends the byte 't' to the worker's wake-up socket so that it looks at the command queues.
    std::function<void(char)> wakeSock;
    std::thread thread;
    // The worker's timing; tests shorten it.
    std::atomic<std::uint32_t> refreshMs{kCacheRefreshMs};
    std::atomic<std::uint32_t> lostAfterMs{kCameraLostMs};

    void wake();

    // The worker of this system: a wake-up socket on the loopback, and a thread that takes each
    // camera's commands in queue order, exchanges them with the camera over UDP (GWire) and
    // completes their response slots, and keeps the cached values current. Installs the sockets
    // library as the engines' link factory. False when the wake-up socket cannot be made.
    bool startWorker();
    // Adds a camera under its name (the part of its id after "~").
    void add(const std::string& name, std::shared_ptr<GDev> dev);

private:
    void workerLoop();
    void serve(GDev& dev);
    // One command to the camera and its answer; false when none came in time.
    bool exchange(GDev& dev, GCmd& cmd);
    void refreshCache(GDev& dev);

    std::unique_ptr<UdpSocket> wake_;  // submitters send on it, the worker receives
    struct Link {
        std::shared_ptr<GDev> dev;  // held, so that its address is not reused while listed here
        std::unique_ptr<UdpSocket> socket;
        std::uint32_t lastAnswer = 0;  // tick of the camera's last answer
        bool lost = false;
    };
    std::map<const GDev*, Link> links_;  // the worker's only
    Link& linkOf(GDev& dev);
    std::uint32_t sequence_ = 0;
    std::uint32_t lastRefresh_ = 0;
};

extern std::atomic<GMgr*> g_gmgr;

std::shared_ptr<GDev> FindDevice(GMgr* mgr, const std::string& name);
// Appends the entry of every known camera in name order.
void GigeEnumAppend(std::vector<EnumEntry>& list);
// At unload: stops the manager's worker.
void GigeFini();

}  // namespace halvec
