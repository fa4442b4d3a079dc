/*
 * Wraps a Win32 event that can be set, reset and waited for, alone or with others. The handle is
 * made in the constructor and closed in the destructor.
 */
#include "os/event.h"

#include <windows.h>

#include <vector>

namespace halvec::os {

struct Event::Impl {
    HANDLE handle;
    bool manualReset;
};

Event::Event(bool manualReset, bool initialState)
    : impl_(new Impl{CreateEventW(nullptr, manualReset, initialState, nullptr), manualReset})
{
}

Event::~Event()
{
    if (impl_->handle)
        CloseHandle(impl_->handle);
}

void Event::set() { SetEvent(impl_->handle); }
void Event::reset() { ResetEvent(impl_->handle); }
bool Event::isManualReset() const { return impl_->manualReset; }
void* Event::nativeHandle() const { return impl_->handle; }

bool Event::wait(std::uint32_t timeoutMs) { return WaitForSingleObject(impl_->handle, timeoutMs) == WAIT_OBJECT_0; }

int Event::waitAny(Event* const* events, std::size_t count, std::uint32_t timeoutMs)
{
    // The system waits on at most 64 handles at once; a count outside 1 to 64 gives the time-out
    // result without waiting.
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS)
        return kWaitTimeout;
    std::vector<HANDLE> handles(count);
    for (std::size_t i = 0; i < count; ++i)
        handles[i] = events[i]->impl_->handle;
    // FALSE makes one signalled event enough; if several are signalled, the lowest index is
    // returned.
    const DWORD rc = WaitForMultipleObjects(static_cast<DWORD>(count), handles.data(), FALSE, timeoutMs);
    if (rc < WAIT_OBJECT_0 + count)
        return static_cast<int>(rc - WAIT_OBJECT_0);
    return kWaitTimeout;
}

}  // namespace halvec::os
