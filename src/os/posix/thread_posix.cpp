#include "os/thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace halvec::os {

struct Thread::Impl {
    std::thread thread;
    std::uint32_t id = 0;
    std::mutex lock;
    std::condition_variable finishedCv;
    bool finished = false;
};

Thread::Thread() : impl_(new Impl) {}

Thread::~Thread() { join(); }

bool Thread::start(std::function<void()> body)
{
    if (impl_->thread.joinable())
        return false;
    impl_->finished = false;
    try {
        impl_->thread = std::thread([impl = impl_.get(), body = std::move(body)] {
            {
                std::lock_guard<std::mutex> guard(impl->lock);
                impl->id = currentThreadId();
            }
            body();
            std::lock_guard<std::mutex> guard(impl->lock);
            impl->finished = true;
            impl->finishedCv.notify_all();
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void Thread::join()
{
    if (impl_->thread.joinable())
        impl_->thread.join();
}

bool Thread::joinable() const { return impl_->thread.joinable(); }

bool Thread::waitFinished(std::uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(impl_->lock);
    if (!impl_->thread.joinable())
        return true;
    return impl_->finishedCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return impl_->finished; });
}

// Scheduling priorities need privileges natively; the camera threads run at the default.
void Thread::setPriority(int) {}

std::uint32_t Thread::id() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->id;
}

std::uint32_t currentThreadId() { return static_cast<std::uint32_t>(::syscall(SYS_gettid)); }

void sleepMs(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace halvec::os
