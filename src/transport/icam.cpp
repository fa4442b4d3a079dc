#include "transport/icam.h"

#include "runtime/log.h"
#include "transport/transport_log.h"

namespace halvec {

ICam::ICam(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store)
    : pCurRes(curRes), pModelInfo(modelInfo), cfg(store)
{
}

ICam::~ICam()
{
    if (tlog::debug())
        log_print("%s", "~ICam");
}

HRESULT ICam::SetSequencerNumber(std::uint32_t n)
{
    const std::size_t size = n > 0 ? n - 1 : 0;
    seqExpoTimes.resize(size, 0);
    seqGains.resize(size, 0);
    return S_OK;
}

void ICam::SetEventHook(std::function<int(std::int32_t)> hook)
{
    std::lock_guard<std::mutex> guard(hookLock_);
    eventHook_ = std::move(hook);
}

int ICam::RaiseEvent(std::int32_t code)
{
    // Called outside the lock: the dispatcher may take its own locks or call back into the
    // transport. The copy keeps the callable alive for the call.
    std::function<int(std::int32_t)> hook;
    {
        std::lock_guard<std::mutex> guard(hookLock_);
        hook = eventHook_;
    }
    return hook ? hook(code) : 0;
}

}  // namespace halvec
