/*
 * Runs a function on a thread made with _beginthreadex and waits for it through the thread's
 * handle. A null handle means there is no thread: start fills it, join waits, closes and clears
 * it, and the object can then be started again.
 */
#include "os/thread.h"

#include <windows.h>
#include <process.h>

namespace halvec::os {

struct Thread::Impl {
    HANDLE handle = nullptr;
    unsigned id = 0;
    std::function<void()> body;
};

namespace {
unsigned __stdcall threadEntry(void* arg)
{
    static_cast<Thread::Impl*>(arg)->body();
    return 0;
}
}  // namespace

Thread::Thread() : impl_(new Impl) {}

Thread::~Thread() { join(); }

bool Thread::start(std::function<void()> body)
{
    if (impl_->handle)
        return false;
    // Stored before the thread is created, since the new thread may read it at once through the
    // Impl pointer. The Impl must stay alive until join returns.
    impl_->body = std::move(body);
    const uintptr_t h = _beginthreadex(nullptr, 0, threadEntry, impl_.get(), 0, &impl_->id);
    impl_->handle = reinterpret_cast<HANDLE>(h);
    return impl_->handle != nullptr;
}

void Thread::join()
{
    if (!impl_->handle)
        return;
    WaitForSingleObject(impl_->handle, INFINITE);
    CloseHandle(impl_->handle);
    impl_->handle = nullptr;
}

bool Thread::joinable() const { return impl_->handle != nullptr; }

bool Thread::waitFinished(std::uint32_t timeoutMs)
{
    return !impl_->handle || WaitForSingleObject(impl_->handle, timeoutMs) == WAIT_OBJECT_0;
}

void Thread::setPriority(int priority)
{
    if (impl_->handle)
        SetThreadPriority(impl_->handle, priority);
}

std::uint32_t Thread::id() const { return impl_->id; }

std::uint32_t currentThreadId() { return GetCurrentThreadId(); }

void sleepMs(std::uint32_t ms) { Sleep(ms); }

}  // namespace halvec::os
