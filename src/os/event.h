#pragma once
// Manual- and auto-reset events with timed waits and wait-any, the synchronisation primitive the
// camera stack is written against (the Windows build wraps kernel events).

#include <cstddef>
#include <cstdint>
#include <memory>

namespace halvec::os {

inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;
inline constexpr int kWaitTimeout = -1;

class Event {
public:
    explicit Event(bool manualReset, bool initialState = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    // True when signalled within the time-out (milliseconds, kInfinite for no limit). An
    // auto-reset event is reset by the wait that sees it.
    bool wait(std::uint32_t timeoutMs = kInfinite);
    bool isManualReset() const;

    // Waits until one of the events is signalled; answers the index of the lowest signalled one,
    // or kWaitTimeout. Only that event is consumed when it is auto-reset.
    static int waitAny(Event* const* events, std::size_t count, std::uint32_t timeoutMs);

    // The platform handle (a HANDLE in the Windows build, for overlapped I/O); null natively.
    void* nativeHandle() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace halvec::os
