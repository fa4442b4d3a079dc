/*
 * Queues commands for a network camera and runs the engine that receives its frames. Callers build
 * a GCmd and pass it to submit, which wakes the manager; takeCommand hands the commands out in
 * order, and a caller that wants an answer blocks on the command's response slot. Engine
 * parameters bypass the queue and go straight to the running engine. lock_ guards the queue,
 * cache, callbacks and engine pointer, while eventCall_ is held through each event callback and is
 * taken before lock_.
 */
#include "net/g_dev.h"

#include <cstring>

#include "net/g_eng.h"
#include "net/g_mgr.h"
#include "runtime/log.h"

namespace halvec {

GDev::GDev() = default;

GDev::~GDev() = default;

// Without a response slot, S_OK means only that the command was queued. A time-out does not
// withdraw the command: it may still be carried out later, and the shared pointers keep it and its
// slot alive until then.
HRESULT GDev::submit(const std::shared_ptr<GCmd>& cmd, std::vector<std::uint8_t>* answer)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        queue_.push_back(cmd);
    }
    // The wake comes after lock_ is released, so the woken side can take the command at once.
    if (GMgr* mgr = g_gmgr.load()) {
        mgr->wake();
    }
    if (!cmd->response) {
        return S_OK;
    }
    GRes& res = *cmd->response;
    if (!res.waitDone(cmd->timeout)) {
        return kNetTimeout;
    }
    // The answer is moved out before the outcome is looked at, so the caller's vector is replaced
    // even when the camera reports a failure.
    if (answer != nullptr) {
        res.withLock([&] { *answer = std::move(cmd->data); });
    }
    return res.outcome();
}

// The engine range is tested first because its ids also lie above the ignored ones. Ids between
// the two limits are dropped and still report S_OK.
HRESULT GDev::PostCommand(std::uint32_t id, std::uint32_t value)
{
    if (id >= kEngineParamFirst) {
        applyEngineParam(id, value);
        return S_OK;
    }
    if (id >= kIgnoredCommandFirst) {
        return S_OK;
    }
    auto cmd = std::make_shared<GCmd>();
    cmd->id = id;
    cmd->params[0] = value;
    return submit(cmd, nullptr);
}

HRESULT GDev::PostCommandArgs(std::uint32_t id, const GParams& params, bool wait, std::uint32_t timeoutMs)
{
    auto cmd = std::make_shared<GCmd>();
    cmd->id = id;
    cmd->timeout = timeoutMs;
    std::memcpy(cmd->params, params.data(), sizeof(cmd->params));
    if (wait) {
        cmd->response = std::make_shared<GRes>();
    }
    return submit(cmd, nullptr);
}

HRESULT GDev::PostCommandData(std::uint32_t id, const void* bytes, std::uint32_t length)
{
    auto cmd = std::make_shared<GCmd>();
    cmd->id = id;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // The bytes are copied, so the caller may reuse its buffer on return. A null pointer gives an
    // empty request whatever the length.
    cmd->data.assign(p, p + (p != nullptr ? length : 0));
    return submit(cmd, nullptr);
}

HRESULT GDev::SendCommandData(std::uint32_t id, std::uint32_t value, const void* bytes, std::uint32_t length,
                              std::uint32_t timeoutMs)
{
    auto cmd = std::make_shared<GCmd>();
    cmd->id = id;
    cmd->timeout = timeoutMs;
    cmd->params[0] = value;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    cmd->data.assign(p, p + (p != nullptr ? length : 0));
    cmd->response = std::make_shared<GRes>();
    return submit(cmd, nullptr);
}

// Waits for the default 150 ms, as no other time-out can be passed.
HRESULT GDev::QueryCommand(std::uint32_t id, const GParams& params, std::vector<std::uint8_t>* answer)
{
    auto cmd = std::make_shared<GCmd>();
    cmd->id = id;
    std::memcpy(cmd->params, params.data(), sizeof(cmd->params));
    cmd->response = std::make_shared<GRes>();
    return submit(cmd, answer);
}

bool GDev::isCachedId(std::uint32_t id) { return id == 34 || id == 4131 || id == 4132 || id == 4133 || id == 4148; }

bool GDev::cachedValue(std::uint32_t id, std::int32_t* value)
{
    std::lock_guard<std::mutex> hold(lock_);
    const auto it = cache_.find(id);
    if (it == cache_.end()) {
        return false;
    }
    *value = it->second;
    return true;
}

void GDev::storeCachedValue(std::uint32_t id, std::int32_t value)
{
    std::lock_guard<std::mutex> hold(lock_);
    cache_[id] = value;
}

