#pragma once
// A worker thread of the camera instance that can be created suspended: its body waits behind a
// gate until resume. The thread's identifier is known once create returns, before the body runs,
// so the wrong-thread guard sees it from the start.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "os/event.h"
#include "os/thread.h"

namespace halvec {

class WorkerThread {
public:
    WorkerThread();
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // False when the thread could not be created.
    bool create(std::function<void()> body, bool suspended);
    void resume();
    // Waits without a time limit for the body to end (resuming a suspended thread first), then
    // forgets the thread.
    void join();
    // Readable from any thread.
    bool exists() const { return exists_.load(); }
    std::uint32_t id() const { return id_.load(); }
    void setPriority(int priority);

private:
    std::unique_ptr<os::Thread> thread_;
    std::unique_ptr<os::Event> gate_;
    std::atomic<std::uint32_t> id_{0};
    std::atomic<bool> exists_{false};
};

}  // namespace halvec
