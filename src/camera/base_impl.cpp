/*
 * Sets up and tears down the camera instance, answers for its interfaces, and turns device records
 * and finished pipeline operations into client events. The event loop reads records through
 * PipeRead and passes codes to EvtCallback, which queues them for the callback loop when that
 * thread runs and otherwise calls the client on the raising thread. Pipeline results enter through
 * plain C trampolines, raise their event and then call the operation's own callback. The lost mark
 * is shared: EvtCallback sets it, a successful reading clears it, and the event loop slows its
 * retries while it stands.
 */
#include "camera/base_impl.h"

#include <cstring>

#include "camera/pl_base_face.h"
#include "os/aligned_memory.h"
#include "runtime/globals.h"
#include "runtime/implcfg.h"
#include "runtime/log.h"
#include "transport/icam.h"

namespace halvec {
namespace {

// AddRef and Release of every face answer this and change nothing: the instance counts no
// references, it lives from open to close.
constexpr ComUlong kFixedRefCount = 2;

// Network transports are the ones with bits 45-46 of ModelFlags.
constexpr std::uint64_t kNetworkFlags = 3ull << 45;

}  // namespace

// Takes ownership of the store, which the destructor deletes. The model record must not be null;
// the transport and pipeline pointers stay null here and are set later.
BaseImpl::BaseImpl(std::int32_t eSize, const ModelEntryInfo* modelInfo, Implcfg* store)
    : FrontBufferImpl(eSize, modelInfo), pCfg(store)
{
    callbackThreadOn = (modelInfo->flags & kNetworkFlags) != 0;
    realTime = g_realTime;
    previewRes = modelInfo->defaultRes;
    backendCount = g_backEnd;
    // Made only for models with neither software nor external trigger, the same condition the grab
    // loop is constructed with. On other models the pointer stays null, and the grab loop's host
    // hands out that null.
    if (!hasFlag(MF_TRIGGER_SOFTWARE) && !hasFlag(MF_TRIGGER_EXTERNAL)) {
        triggerEvent = std::make_unique<os::Event>(false, false);
    }
}

BaseImpl::~BaseImpl()
{
    // Threads are joined by stop; anything a client never returned is released here.
    grabThread_.join();
    fillThread_.join();
    eventThread_.join();
    callbackThread_.join();
    // Must follow the joins: a running fill thread could still be using these buffers, and the
    // store and front buffers released below are likewise shared with the threads.
    freeAllPullBuffers();
    os::alignedFree(pushBuf_);
    delete pCfg;
    fini_frontbuffer();
}

// Either of the two bits is enough; a model with just bit 45 set counts as a network one.
bool BaseImpl::isNetwork() const { return (pModelInfo->flags & kNetworkFlags) != 0; }

// ---- IUnknown ----

HRESULT BaseImpl::QueryInterface(const IID& iid, void** out)
{
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    // IUnknown and IFerrux answer the same pointer, as COM identifies an object by its IUnknown
    // address. Several bases carry an IUnknown, so the cast names the path through
    // FerruxImplDefaults to avoid ambiguity.
    if (iid == kIidIUnknown || iid == IID_IFerrux) {
        *out = static_cast<IFerrux*>(static_cast<FerruxImplDefaults*>(this));
    } else if (iid == IID_IFerruxStillImage) {
        *out = static_cast<IFerruxStillImage*>(this);
    } else if (iid == IID_IFerruxSerialNumber) {
        *out = static_cast<IFerruxSerialNumber*>(this);
    } else if (iid == IID_IFerruxInternal) {
        *out = static_cast<IFerruxInternal*>(this);
    } else if (iid == IID_IFerruxPreset) {
        *out = static_cast<IFerruxPreset*>(this);
    } else if (iid == IID_IFerruxVersion) {
        *out = static_cast<IFerruxVersion*>(this);
    } else if (iid == IID_IFerruxST4) {
        *out = static_cast<IFerruxST4*>(&st4Face_);
    } else {
        return E_NOINTERFACE;
    }
    // No reference is taken, so a pointer obtained here is valid only until the instance is
    // closed.
    return S_OK;
}

ComUlong BaseImpl::AddRef() { return kFixedRefCount; }

ComUlong BaseImpl::Release() { return kFixedRefCount; }

// ---- small accessors ----

HRESULT BaseImpl::get_ResCount() { return static_cast<HRESULT>(pModelInfo->previewCount); }

HRESULT BaseImpl::get_StillResCount() { return static_cast<HRESULT>(pModelInfo->stillCount); }

HRESULT BaseImpl::get_MaxFrameRateLevel() { return static_cast<HRESULT>(pModelInfo->maxSpeed); }

HRESULT BaseImpl::get_RealTime(std::int32_t* mode)
{
    if (mode == nullptr) {
        return E_POINTER;
    }
    *mode = static_cast<std::int32_t>(realTime.load());
    return S_OK;
}

const ModelInfo* BaseImpl::get_ModelInfo() { return pModelInfo; }

// Answers false while there is no transport, rather than opening the camera to find out.
bool BaseImpl::get_Cap73() { return pCam != nullptr && pCam->HasCap73(); }

void BaseImpl::put_AuxFlag(std::uint8_t flag) { pCfg->bAux = flag != 0; }

void BaseImpl::get_FactoryColorMatrix(double matrix[9])
{
    // A null pointer is ignored, as there is no result to report it in. The size copied is that of
    // the model's own field, so the caller's array must be the full nine doubles.
    if (matrix != nullptr) {
        std::memcpy(matrix, pModelInfo->factoryMatrix, sizeof(pModelInfo->factoryMatrix));
    }
}

void BaseImpl::get_FactoryWBGain(std::int32_t gains[3])
{
    if (gains != nullptr) {
        std::memcpy(gains, pModelInfo->factoryWBGain, sizeof(pModelInfo->factoryWBGain));
    }
}

HRESULT BaseImpl::put_RawFrameCallback(FerruxRawFrameCallback fn, void* ctx)
{
    rawFrameCallback_.set(fn, ctx);
    return S_OK;
}

HRESULT BaseImpl::put_HistogramCallback(FerruxHistogramCountsCallback fn, void* ctx)
{
    // The pipeline controller keeps this callback, so it must already exist when the call is made;
    // the demosaic callback below has the same condition.
    pPlBase->PlbPutHistogramCallback(fn, ctx);
    return S_OK;
}

HRESULT BaseImpl::put_DemosaicCallback(FerruxDemosaicCallback fn, void* ctx)
{
    pPlBase->PlbPutDemosaicCallback(fn, ctx);
    return S_OK;
}

void BaseImpl::put_NoFrameRateLimit(std::uint8_t on) { SetNoFrameRateLimit(on != 0); }

// A non-negative result is the number of bytes read, which the event loop relies on. E_INVALIDARG
// also ends that loop, but its own fixed, non-empty buffer cannot cause it here.
HRESULT BaseImpl::PipeRead(std::uint32_t pipe, void* buffer, std::uint32_t length)
{
    if (buffer == nullptr) {
        return E_POINTER;
    }
    if (length == 0) {
        return E_INVALIDARG;
    }
    OpenTransport();
    // The stop event ends the wait, so a stop never waits on the device.
    return pCam->ReadPipe(static_cast<std::uint8_t>(pipe), buffer, length, &stopEvent);
}

HRESULT BaseImpl::PipeFeed(std::uint32_t pipe)
{
    // Checked before the transport is opened, so the refusal does not touch the camera.
    if (isNetwork()) {
        return E_NOTIMPL;
    }
    OpenTransport();
    return pCam->FeedPipe(static_cast<std::uint16_t>(pipe));
}

HRESULT BaseImpl::get_TriggerTiming(int* percent, int* addend, int* third)
{
    pPlBase->PlbGetTriggerTiming(percent, addend, third);
    return S_OK;
}

// ---- FerruxImplCallback: the event first, then the user callback ----

void BaseImpl::OnExpoChanged()
{
    EvtCallback(EV_EXPO_CHANGED);
    user_.expo.call();
}

void BaseImpl::OnAwbTempTint(std::int32_t temperature, std::int32_t tint)
{
    // When the callback thread is running this only queues the code, so the client may see the
    // direct callback below before the event.
    EvtCallback(EV_AWB_TEMPTINT_DONE);
    user_.awbTempTint.call(temperature, tint);
}

void BaseImpl::OnAwbGain(const int gains[3])
{
    EvtCallback(EV_AWB_GAIN_DONE);
    user_.awbInit.call(gains);
}

void BaseImpl::OnChromeChanged()
{
    EvtCallback(EV_CHROME_CHANGED);
    user_.chrome.call();
}

void BaseImpl::OnAbbDone(const std::uint16_t offsets[3])
{
    EvtCallback(EV_ABB_DONE);
    user_.abb.call(offsets);
}

void BaseImpl::OnFfcDone() { EvtCallback(EV_FFC_DONE); }

void BaseImpl::OnDfcDone() { EvtCallback(EV_DFC_DONE); }

// The context must be the FerruxImplCallback pointer itself, converted to void*. A BaseImpl
// pointer would be wrong: that face is one base among several, and a cast from void* cannot adjust
// the address. The two trampolines below have the same condition.
void AwbTempTintTrampoline(int temperature, int tint, void* ctx)
{
    static_cast<FerruxImplCallback*>(ctx)->OnAwbTempTint(temperature, tint);
}

void AwbGainTrampoline(const int gains[3], void* ctx) { static_cast<FerruxImplCallback*>(ctx)->OnAwbGain(gains); }

void AbbTrampoline(const std::uint16_t offsets[3], void* ctx)
{
    static_cast<FerruxImplCallback*>(ctx)->OnAbbDone(offsets);
}

// ---- events ----

void BaseImpl::EvtCallback(std::uint32_t code)
{
    if (logDebugOn()) {
        log_print("%s: 0x%x", "EvtCallback", code);
    }
    // Private codes stop here and never reach the client; the one for a vanished device leaves its
    // trace in the lost mark.
    if (code >= kFirstPrivateEvent) {
        if (logDebugOn()) {
            log_print("%s: 0x%x", "PrivateEvent", code);
        }
        if (code == EV_PRIVATE_DEVICE_GONE) {
            instanceLost = true;
        }
        return;
    }
    // Queuing keeps a slow client from holding up the thread that raised the event. Without the
    // callback thread the client runs on that thread, for instance the event loop's, and delays it
    // until it returns.
    if (callbackThread_.exists() && callbackEvent_ != nullptr) {
        {
            std::lock_guard lock(eventLock_);
            eventQueue_.push_back(code);
        }
        // Signalled after the lock is released, so the woken thread does not run straight into a
        // held lock.
        callbackEvent_->set();
        return;
    }
    // Read once, so the null check and the call use the same pointer even if another thread
    // changes it in between.
    const FerruxEventCallback fn = eventCallback_;
    if (fn != nullptr) {
        fn(code, eventCtx_);
    }
}

// A successful reading of 253 clears the mark and is returned as 253. A failure becomes
// E_UNEXPECTED while the mark stands, and keeps its own code otherwise.
HRESULT BaseImpl::LostAware(HRESULT reading)
{
    if (SUCCEEDED(reading)) {
        instanceLost = false;
        return reading;
    }
    return instanceLost ? E_UNEXPECTED : reading;
}

// Takes one code at a time and looks at callbackRun between them, so codes still queued when the
// flag falls are not delivered by this loop.
void BaseImpl::CallbackLoop()
{
    if (logDebugOn()) {
        log_print("%s: <--", "thread_callback");
    }
    while (callbackRun) {
        std::uint32_t code = 0;
        bool have = false;
        {
            std::lock_guard lock(eventLock_);
            if (!eventQueue_.empty()) {
                code = eventQueue_.front();
                eventQueue_.pop_front();
                have = true;
            }
        }
        // The client is called with the queue unlocked. Under the lock, a callback that raised
        // another event would block on the mutex its own thread holds.
        if (have) {
            const FerruxEventCallback fn = eventCallback_;
            if (fn != nullptr) {
                fn(code, eventCtx_);
            }
        } else {
            // There is no time-out, so whoever clears callbackRun must also signal this event, or
            // the thread sleeps on and a join never returns.
            callbackEvent_->wait();
        }
    }
    if (logDebugOn()) {
        log_print("%s: -->", "thread_callback");
    }
}

void BaseImpl::EventLoop()
{
    if (logDebugOn()) {
        log_print("%s: <--", "thread_event");
    }
    std::uint8_t record[kEventRecordSize];
    while (eventRun) {
        const HRESULT hr = PipeRead(kEventPipe, record, sizeof(record));
        // A stop may be what ended the read, so the flag is checked again before the result is
        // treated as a failure or a record.
        if (!eventRun) {
            break;
        }
        if (hr < 0) {
            if (logDebugOn()) {
                log_print("%s: hr = 0x%08x", "thread_event", static_cast<unsigned>(hr));
            }
            // Only a camera without an event pipe ends the loop. A device that fails its
            // requests may be back at the next read (the failure was transient) or gone until
            // the stream ends: it is asked again after a longer pause, and stop_step's stop
            // event cuts the pause short.
            if (hr == E_INVALIDARG) {
                break;
            }
            const bool lost = hr == kHrDeviceGone || instanceLost;
            // A lost device is asked at most about 10 times a second (100 ms), others up to 500
            // times (2 ms).
            stopEvent.wait(lost ? kEventLostRetryMs : kEventRetrySleepMs);
            continue;
        }
        // The read answers its byte count: a record needs its code byte, and the value bytes
        // when the code carries one.
        const std::int32_t length = hr;
        if (length < 1) {
            continue;
        }
        const std::uint8_t code = record[0];
        // Discarded before the autofocus branch, so such a record does not cause a focus query.
        if (code == 0xFF) {
            continue;
        }
        // On autofocus models a record is just a prompt to ask for the position: its code is not
        // examined, and the exposure, trigger and heartbeat cases below are not reached.
        if (hasFlag(MF_AUTOFOCUS)) {
            const int p = pCam->CheckFocusPos();
            if (logDebugOn()) {
                log_print("%s: CheckFocusPos, %hu", "thread_event", static_cast<std::uint16_t>(p));
            }
            // Compared as 16 bits, the width stored. The stored position starts at 0, so a first
            // answer other than 0 raises the event.
            if (static_cast<std::uint16_t>(p) != focusPos) {
                focusPos = static_cast<std::uint16_t>(p);
                EvtCallback(EV_FOCUSPOS_CHANGED);
            }
            continue;
        }
        std::uint32_t value = 0;
        // One code byte and four value bytes; a shorter record still counts for the codes that
        // carry no value.
        const bool hasValue = length >= 5;
        if (hasValue) {
            // Lowest byte first: 10 27 00 00 in hexadecimal gives 0x2710, or 10000. Each byte is
            // widened before its shift, since a top byte of 0x80 or more would overflow a signed
            // int.
            value = static_cast<std::uint32_t>(record[1]) | (static_cast<std::uint32_t>(record[2]) << 8) |
                    (static_cast<std::uint32_t>(record[3]) << 16) | (static_cast<std::uint32_t>(record[4]) << 24);
        }
        switch (code) {
        case 1:
        case 2:
            // A record of these codes without its value raises no event, although the value itself
            // is only logged.
            if (!hasValue) {
                if (logDebugOn()) {
                    log_print("%s: 0x%hhx", "thread_event", code);
                }
                break;
            }
            if (logDebugOn()) {
                log_print(code == 1 ? "%s: expo start, %u" : "%s: expo stop, %u", "thread_event", value);
            }
            // The client receives the code alone and not the value that came with it.
            EvtCallback(code == 1 ? EV_EXPO_START : EV_EXPO_STOP);
            break;
        case 3:
            if (logDebugOn()) {
                log_print("%s: trigger allow", "thread_event");
            }
            EvtCallback(EV_TRIGGER_ALLOW);
            break;
        case 4:
            if (logDebugOn()) {
                log_print("%s: trigger in", "thread_event");
            }
            EvtCallback(EV_TRIGGER_IN);
            break;
        case 0xEE:
            EvtCallback(EV_HEARTBEAT);
            break;
        default:
            // An unknown code is logged and dropped, and the loop carries on with the next record.
            if (logDebugOn()) {
                log_print("%s: 0x%hhx", "thread_event", code);
            }
            break;
        }
    }
    if (logDebugOn()) {
        log_print("%s: -->", "thread_event");
    }
}

}  // namespace halvec
