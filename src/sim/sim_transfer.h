#pragma once
// The simulator's record of one overlapped read. The endpoint that carries the read fills the
// caller's buffer directly, as a host controller would, and signals the completion event.

#include <atomic>
#include <cstdint>
#include <memory>

#include "transport/usb_io.h"

namespace halvec::sim {

class BulkEndpoint;

class SimTransfer : public UsbTransfer {
public:
    enum class State : std::uint8_t { Idle, Pending, Done };

    SimTransfer() = default;
    // A read still running is cancelled first, so the endpoint never writes into a dead record.
    ~SimTransfer() override;

    os::Event& completion() override { return event_; }
    // Ends a running read with 995; nothing when none runs.
    void cancel();

    State state() const { return state_.load(std::memory_order_acquire); }
    // Valid once state() is Done.
    UsbError error() const { return error_; }
    std::uint32_t transferred() const { return filled_; }

private:
    friend class BulkEndpoint;

    os::Event event_{true, false};
    std::atomic<State> state_{State::Idle};
    std::weak_ptr<BulkEndpoint> endpoint_;
    std::uint8_t* buffer_ = nullptr;
    std::uint32_t length_ = 0;
    std::uint32_t filled_ = 0;
    UsbError error_ = 0;
};

}  // namespace halvec::sim
