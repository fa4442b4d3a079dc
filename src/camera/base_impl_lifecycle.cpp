// BaseImpl: open, start, stop, pause, close and the restart procedure.

#include <cstring>

#include "camera/base_impl.h"
#include "camera/cpu_policy_hook.h"
#include "camera/io_lines.h"
#include "camera/pl_base_face.h"
#include "os/window_message.h"
#include "os/aligned_memory.h"
#include "runtime/implcfg.h"
#include "runtime/log.h"
#include "transport/cusb.h"
#include "transport/icam.h"

namespace halvec {
namespace {

// The device revision from which the camera speaks the new start and stop requests.
constexpr std::uint16_t kNewProtocolRevision = 0x100;
// The legacy start of bLegacyInit.
constexpr std::uint8_t kLegacyStart = 3;
// I/O-line type whose stored value IoRestore takes, and its range.
constexpr std::uint32_t kIoRestoreType = 14;

// True for formats 1 to 4 and 10, false for the rest. start_step passes the answer to
// init_frontbuffer, so the pool is laid out for the pixel format in force when it is built.
bool isWideFormat(std::uint8_t f) { return (f >= 1 && f <= 4) || f == 10; }

}  // namespace

// Tells whether the caller runs on one of the four worker threads. start, stop, pause, close and
// Restart ask this first, because stopping joins these threads and holds controlLock_ while it
// does.
bool BaseImpl::isOwnThread() const
{
    const std::uint32_t me = os::currentThreadId();
    return me == grabThread_.id() || me == fillThread_.id() || me == eventThread_.id() || me == callbackThread_.id();
}

// Refuses only while started: after a stop the workers have been joined and cannot be the caller.
HRESULT BaseImpl::CheckWrongThread()
{
    if (started && isOwnThread()) {
        if (logErrorOn()) {
            log_print("%s: wrong thread", "CheckWrongThread");
        }
        return RPC_E_WRONG_THREAD;
    }
    return S_OK;
}

// A network transport delivers frames on its own, so it gets two functions: one to fetch an empty
// front buffer and one to hand it back. Other transports get empty functions, because there the
// grab thread made in start_step does this work.
void BaseImpl::OpenTransport()
{
    if (isNetwork()) {
        pPlBase->PlbOpen(
            [this]() -> FrontBuffer* {
                FrontBuffer* b = AcquireFrontBuffer(pCam->binMode);
                return b;
            },
            [this](FrontBuffer* b, bool ok) {
                // A buffer whose frame failed goes back without being queued, so the pool does not
                // shrink with each bad frame.
                if (!ok) {
                    ReturnFrontBufferQuiet(b);
                } else {
                    // The flag is worked out for each frame, so a change of realTime or
                    // triggerMode counts from the next frame on. It is set only outside trigger
                    // mode.
                    PushReadyFrontBuffer(b, (realTime != 0 || pCfg->bQzv) && pCam->triggerMode == 0);
                }
            });
    } else {
        pPlBase->PlbOpen({}, {});
    }
}

void BaseImpl::FirstOpen()
{
    OpenTransport();
    const HRESULT hrOpen = pCam->HrOpen;
    if (logDebugOn()) {
        log_print("%s: HrOpen = 0x%08x", "FirstOpen", static_cast<unsigned>(hrOpen));
    }
    // For a firmware update just the open transport is wanted; no stored sizes, ROI or I/O values
    // are loaded.
    if (pCfg->bUpdateFw) {
        return;
    }
    if (hrOpen >= 0) {
        if (logDebugOn()) {
            log_print("%s: revision = %hu", "FirstOpen", pCam->GetRevision());
            char text[16] = {};
            HRESULT hr = pCam->GetHwVersion(text);
            // The last byte is forced to zero before printing, whatever the call wrote. The buffer
            // is also cleared between calls, so a failed read cannot log the previous version
            // again.
            text[15] = 0;
            log_print("%s: 0x%08x, hwver = %s", "FirstOpen", static_cast<unsigned>(hr), text);
            std::memset(text, 0, sizeof(text));
            hr = pCam->GetFwVersion(text);
            text[15] = 0;
            log_print("%s: 0x%08x, fwver = %s", "FirstOpen", static_cast<unsigned>(hr), text);
            std::memset(text, 0, sizeof(text));
            hr = get_FpgaVersion(text);
            text[15] = 0;
            // A camera without this version answers E_NOTIMPL, which is not worth a log line.
            if (hr != E_NOTIMPL) {
                log_print("%s: 0x%08x, fpgaver = %s", "FirstOpen", static_cast<unsigned>(hr), text);
            }
        }
        // The store is given the EEPROM face to work with, so this waits until the device has
        // opened.
        if (pCfg->hasTree()) {
            pCfg->init(&eepromFace_);
        }
    }
    if (hasFlag(MF_FILTERWHEEL)) {
        return;
    }
    // With a single size there is nothing to choose. The limits keep a stored index inside the
    // model's table: with three preview sizes only 0 to 2 are allowed. The value the instance
    // already has is the default.
    if (pCfg->hasTree() && pModelInfo->previewCount > 1) {
        previewRes = pCfg->get_uint("PreviewSize", previewRes, 0, pModelInfo->previewCount - 1);
        if (pModelInfo->stillCount > 1) {
            stillRes = pCfg->get_uint("StillSize", stillRes, 0, pModelInfo->stillCount - 1);
        }
    }
    // previewRes has to be restored before this call, which loads the settings for that size; the
    // ROI follows.
    pPlBase->PlbLoadCfg(previewRes);
    RestoreRoi();
    if (pCfg->hasTree() && pModelInfo->ioCtrlCount != 0 && pIo != nullptr) {
        // The stored restore level (line 0, type 14) belongs to the I/O controller's own face,
        // which the model binding applies; here the per-line values are restored.
        (void)pCfg->get_uchar(IoLines::key(0, kIoRestoreType), 5, 0, 5);
        for (std::uint32_t line = 0; line < pModelInfo->ioCtrlCount; ++line) {
            for (const IoLineRow* row = IoLines::begin(); row != IoLines::end(); ++row) {
                if (!row->persisted || (line != 0 && IoLines::isWholeCamera(row->code))) {
                    continue;
                }
                // A value that was never stored comes back as the row's lowest allowed one.
                const std::uint32_t v = pCfg->get_uint(IoLines::key(line, row->code), row->lowest, row->lowest,
                                                       row->highest);
                // The first refusal ends the rows of this line only; the outer loop goes on with
                // the next line.
                if (IoControl(line, row->code, static_cast<int>(v), nullptr) < 0) {
                    break;
                }
            }
        }
    }
}

HRESULT BaseImpl::start(FerruxDataCallbackV1 v1, FerruxDataCallbackV2 v2, FerruxDataCallbackV3 v3,
                        FerruxDataCallbackV4 v4, FerruxBufferProvider provider, void* ctx, FerruxEventCallback eventFn,
                        void* eventContext, void* window, std::uint32_t windowMsg, std::int32_t startPaused)
{
    if (logDebugOn()) {
        log_print("%s", "start");
    }
    // S_FALSE is a success code: a filter wheel has no stream, so there is nothing to start and
    // nothing has failed.
    if (hasFlag(MF_FILTERWHEEL)) {
        return S_FALSE;
    }
    // The instance's own threads exist only while it is started; from them the control lock
    // could be held by a stop that is joining them.
    if (isOwnThread()) {
        if (logErrorOn()) {
            log_print("%s: already start", "start");
        }
        return E_UNEXPECTED;
    }
    std::lock_guard control(controlLock_);
    return startLocked(v1, v2, v3, v4, provider, ctx, eventFn, eventContext, window, windowMsg, startPaused);
}

HRESULT BaseImpl::startLocked(FerruxDataCallbackV1 v1, FerruxDataCallbackV2 v2, FerruxDataCallbackV3 v3,
                              FerruxDataCallbackV4 v4, FerruxBufferProvider provider, void* ctx,
                              FerruxEventCallback eventFn, void* eventContext, void* window, std::uint32_t windowMsg,
                              std::int32_t startPaused)
{
    // Tested with controlLock_ held, so of two starts arriving together the second finds started
    // already set.
    if (started) {
        if (logErrorOn()) {
            log_print("%s: already start", "start");
        }
        return E_UNEXPECTED;
    }
    const HRESULT hrOpen = pCam->HrOpen;
    // E_UNEXPECTED is let through because start_step opens the transport again and then checks the
    // new HrOpen; any other failure ends the start here.
    if (hrOpen < 0 && hrOpen != E_UNEXPECTED) {
        if (logErrorOn()) {
            log_print("%s: HrOpen = 0x%08x", "start", static_cast<unsigned>(hrOpen));
        }
        return hrOpen;
    }
    // Raw output and the three output formats named here are refused when the sensor size differs.
    // This comes before any state changes, so the refused instance is as it was.
    if (sensorSizeDiffers()) {
        const std::uint32_t of = pPlBase->outputFormat;
        if (pCfg->bRaw || of == kOutputRgb48 || of == kOutputGrey16 || of == kOutputRgb64) {
            if (logErrorOn()) {
                log_print("%s: not supported by real size, E_NOTIMPL", "start");
            }
            return E_NOTIMPL;
        }
    }
    ResetFrameStats();
    grabOk = 0;
    grabRetries = 0;
    grabErrors = 0;
    grabLoop_.restartSequence();
    // Set before start_step on purpose: stopLocked returns at once when started is false, and the
    // failure path below relies on it to clean up.
    started = true;
    instanceLost = false;
    paused = startPaused != 0;

    cb_.v1 = v1;
    cb_.v2 = v2;
    cb_.v3 = v3;
    cb_.v4 = v4;
    cb_.provider = provider;
    cb_.ctx = ctx;
    user_.awbTempTint.clear();
    user_.awbInit.clear();

    // A callback takes precedence over a window. For a window the events go through the static
    // HWND_CALLBACK, which needs this as its context to find the instance. With neither, all four
    // fields are cleared so that nothing is left from an earlier start.
    if (eventFn != nullptr) {
        eventCtx_ = eventContext;
        eventCallback_ = eventFn;
        hwnd_ = nullptr;
        hwndMsg_ = 0;
    } else if (window != nullptr) {
        eventCtx_ = this;
        eventCallback_ = &BaseImpl::HWND_CALLBACK;
        hwnd_ = window;
        hwndMsg_ = windowMsg;
    } else {
        eventCallback_ = nullptr;
        eventCtx_ = nullptr;
        hwnd_ = nullptr;
        hwndMsg_ = 0;
    }

    if (pullMode()) {
        // In pull mode the exposure and chrome callbacks are dropped.
        user_.expo.clear();
        user_.chrome.clear();
        if (logDebugOn()) {
            log_print("%s: backend = %d", "start", static_cast<int>(backendCount.load()));
        }
        const std::uint64_t size = pullBufferSize();
        std::lock_guard lock(pullLock_);
        pullSize_ = size;
        for (std::uint32_t i = 0; i < backendCount; ++i) {
            void* p = os::alignedAlloc(static_cast<std::size_t>(size));
            if (p == nullptr) {
                // Running short is accepted: if four buffers were wanted and two could be had,
                // pulling works with two. Only none at all is an error.
                break;
            }
            PullRecord r{};
            r.data = p;
            freeQueue_.push_back(r);
            // pullLive_ keeps the address of each pull buffer, while freeQueue_ holds only those
            // waiting to be filled.
            pullLive_.insert(p);
        }
        if (freeQueue_.empty()) {
            // Without a single pull buffer the fill thread would wait for ever.
            if (logErrorOn()) {
                log_print("%s: failed, hr = 0x%08x", "start", static_cast<unsigned>(E_OUTOFMEMORY));
            }
            // Reset by hand: no thread runs and the camera has not been started yet, so stopLocked
            // is not needed.
            started = false;
            return E_OUTOFMEMORY;
        }
    }

    pPlBase->PlbPutAERectShow(false);
    // The hooks are in place before start_step begins the stream, so early events already find
    // their handlers.
    pPlBase->onExpoChanged = [this] { OnExpoChanged(); };
    pPlBase->onChromeChanged = [this] { OnChromeChanged(); };
    pPlBase->onFfcDone = [this] { OnFfcDone(); };
    pPlBase->onDfcDone = [this] { OnDfcDone(); };
    pPlBase->onEvent = [this](std::uint32_t code) { EvtCallback(code); };
    pCam->SetEventHook([this](std::int32_t code) {
        EvtCallback(static_cast<std::uint32_t>(code));
        return 0;
    });

    const HRESULT hr = start_step(true);
    if (hr < 0) {
        // start_step may fail at any stage, so the full stop undoes whatever was reached. It has
        // to be stopLocked, because the caller already holds controlLock_ and stop() would lock it
        // a second time.
        stopLocked();
        if (logErrorOn()) {
            log_print("%s: failed, hr = 0x%08x", "start", static_cast<unsigned>(hr));
        }
    } else if (logDebugOn()) {
        log_print("%s: ok, hr = 0x%08x", "start", static_cast<unsigned>(hr));
    }
    return hr;
}

void BaseImpl::writeRoiToCamera()
{
    // Copied under the transport's ROI lock, written after it.
    std::vector<FerruxRect> list;
    FerruxRect window{};
    FerruxRect bounding{};
    {
        std::lock_guard lock(pCam->roiLock);
        // Cleared under the same lock as the copy: a change arriving after the lock is released
        // sets it again and is written later instead of being lost.
        pCam->roiPending = 0;
        list = pCam->roiList;
        window = pCam->window;
        bounding = pCam->roi;
    }
    // With several rectangles the whole list goes out together with the rectangle around them;
    // otherwise the single window is written.
    if (!list.empty()) {
        pCam->bWriteRoi(list.data(), static_cast<std::uint32_t>(list.size()), bounding);
    } else {
        pCam->bWriteRoi(window);
    }
}

// A first start opens and starts the camera and then creates the threads. Restart passes false,
// which rebuilds only the buffer pool, the events and the threads on a camera that is still
// running. On failure the caller must clean up or record the error.
HRESULT BaseImpl::start_step(bool firstStart)
{
    if (logDebugOn()) {
        log_print("%s: startcamera = %s", "start_step", firstStart ? "1" : "0");
    }
    stills_.clearRequests();
    syncWaiting = false;
    swTriggerCount = 0;
    grabLoop_.restartFrameClock();

    if (init_frontbuffer(previewRes, isWideFormat(pPlBase->pixelFormat)) == 0) {
        // A pool without buffers would leave the grab thread waiting for ever.
        if (logErrorOn()) {
            log_print("%s: failed to alloc front buffer, %d", "start_step", 0);
        }
        return E_OUTOFMEMORY;
    }
    // The fresh pool has free buffers, so freeEvent starts set; the other events are cleared. This
    // is done before any thread exists, so a signal left from the last run cannot reach the new
    // ones.
    freeEvent.set();
    readyEvent.reset();
    if (triggerEvent != nullptr) {
        triggerEvent->reset();
    }
    grabLoop_.wakeEvent().reset();
    stopEvent.reset();

    HRESULT hr = S_OK;
    if (firstStart) {
        callCpuPolicy(true, pModelInfo->flags);
        OpenTransport();
        hr = pCam->HrOpen;
        if (hr < 0) {
            if (logErrorOn()) {
                log_print("%s: HrOpen = 0x%08x", "start_step", static_cast<unsigned>(hr));
            }
            return hr;
        }
        // The steps from here to FirstPush build on each other: the real-time mode, the pipeline's
        // second step and the window all follow the mode that StartCamera sets.
        hr = StartCamera(previewRes);
        if (hr < 0) {
            if (logErrorOn()) {
                log_print("%s: startcamera = 0x%08x", "start_step", static_cast<unsigned>(hr));
            }
            return hr;
        }
        (void)ApplyRealTime();
        pPlBase->InitPipeLineStep2();
        bool haveWindow = false;
        {
            std::lock_guard lock(pCam->roiLock);
            // An ROI set while stopped was normalised in the mode the camera had then; the
            // window follows the sensor rules of the mode just started.
            if (pCam->roiList.empty() && !pCam->roi.isEmpty()) {
                FerruxRect window{};
                pCam->AdjustRoi(&window, &pCam->roi);
                pCam->window = window;
            }
            // Only the answer is taken under roiLock; the block then ends because writeRoiToCamera
            // takes that lock itself.
            haveWindow = !pCam->window.isEmpty();
        }
        if (haveWindow) {
            writeRoiToCamera();
            if (hasFlag(MF_ISP)) {
                pPlBase->PlbPushRects();
            }
        }
        hr = pCam->FirstPush();
        if (hr < 0) {
            if (logErrorOn()) {
                log_print("%s: firstpush = 0x%08x", "start_step", static_cast<unsigned>(hr));
            }
            return hr;
        }
        if (pUsb != nullptr) {
            // Revision 0x100 and above gets the new request, 0xFF and below the legacy one.
            // stopLocked and close split on the same limit, so the three must change together.
            if (pUsb->revision >= kNewProtocolRevision) {
                if (logDebugOn()) {
                    log_print("%s", "bNewStart");
                }
                hr = pUsb->bNewStart();
            } else {
                hr = pUsb->bLegacyInit(kLegacyStart);
            }
            if (hr < 0) {
                if (logErrorOn()) {
                    log_print("%s: sysinit = 0x%08x", "start_step", static_cast<unsigned>(hr));
                }
                return hr;
            }
        }
    }
    // Picks up an ROI changed while the threads were down, as during a Restart. If the window was
    // already written above, the flag is 0 unless a new change has come in.
    if (pCam->roiPending) {
        writeRoiToCamera();
    }

    // These are set before the threads are created, so no loop starts on the values left by the
    // last stop.
    eventRun = true;
    callbackRun = true;
    errorState = 1;
    if (!isNetwork()) {
        grabState = kStateRun;
        // The last argument holds the thread back until resume() below, so grabbing, filling and
        // callbacks begin only when all of them have been set up.
        grabThread_.create(
            [this] {
                applyPriority(grabThread_);
                grabLoop_.run();
            },
            true);
    }
    fillState = kStateRun;
    // Without a data or event consumer nobody would take the frames, so no fill thread is made.
    if (cb_.anyData() || eventCallback_ != nullptr) {
        fillThread_.create([this] { FillLoop(); }, true);
    }
    if (callbackThreadOn && eventCallback_ != nullptr) {
        // Created once and then kept, so a later start uses the same event again.
        if (callbackEvent_ == nullptr) {
            callbackEvent_ = std::make_unique<os::Event>(false, false);
        }
        callbackThread_.create([this] { CallbackLoop(); }, true);
    }
    if (hwEventOn && hasFlag(MF_EVENT)) {
        if (hasFlag(MF_FOCUSPOS)) {
            std::uint8_t info[28] = {};
            pPlBase->PlbGetFocusInfo(info);
            // The position is stored low byte first: 0x34 and 0x12 give 0x1234. It is read before
            // the event thread starts, so that thread has a starting value.
            focusPos = static_cast<std::uint16_t>(info[8] | (info[9] << 8));
        }
        eventThread_.create([this] { EventLoop(); }, false);
    }
    grabThread_.resume();
    fillThread_.resume();
    callbackThread_.resume();
    // Streaming is announced last, when all workers exist; stop_step takes it back first, before
    // it ends them.
    pCam->SetStreaming(true);
    return hr;
}

HRESULT BaseImpl::ApplyRealTime()
{
    if (!hasFlag(MF_DDR)) {
        return E_NOTIMPL;
    }
    // Low latency is forced by realTime 1 or ddrDepthOpt 1. Otherwise it needs video mode, no
    // software trigger count and auto exposure on. With realTime 0, ddrDepthOpt 0, triggerMode 0
    // and auto exposure on, the result is 1; with triggerMode 1 it is 0. A realTime of 2 does not
    // force it.
    bool lowLatency = realTime == 1 || ddrDepthOpt == 1;
    if (!lowLatency && swTriggerCount == 0 && pCam->triggerMode == 0) {
        // The configured value is only a starting point. If the state cannot be read, low latency
        // stays off, even with bAe set.
        int on = pCfg->bAe ? 1 : 0;
        if (pPlBase->PlbGetAutoExpoEnable(&on) >= 0 && on != 0) {
            lowLatency = true;
        }
    }
    pCam->ddrRealtime = lowLatency ? 1 : 0;
    return pCam->DdrRealtime(lowLatency ? 1 : 0);
}

HRESULT BaseImpl::put_RealTime(std::uint32_t mode)
{
    if (mode > 2) {
        return E_INVALIDARG;
    }
    // The mode is kept while stopped as well; the next first start passes it on through
    // ApplyRealTime.
    realTime = mode;
    if (hasFlag(MF_DDR) && started) {
        return ApplyRealTime();
    }
    return S_OK;
}

void BaseImpl::stop()
{
    if (logDebugOn()) {
        log_print("%s: <--", "stop");
    }
    // Stopping joins the worker threads: from one of them it would wait for itself.
    if (started && isOwnThread()) {
        (void)CheckWrongThread();
        // There is no return value, so a caller on a worker thread learns of the refusal only from
        // the log.
        return;
    }
    std::lock_guard control(controlLock_);
    stopLocked();
}

// Needs controlLock_ held by the caller. Calling it on a stopped instance does nothing, so close
// and the failure path of startLocked need not check first.
void BaseImpl::stopLocked()
{
    if (hasFlag(MF_FILTERWHEEL) || !started) {
        if (logDebugOn()) {
            log_print("%s: -->", "stop");
        }
        return;
    }
    // The workers end before the pipeline and the camera are stopped, as they use both.
    stop_step();
    callCpuPolicy(false, pModelInfo->flags);
    // Comes before the dump below, so that the dump contains the current sizes.
    SaveSizes();
    if (logDebugOn()) {
        log_print("%s", "Fini");
    }
    pPlBase->PlbStopPipeline();
    if (dumpOnStop && pCfg->hasTree()) {
        pCfg->dump(&eepromFace_);
    }
    if (logDebugOn()) {
        log_print("%s: StopCamera", "stop");
    }
    StopCamera();
    if (pUsb != nullptr) {
        // A camera with the new requests only gets a stop here and keeps its USB connection until
        // close. An older one has its fan and cooler turned off while it can still be reached, and
        // is then closed right away.
        if (pUsb->revision >= kNewProtocolRevision) {
            if (logDebugOn()) {
                log_print("%s", "bNewStop");
            }
            pUsb->bNewStop();
        } else {
            if (hasFlag(MF_FAN)) {
                pCam->SetFan(0);
            }
            if (hasFlag(MF_TEC) && hasFlag(MF_TEC_ONOFF)) {
                pCam->SetTec(0);
            }
            pUsb->CloseUSB();
        }
    }
    // The workers have been joined by now, so nothing still reads these buffers. Pointer and size
    // are cleared together so a later start begins from none.
    os::alignedFree(pushBuf_);
    pushBuf_ = nullptr;
    pushBufSize_ = 0;
    freeAllPullBuffers();
    stills_.clearRequests();
    // Cleared only when everything has been released. A pause that waited for controlLock_ checks
    // it again and then returns E_UNEXPECTED.
    started = false;
    if (logDebugOn()) {
        log_print("%s: -->", "stop");
    }
}

// Ends the threads and gives up the front buffers but leaves the camera itself running, which is
// what lets Restart use it without a full stop.
void BaseImpl::stop_step()
{
    if (logDebugOn()) {
        log_print("%s: <--", "stop_step");
    }
    pCam->SetStreaming(false);
    stopThread();
    // A frame the filter's pull is still processing comes back before the pool goes.
    CloseHeld();
    std::uint32_t n = 0;
    for (const WorkerThread* t : {&grabThread_, &fillThread_, &callbackThread_, &eventThread_}) {
        n += t->exists() ? 1 : 0;
    }
    // Feeds the event pipe before the join, so a thread waiting on that pipe wakes up and can end.
    if (eventThread_.exists()) {
        PipeFeed(kEventPipe);
    }
    if (logVerboseOn()) {
        log_print("%s: begin to join thread: %u", "stop_step", n);
    }
    grabThread_.join();
    fillThread_.join();
    callbackThread_.join();
    eventThread_.join();
    if (logVerboseOn()) {
        log_print("%s: finish to join thread: %u", "stop_step", n);
    }
    // Only after the joins, since the workers hold buffers of this pool while they run.
    fini_frontbuffer();
    RecycleBackend();
    if (logDebugOn()) {
        if (isNetwork()) {
            // The received and lost counts are 64 bits wide, split into a low and a high word:
            // words[0] = 5 and words[1] = 1 mean 4294967301.
            FerruxStat st{};
            get_Stat(&st);
            log_print("%s: recv = %llu, lost = %llu, total = %u, discard = %u, ack = %u", "stop_step",
                      static_cast<unsigned long long>(st.words[0] | (static_cast<std::uint64_t>(st.words[1]) << 32)),
                      static_cast<unsigned long long>(st.words[2] | (static_cast<std::uint64_t>(st.words[3]) << 32)),
                      st.words[4], st.words[5], st.words[6]);
        } else {
            CamStat st{};
            pCam->GetStat(&st);
            log_print("%s: ok = %u, retry = %u, err = %u, sequencegap = %u, directretry = %u, badpacket = %u",
                      "stop_step", grabOk.load(), grabRetries.load(), grabErrors.load(), grabLoop_.sequenceGap(),
                      st.directRetry, st.badPacket);
        }
    }
    framePreparer_.release();
    if (logDebugOn()) {
        log_print("%s: -->", "stop_step");
    }
}

void BaseImpl::SaveSizes()
{
    // Follows the same conditions as the restore in FirstOpen: the still size is kept only when
    // the model has several preview sizes too. The flush runs in either case.
    if (pModelInfo->previewCount > 1) {
        pCfg->put_uint("PreviewSize", previewRes);
        if (pModelInfo->stillCount > 1) {
            pCfg->put_uint("StillSize", stillRes);
        }
    }
    pPlBase->FlushCfg();
}

HRESULT BaseImpl::pause(std::uint32_t on, std::uint8_t toCamera)
{
    if (!started) {
        return E_UNEXPECTED;
    }
    if (logDebugOn()) {
        log_print("%s: %d", "pause", static_cast<int>(on));
    }
    // From the instance's own threads the lock could be held by a stop that joins them.
    std::unique_lock<std::mutex> control(controlLock_, std::defer_lock);
    // started is tested again under the lock because a stop may have finished while this thread
    // waited.
    if (!isOwnThread()) {
        control.lock();
        if (!started) {
            return E_UNEXPECTED;
        }
    }
    // The result is dropped: the pause inside the instance takes effect even if the camera refuses
    // its part.
    if (toCamera != 0) {
        (void)pCam->Pause(static_cast<std::uint8_t>(on != 0));
    }
    // The grab thread cannot wait for itself to halt, so from there the flag is changed without
    // interrupting.
    const bool onGrab = os::currentThreadId() == grabThread_.id();
    // Resume only a pause taken here: a still in progress keeps its own.
    const bool pausedHere = !onGrab && interrupt_grab(true);
    paused = on != 0;
    // The frame clock starts anew, so the time spent paused is not taken for a gap between frames.
    grabLoop_.restartFrameClock();
    if (pausedHere) {
        interrupt_grab(false);
    }
    return S_OK;
}

void BaseImpl::close()
{
    if (logDebugOn()) {
        log_print("%s: <--", "close");
    }
    if (started && isOwnThread()) {
        (void)CheckWrongThread();
        return;
    }
    {
        // The lock has its own block because controlLock_ belongs to this object: it must be
        // released before DeletingDestructor runs.
        std::lock_guard control(controlLock_);
        if (hasFlag(MF_FILTERWHEEL)) {
            if (pUsb != nullptr) {
                pUsb->CloseUSB();
            }
        } else {
            stopLocked();
        }
        if (pUsb != nullptr) {
            // For these revisions stopLocked sent only the stop request, so the USB connection is
            // closed here. The internal handle goes last, for either kind.
            if (pUsb->revision >= kNewProtocolRevision) {
                pUsb->CloseUSB();
            }
            pUsb->CloseInternalHandle();
        } else {
            pCam->Close();
        }
    }
    // The object must be taken as gone after this call, so nothing below may touch a member; the
    // log functions are free functions.
    DeletingDestructor(1);
    if (logDebugOn()) {
        log_print("%s: -->", "close");
    }
}

// Applies a change that cannot be made while frames flow: stop the workers, apply, start them
// again. Callbacks, context and pull buffers stay as they are. On a stopped instance only apply
// runs.
HRESULT BaseImpl::Restart(const std::function<HRESULT()>& apply)
{
    const HRESULT wrong = CheckWrongThread();
    if (wrong < 0) {
        return wrong;
    }
    std::lock_guard control(controlLock_);
    const bool wasStarted = started;
    if (wasStarted) {
        stop_step();
    }
    // A failed apply does not keep the stream down: the workers start again and its code is
    // returned at the end. An empty function counts as success.
    const HRESULT hr = apply ? apply() : S_OK;
    if (wasStarted) {
        const HRESULT hs = start_step(false);
        if (hs < 0) {
            // Streaming did not come back: the consumers see the failure, stop recovers.
            errorState = hs;
            // This failure takes precedence over one from apply. started stays true, so a later
            // stop still runs its full cleanup.
            return hs;
        }
    }
    // Any success code, S_FALSE included, is handed out as S_OK.
    return hr < 0 ? hr : S_OK;
}

}  // namespace halvec
