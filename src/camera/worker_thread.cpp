#include "camera/worker_thread.h"

namespace halvec {

WorkerThread::WorkerThread() = default;

WorkerThread::~WorkerThread() { join(); }

bool WorkerThread::create(std::function<void()> body, bool suspended)
{
    join();
    gate_ = std::make_unique<os::Event>(true, !suspended);
    auto started = std::make_shared<os::Event>(true, false);
    thread_ = std::make_unique<os::Thread>();
    os::Event* gate = gate_.get();
    const bool ok = thread_->start([this, gate, started, body = std::move(body)] {
        id_.store(os::currentThreadId());
        started->set();
        gate->wait();
        body();
    });
    if (!ok) {
        thread_.reset();
        gate_.reset();
        return false;
    }
    started->wait();
    exists_.store(true);
    return true;
}

void WorkerThread::resume()
{
    if (gate_ != nullptr) {
        gate_->set();
    }
}

void WorkerThread::join()
{
    if (thread_ == nullptr) {
        return;
    }
    exists_.store(false);
    resume();
    thread_->join();
    thread_.reset();
    gate_.reset();
    id_.store(0);
}

void WorkerThread::setPriority(int priority)
{
    if (thread_ != nullptr) {
        thread_->setPriority(priority);
    }
}

}  // namespace halvec
