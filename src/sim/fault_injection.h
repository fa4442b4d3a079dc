#pragma once
// The faults a test has set on one simulated device: failed control requests, changed frames, a
// silent stream, an unplugged, busy or refusing device. It only holds and hands them out; the
// device acts on them. Not locked: the device calls it under its own lock.

#include <cstdint>
#include <deque>
#include <vector>

#include "sim/fault_plan.h"

namespace halvec::sim {

class FaultInjection {
public:
    void failControl(ControlFault fault) { controlFaults_.push_back(fault); }
    void clearControlFaults() { controlFaults_.clear(); }
    // The error a request is refused with, when a fault is due for it (that fault counted down).
    bool takeControlFault(std::uint8_t request, UsbError& error);

    void queueFrameFault(FrameFault fault) { frameFaults_.push_back(fault); }
    // The faults of the next frame sent (at most one a frame, in the order queued).
    std::vector<FrameFault> takeFrameFaults();

    void setSilent(bool silent) { silent_ = silent; }
    bool silent() const { return silent_; }

    void unplug(UsbError error);  // 0 takes the general failure
    void replug() { plugged_ = true; }
    bool plugged() const { return plugged_; }
    UsbError unplugError() const { return unplugError_; }

    void setBusy(bool busy) { busy_ = busy; }
    bool busy() const { return busy_; }
    void failDescriptor(UsbError error) { descriptorError_ = error; }
    UsbError descriptorError() const { return descriptorError_; }
    void setWrongHandshake(bool wrong) { wrongHandshake_ = wrong; }
    bool wrongHandshake() const { return wrongHandshake_; }
    void setKeyRefused(bool refused) { keyRefused_ = refused; }
    bool keyRefused() const { return keyRefused_; }

private:
    std::vector<ControlFault> controlFaults_;
    std::deque<FrameFault> frameFaults_;
    bool silent_ = false;
    bool plugged_ = true;
    UsbError unplugError_ = 31;
    bool busy_ = false;
    UsbError descriptorError_ = 0;
    bool wrongHandshake_ = false;
    bool keyRefused_ = false;
};

}  // namespace halvec::sim
