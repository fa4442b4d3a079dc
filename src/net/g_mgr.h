#pragma once
// GMgr: the process-wide network-camera manager. It discovers the cameras, keeps one context per
// camera and runs the worker that exchanges their commands. Nothing in this system creates one,
// so the pointer stays empty: no network camera is listed and every "~" open fails.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/enum_entry.h"

namespace halvec {

class GDev;

class GMgr {
public:
    std::atomic<bool> running{true};
    std::mutex lock;  // devices
    std::map<std::string, std::shared_ptr<GDev>> devices;  // by camera name, compared bytewise
    // Sends the byte 't' to the worker's wake-up socket so that it looks at the command queues.
    std::function<void(char)> wakeSock;
    std::thread thread;

    void wake();
};

extern std::atomic<GMgr*> g_gmgr;

std::shared_ptr<GDev> FindDevice(GMgr* mgr, const std::string& name);
// Appends the entry of every known camera in name order.
void GigeEnumAppend(std::vector<EnumEntry>& list);
// At unload: stops the manager's worker.
void GigeFini();

}  // namespace halvec
