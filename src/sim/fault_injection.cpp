/*
 * Matches queued faults to requests and frames, using each up as it is handed out.
 */
#include "sim/fault_injection.h"

#include "os/hresult.h"

namespace halvec::sim {

bool FaultInjection::takeControlFault(std::uint8_t request, UsbError& error)
{
    for (auto it = controlFaults_.begin(); it != controlFaults_.end(); ++it) {
        if (it->request != kAnyRequest && it->request != request)
            continue;
        // A skipping fault lets the search go on, so a later one may still refuse this request.
        if (it->skip) {
            --it->skip;
            continue;
        }
        error = it->error;
        // A count of 0 is never decremented, so that fault stays until cleared.
        if (it->count && --it->count == 0)
            controlFaults_.erase(it);
        return true;
    }
    return false;
}

std::vector<FrameFault> FaultInjection::takeFrameFaults()
{
    std::vector<FrameFault> faults;
    if (!frameFaults_.empty()) {
        faults.push_back(frameFaults_.front());
        frameFaults_.pop_front();
    }
    return faults;
}

void FaultInjection::unplug(UsbError error)
{
    plugged_ = false;
    unplugError_ = error ? error : ERROR_GEN_FAILURE;
}

}  // namespace halvec::sim