std::shared_ptr<GCmd> GDev::takeCommand()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (queue_.empty()) {
        return nullptr;
    }
    auto cmd = queue_.front();
    queue_.pop_front();
    return cmd;
}

// Refuses while either callback is set or an engine exists, so a second user cannot replace the
// callbacks of the first.
bool GDev::installCallbacks(GFrameCallback frame, GEventCallback event)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (onFrame || onEvent || engine_) {
        return false;
    }
    onFrame = std::move(frame);
    onEvent = std::move(event);
    return true;
}

void GDev::clearCallbacks()
{
    // Waits for an event callback in progress, so none is running once this returns. For that
    // reason an event callback must not call this itself: it would wait for its own mutex.
    std::lock_guard<std::mutex> calling(eventCall_);
    std::lock_guard<std::mutex> hold(lock_);
    onFrame = nullptr;
    onEvent = nullptr;
}

void GDev::notifyEvent(std::uint32_t code, std::int32_t argument)
{
    std::lock_guard<std::mutex> calling(eventCall_);
    GEventCallback event;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The callback is copied and then called without lock_, so it can post commands or read
        // the cache without blocking itself.
        event = onEvent;
    }
    if (event) {
        event(code, argument);
    }
}

std::shared_ptr<GEng> GDev::engine()
{
    std::lock_guard<std::mutex> hold(lock_);
    return engine_;
}

void GDev::applyEngineParam(std::uint32_t id, std::uint32_t value)
{
    // A share taken under the lock: a concurrent stop cannot free the engine under our feet.
    const std::shared_ptr<GEng> eng = engine();
    if (!eng) {
        return;
    }
    switch (id) {
    case kParamWaitPercent:
        if (logDebugOn()) {
            log_print("%s: wait percent = %d", "put", static_cast<int>(value));
        }
        eng->waitPercent = value;
        break;
    case kParamFlush:
        if (logDebugOn()) {
            log_print("%s: flush", "put");
        }
        eng->flushRequest = 1;
        break;
    case kParamPause:
        if (logDebugOn()) {
            log_print("%s: pause = %d", "put", static_cast<int>(value));
        }
        eng->paused = value != 0 ? 1 : 0;
        break;
    default:
        break;
    }
    // The flush reaches the driver from the receive loop instead.
    if (id != kParamFlush) {
        // Pause and wait percent, like ids the switch does not know, are also passed on to the
        // driver here.
        eng->sendDriverParam(id, value, "put");
    }
}

HRESULT GDev::StartEngine(std::uint8_t resIndex, std::uint8_t wide, const CamRect& window)
{
    // The lock is held throughout, so two concurrent starts cannot create two engines. engine_ is
    // set only after start returns; if that throws, the device still counts as stopped.
    std::lock_guard<std::mutex> hold(lock_);
    if (engine_) {
        return S_FALSE;
    }
    auto eng = std::make_shared<GEng>(*this, resIndex, wide, window);
    eng->start();  // a thread the system cannot create is raised as std::system_error
    engine_ = std::move(eng);
    return S_OK;
}

HRESULT GDev::StopEngine()
{
    std::shared_ptr<GEng> eng;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Taking the pointer out under the lock lets only one caller stop the engine; others get
        // S_FALSE, perhaps before the stop has finished. The stop itself runs without lock_,
        // leaving the queue usable meanwhile.
        eng = std::move(engine_);
        engine_.reset();
    }
    if (!eng) {
        return S_FALSE;
    }
    eng->stop();
    return S_OK;
}

HRESULT QueryValue(const std::shared_ptr<GDev>& dev, std::uint32_t id, std::uint32_t p0, std::int32_t* value)
{
    if (!dev) {
        return E_UNEXPECTED;
    }
    std::vector<std::uint8_t> answer;
    const HRESULT hr = dev->QueryCommand(id, {p0, 0, 0, 0}, &answer);
    if (FAILED(hr)) {
        return hr;
    }
    // Only an answer of exactly four bytes is accepted; on every error path *value stays
    // untouched.
    if (answer.size() != sizeof(std::int32_t)) {
        return E_INVALIDARG;
    }
    std::memcpy(value, answer.data(), sizeof(std::int32_t));
    return S_OK;
}

HRESULT ReadValue(const std::shared_ptr<GDev>& dev, std::uint32_t id, std::int32_t* value)
{
    if (!dev) {
        return E_UNEXPECTED;
    }
    // A cacheable id with nothing stored yet falls through to the camera, and the value read is
    // not put into the cache here.
    if (GDev::isCachedId(id) && dev->cachedValue(id, value)) {
        return S_OK;
    }
    return QueryValue(dev, id, 0, value);
}

}  // namespace halvec
