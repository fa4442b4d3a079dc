// BaseImpl: frame preparation and delivery (push, pull and the filter's pull).

#include <cstring>

#include "camera/base_impl.h"
#include "camera/dib_row.h"
#include "imaging/bayer_order.h"
#include "camera/pl_base_face.h"
#include "os/window_message.h"
#include "os/aligned_memory.h"
#include "os/tick.h"
#include "pipeline/pl_codes.h"
#include "runtime/implcfg.h"
#include "runtime/log.h"
#include "transport/icam.h"

namespace halvec {
namespace {

// Carries grabbed frames to the client. FillLoop runs on the fill thread, picks a front buffer,
// applies pause, snap and rate rules, and hands it to DeliverFrame, which prepares and processes
// it. The result goes to a data callback or, in pull mode, into a queue announced by an event.
// Pull records circulate between the free, ready and still queues under pullLock_, and each return
// wakes a fill thread waiting for a free one. pullax bypasses those queues and processes a frame
// on the caller's thread.
constexpr std::uint32_t kOutputBits[6] = {24, 48, 32, 8, 16, 64};
// Channels of a processed pixel per output format.
constexpr std::uint32_t kOutputChannels[6] = {3, 3, 4, 1, 1, 4};

// Decides in ProcessFrame between the 16-bit and the 8-bit processing: formats 1 to 4 and 10 take
// the 16-bit one.
bool isWideFormat(std::uint8_t f) { return (f >= 1 && f <= 4) || f == 10; }

// The first character lands in the lowest byte, so 'G','B','R','G' gives 0x47524247. Each char
// goes through uint8_t first, which keeps a negative char from spreading its sign into the higher
// bytes.
constexpr std::uint32_t fourcc(char a, char b, char c, char d)
{
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24);
}

// Indexed by the Bayer order code 0 to 3, so the entries must keep the numbering that
// BayerOrderAtOffset returns.
constexpr std::uint32_t kBayerFourCC[4] = {fourcc('G', 'B', 'R', 'G'), fourcc('R', 'G', 'G', 'B'),
                                           fourcc('B', 'G', 'G', 'R'), fourcc('G', 'R', 'B', 'G')};

}  // namespace

// Bits per pixel of the processed image. An output format outside the table counts as 24 bits, so
// callers always get a usable row size.
std::uint32_t BaseImpl::outputBits() const
{
    const std::uint32_t e = pPlBase->outputFormat;
    return e < 6 ? kOutputBits[e] : 24;
}

// An index beyond the model's list falls back to resolution 0 instead of reading past the table.
void BaseImpl::resolutionSize(std::uint32_t r, std::uint32_t& w, std::uint32_t& h) const
{
    const std::uint32_t i = r < pModelInfo->previewCount ? r : 0;
    w = pModelInfo->res[i].width;
    h = pModelInfo->res[i].height;
}

// The size that holds any frame of the current resolution, processed or raw. Both orientations are
// computed because a 90-degree rotation pads the other side: at 24 bits 1002 x 1000 needs 3008 *
// 1000 = 3008000 bytes upright and 3000 * 1002 = 3006000 rotated, and the larger wins.
std::uint64_t BaseImpl::pullBufferSize() const
{
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    resolutionSize(previewRes, w, h);
    const std::uint64_t b = outputBits();
    std::uint64_t size = std::max(dibRow(w, b) * h, dibRow(h, b) * w);
    // RAW output writes the raw samples, wider than grey 8 on a wide model.
    std::uint64_t rawBpp = 1;
    if (hasFlag(MF_Y444 | MF_RGB888)) {
        rawBpp = 3;
    } else if (hasFlag(MF_RAW10 | MF_RAW12 | MF_RAW14 | MF_RAW16 | MF_Y411 | MF_VUYY | MF_FMT10 | MF_UYVY)) {
        rawBpp = 2;
    }
    // For grey 8 output on a two-byte model the raw size decides: 1002 x 1000 needs about 1 MB as
    // grey but 2004000 bytes as raw samples.
    return std::max(size, static_cast<std::uint64_t>(w) * h * rawBpp);
}

// Data callbacks take precedence: pull mode needs an event callback and no data callback at all.
bool BaseImpl::pullMode() const { return !cb_.anyData() && eventCallback_ != nullptr; }

// Names the sample layout of a frame whose top left corner is at (x, y) on the sensor. For Bayer
// formats the corner matters, since a crop starting on an odd column or row begins with another
// filter colour. Zero means that no code is known.
std::uint32_t BaseImpl::DeliveredFourCC(std::int32_t x, std::int32_t y)
{
    if (hasFlag(MF_MONO)) {
        return fourcc('Y', 'Y', 'Y', 'Y');
    }
    const std::uint8_t f = pPlBase->pixelFormat;
    switch (f) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4: {
        const std::uint8_t order = pPlBase->bayerOrder;
        if (order > 3) {
            return 0;
        }
        return kBayerFourCC[BayerOrderAtOffset(order, x, y) & 3];
    }
    case 5:
        return fourcc('Y', '4', '1', '1');
    case 6:
        return fourcc('V', 'U', 'Y', 'Y');
    case 7:
        return fourcc('Y', '4', '4', '4');
    case 8:
        return fourcc('R', 'G', 'B', '8');
    case 9:
    case 10:
        return fourcc('R', 'G', 'G', 'B');
    case 11:
        return fourcc('U', 'Y', 'V', 'Y');
    default:
        return 0;
    }
}

FrameLayout BaseImpl::frameLayout(const FrontBuffer* b)
{
    FrameLayout l;
    resolutionSize(previewRes, l.resWidth, l.resHeight);
    // The format recorded with the buffer is used, as the camera's current format may have changed
    // since the grab. A recorded value of 12 or more is no format, and the current one stands in.
    l.format = b->format < 12 ? b->format : pPlBase->pixelFormat.load();
    l.bytesPerPixel = PixelBytes(l.format);
    l.sampleBits = FormatBits(l.format);
    l.outputBits = outputBits();
    l.fourCC = DeliveredFourCC(b->hasRoi ? b->roi.left : 0, b->hasRoi ? b->roi.top : 0);
    l.singlePlane = hasFlag(MF_FMT9) || hasFlag(MF_FMT10);
    l.color = !hasFlag(MF_MONO);
    l.topDown = pPlBase->topDown != 0;
    return l;
}

// Only the 16-bit processing can fill the second, wide image; for an 8-bit format the wide pointer
// is not used.
void BaseImpl::ProcessFrame(const void* raw, std::uint8_t format, void* destination, void* wide, const FerruxRect* roi,
                            std::uint32_t binFactor, bool still)
{
    if (isWideFormat(format)) {
        pPlBase->PlbProcessFrame16(raw, destination, wide, roi, binFactor, still);
    } else {
        pPlBase->PlbProcessFrame8(raw, destination, roi, binFactor, still);
    }
}

// Fills destination, then passes it on by data callback or by queueing the record. The destination
// must hold the whole image at the current output format. The caller keeps ownership of b and
// releases it afterwards; value reaches only a v4 callback.
void BaseImpl::DeliverFrame(FrontBuffer* b, PullRecord& record, void* destination, void* wide, void* rawCopy,
                            bool still, std::uint64_t value)
{
    const FrameLayout layout = frameLayout(b);
    const std::uint8_t format = layout.format;
    const bool raw = pCfg->bRaw;
    // In raw mode the preparer is given the client's buffer as its target and no processing
    // follows. Otherwise p.data is the input of ProcessFrame.
    PreparedFrame p = framePreparer_.prepare(b, layout, raw ? static_cast<std::uint8_t*>(destination) : nullptr);
    std::uint32_t w = p.width;
    std::uint32_t h = p.height;
    if (!raw) {
        rawFrameCallback_.call(p.data, p.hasRoiRect ? &p.roiRect : nullptr, format);
        if (rawCopy != nullptr) {
            // Copied before the rotation below swaps w and h, so the raw copy keeps the geometry
            // of the unrotated frame.
            std::memcpy(rawCopy, p.data, static_cast<std::size_t>(w) * h * layout.bytesPerPixel);
        }
        ProcessFrame(p.data, format, destination, wide, p.hasRoiRect ? &p.roiRect : nullptr, b->binFactor, still);
        // The processed image has its sides exchanged, and the header must follow. The image size
        // is computed anew because the row padding differs, not just the order of the factors.
        if (pPlBase->PlbIsRotated90()) {
            std::swap(w, h);
            p.header.biWidth = static_cast<std::int32_t>(w);
            p.header.biHeight = static_cast<std::int32_t>(h);
            p.header.biSizeImage = static_cast<std::uint32_t>(dibRow(w, outputBits()) * h);
        }
    }
    record.info = b->info;
    // The buffer's own information is kept except for the size, which becomes that of the image
    // after crop, binning and rotation.
    record.info.width = w;
    record.info.height = h;
    record.format = format;
    record.raw = raw ? 1 : 0;
    // Marks the memory as belonging to the free queue, which is where pullbuffer and returnbuffer
    // put it back.
    record.stillPool = 0;

    if (cb_.anyData()) {
        // Once a stop or pause is requested the client is no longer called, even though the frame
        // is already processed.
        if (fillState != kStateRun) {
            return;
        }
        const int s = still ? 1 : 0;
        // One callback is called per frame, the newest form first; v1 is what remains, as
        // anyData() promised at least one.
        if (cb_.v4 != nullptr) {
            cb_.v4(destination, &p.header, s, rawCopy, wide, &record.info, format, layout.fourCC, value, cb_.ctx);
        } else if (cb_.v3 != nullptr) {
            cb_.v3(destination, &record.info, s, cb_.ctx);
        } else if (cb_.v2 != nullptr) {
            FrameInfoV2 v2{};
            // Relies on FrameInfoV2 being laid out exactly as the beginning of FrameInfoV3. A
            // field inserted before that point would shift what v2 clients read.
            std::memcpy(&v2, &record.info, sizeof(v2));
            cb_.v2(destination, &v2, s, cb_.ctx);
        } else {
            cb_.v1(destination, &p.header, s, cb_.ctx);
        }
        return;
    }
    // Pull mode.
    if (still) {
        {
            // The lock ends before the event is raised, so a client may pull the image from inside
            // its event callback without meeting pullLock_ held by this thread.
            std::lock_guard lock(pullLock_);
            stillQueue_.push_back(record);
        }
        if (fillState == kStateRun) {
            EvtCallback(EV_PULL_STILL);
        }
        return;
    }
    {
        std::lock_guard lock(pullLock_);
        readyQueue_.push_back(record);
    }
    // A thread waiting synchronously is woken in place of the event. The count is raised under
    // syncLock_ so the waiter can tell a real signal from a spurious wake-up.
    if (syncWaiting) {
        std::lock_guard lock(syncLock_);
        ++syncSignals_;
        syncCond_.notify_all();
    } else if (fillState == kStateRun) {
        EvtCallback(EV_PULL_IMAGE);
    }
}

// Blocks the fill thread until the client gives a buffer back or the run state ends. Whoever
// changes fillState must also notify pullCond_, or a waiter here sleeps on.
bool BaseImpl::takeFreePullRecord(PullRecord& out)
{
    std::unique_lock lock(pullLock_);
    pullCond_.wait(lock, [this] { return fillState != kStateRun || !freeQueue_.empty(); });
    if (fillState != kStateRun) {
        out = PullRecord{};
        return false;
    }
    // Taken from the back, where pullbuffer puts buffers back, so the one used last is used again
    // first. Only the frame information is cleared; the data pointer stays.
    out = freeQueue_.back();
    freeQueue_.pop_back();
    std::memset(&out.info, 0, sizeof(out.info));
    return true;
}

// A data callback learns of the end by a call with null image and null information. The event that
// follows tells a lost device (errorState -2) from other grab errors.
void BaseImpl::endOfStream()
{
    if (cb_.v4 != nullptr) {
        cb_.v4(nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, 0, cb_.ctx);
    } else if (cb_.v3 != nullptr) {
        cb_.v3(nullptr, nullptr, 0, cb_.ctx);
    } else if (cb_.v2 != nullptr) {
        cb_.v2(nullptr, nullptr, 0, cb_.ctx);
    } else if (cb_.v1 != nullptr) {
        cb_.v1(nullptr, nullptr, 0, cb_.ctx);
    }
    EvtCallback(errorState == -2 ? EV_DEVICE_LOST : EV_GRAB_ERROR);
}

// One pass handles at most one frame. The state and error checks come first in each pass, so every
// continue below returns to them before another frame is touched.
void BaseImpl::FillLoop()
{
    if (logDebugOn()) {
        log_print("%s: <--", "thread_fill");
    }
    applyPriority(fillThread_);
    os::Event* waitSet[] = {&readyEvent, &stopEvent};
    // These three outlive a pass: a snap of several frames is worked off over as many passes.
    bool previewSnap = false;
    bool stillGrab = false;
    SnapRequest request{};
    while (fillState != kStateExit) {
        if (errorState < 0) {
            break;
        }
        std::int32_t expected = kStatePauseRequested;
        // The pause handshake: the requester sets kStatePauseRequested and this thread confirms
        // with kStatePaused. The compare-exchange confirms only if the request still stands, so an
        // exit set in the meantime is not overwritten.
        if (fillState.compare_exchange_strong(expected, kStatePaused)) {
            os::sleepMs(kHandshakeSleepMs);
            continue;
        }
        if (fillState == kStatePaused) {
            os::sleepMs(kPausedSleepMs);
            continue;
        }
        // A new request is fetched only when the last one is used up; otherwise its remaining
        // count would be lost.
        if (!(previewSnap && request.count > 0)) {
            previewSnap = false;
            stillGrab = false;
            if (stills_.takeRequest(request) && request.count > 0) {
                // A still that needs its own camera read is carried out by stills_.read; otherwise
                // the next preview frames are marked and delivered as stills.
                if (stills_.needsStillRead(request)) {
                    stillGrab = true;
                } else {
                    previewSnap = true;
                }
            }
        }
        FrontBuffer* b = nullptr;
        // Frames already waiting are thrown away before a still read or while paused. b stays
        // null, so the pass goes on to the wait at the bottom.
        if (paused || stillGrab) {
            FlushReady();
            if (stillGrab) {
                stills_.read(request);
                stillGrab = false;
            }
        } else if ((realTime != 0 || pCfg->bQzv) && pCam->triggerMode == 0) {
            // The real-time pop is used only for free-running video; with a trigger mode set,
            // frames take the ordinary pop.
            b = PopRealTimeReadyFrontBuffer();
        } else {
            b = PopReadyFrontBuffer();
        }
        if (b != nullptr) {
            if (previewSnap) {
                b->info.flag |= FRAMEINFO_FLAG_STILL;
                // Camera stills go through stills_ and skip rate limit, frame count and pull
                // queue. They count down the request here because the continue passes over the
                // countdown further below.
                if (request.camStill != 0) {
                    stills_.deliverCameraStill(b, request.value);
                    if (--request.count == 0) {
                        previewSnap = false;
                    }
                    ReleaseFrontBuffer(b);
                    continue;
                }
            }
            // Snapped and triggered frames were asked for one by one, so the rate limit must not
            // drop them.
            const bool bypass = previewSnap || pCam->triggerMode != 0;
            bool deliver = false;
            {
                // Deciding and counting share one lock, so another thread never sees a frame
                // admitted but not yet counted.
                std::lock_guard lock(rateLock);
                const std::uint32_t tick = os::tickCount();
                deliver = FrameRateLimit(bypass, tick);
                if (deliver) {
                    CountFrameOut(tick);
                }
            }
            // A frame dropped by the rate limit is still prepared, because the raw frame callback
            // is given it as well.
            if (!deliver) {
                const FrameLayout layout = frameLayout(b);
                const PreparedFrame p = framePreparer_.prepare(b, layout, nullptr);
                rawFrameCallback_.call(p.data, b->hasRoi ? &p.roiRect : nullptr, layout.format);
                ReleaseFrontBuffer(b);
                continue;
            }
            if (pullMode()) {
                PullRecord record{};
                if (!takeFreePullRecord(record)) {
                    // Stopping or pausing: the frame waits for the next look, not yet delivered.
                    {
                        // Takes back the count made when the frame was admitted; it is counted
                        // again when it comes round.
                        std::lock_guard lock(rateLock);
                        --framesOut;
                    }
                    ReturnReadyFrontBuffer(b);
                    // Popping may have used up the signal, so it is set again; otherwise the
                    // returned frame could sit until the wait times out.
                    readyEvent.set();
                    continue;
                }
                DeliverFrame(b, record, record.data, nullptr, nullptr, previewSnap, previewSnap ? request.value : 0);
            } else {
                void* destination = nullptr;
                void* rawCopy = nullptr;
                void* wide = nullptr;
                if (cb_.provider != nullptr) {
                    // The client supplies the memory and may leave destination null, in which case
                    // the frame is skipped but still counts towards a running snap.
                    cb_.provider(0, &destination, &rawCopy, &wide, cb_.ctx);
                } else {
                    // One buffer is allocated on the first pushed frame and reused. If that fails,
                    // errorState becomes -1 and the loop ends through endOfStream, so the client
                    // hears of it.
                    if (pushBuf_ == nullptr) {
                        pushBufSize_ = pullBufferSize();
                        pushBuf_ = static_cast<std::uint8_t*>(os::alignedAlloc(static_cast<std::size_t>(pushBufSize_)));
                        if (pushBuf_ == nullptr) {
                            if (logDebugOn()) {
                                log_print("%s: %d", "GrabError", -1);
                            }
                            ReleaseFrontBuffer(b);
                            errorState = -1;
                            stopThread();
                            break;
                        }
                        std::memset(pushBuf_, 0, static_cast<std::size_t>(pushBufSize_));
                    }
                    destination = pushBuf_;
                }
                if (destination != nullptr) {
                    PullRecord record{};
                    DeliverFrame(b, record, destination, wide, rawCopy, previewSnap, previewSnap ? request.value : 0);
                }
            }
            if (previewSnap && --request.count == 0) {
                previewSnap = false;
            }
            ReleaseFrontBuffer(b);
            continue;
        }
        if (previewSnap && request.count > 0) {
            // No frame was ready, so the rest goes back: of a request for 3 with one delivered, 2
            // are requeued and fetched on a later pass.
            stills_.requeue(request);
            previewSnap = false;
        }
        // The wait is limited in time, so changes that set neither event, such as a new snap
        // request or state, are still noticed.
        os::Event::waitAny(waitSet, 2, kFillWaitMs);
    }
    if (errorState < 0) {
        endOfStream();
    }
    if (logDebugOn()) {
        log_print("%s: -->", "thread_fill");
    }
}

// ---- the pull interface ----

HRESULT BaseImpl::CheckBits(int bits)
{
    // The requested depth must have the sample width of the current output, since pullbuffer
    // changes the channel count but never converts between 8 and 16 bits. With RGB24 output 8, 24
    // and 32 pass and 48 is refused; 0 fits any known output.
    const std::uint32_t e = pPlBase->outputFormat;
    if (bits == 0) {
        if (e <= 5) {
            return S_OK;
        }
        if (logDebugOn()) {
            log_print("%s: E_INVALIDARG, e = %u", "CheckBits", e);
        }
        return E_INVALIDARG;
    }
    if (bits == 8 || bits == 24 || bits == 32) {
        if (e == kOutputRgb24 || e == kOutputRgb32 || e == kOutputGrey8) {
            return S_OK;
        }
    } else if (bits == 16 || bits == 48 || bits == 64) {
        if (e == kOutputRgb48 || e == kOutputGrey16 || e == kOutputRgb64) {
            return S_OK;
        }
    } else {
        if (logDebugOn()) {
            log_print("%s: E_INVALIDARG, bits = %d", "CheckBits", bits);
        }
        return E_INVALIDARG;
    }
    if (logDebugOn()) {
        log_print("%s: E_INVALIDARG, e = %u, bits = %d", "CheckBits", e, bits);
    }
    return E_INVALIDARG;
}

// Takes the oldest record out of its queue, copies the pixels without holding the lock and gives
// the record back on every path. A live image is checked against bits before it is taken, so a
// refusal does not cost a frame.
HRESULT BaseImpl::pullbuffer(bool still, void* buffer, int bits, int rowPitch, FrameInfoV3* info)
{
    const bool rawOut = pCfg->bRaw;
    if (!still && !rawOut) {
        const HRESULT hr = CheckBits(bits);
        if (hr < 0) {
            return hr;
        }
    }
    PullRecord r{};
    {
        std::lock_guard lock(pullLock_);
        auto& q = still ? stillQueue_ : readyQueue_;
        // An entry without data or with an empty size counts as no image and stays queued.
        if (!q.empty() && q.front().data != nullptr && q.front().info.width != 0 && q.front().info.height != 0) {
            r = q.front();
            q.pop_front();
        }
    }
    if (r.data == nullptr) {
        if (logDebugOn()) {
            log_print("%s: E_PENDING", "pullbuffer");
        }
        return E_PENDING;
    }
    // Whatever happens next, the record goes back to where it came from.
    auto giveBack = [this, &r] {
        std::lock_guard lock(pullLock_);
        // Memory from the still pool must return there and not to the free queue, from which the
        // fill thread takes its live buffers.
        if (r.stillPool != 0) {
            stillPool_.push_front(r.data);
        } else {
            freeQueue_.push_back(r);
        }
        pullCond_.notify_all();
    };
    // Checked only now for stills, because the record itself says whether it is raw, and raw ones
    // ignore bits. A refused still is used up.
    if (still && r.raw == 0 && !rawOut) {
        const HRESULT hr = CheckBits(bits);
        if (hr < 0) {
            giveBack();
            return hr;
        }
    }
    if (info != nullptr) {
        *info = r.info;
    }
    const std::uint32_t w = r.info.width;
    const std::uint32_t h = r.info.height;
    auto* dst = static_cast<std::uint8_t*>(buffer);
    const auto* src = static_cast<const std::uint8_t*>(r.data);
    if (rawOut || r.raw != 0) {
        const std::uint64_t p = static_cast<std::uint64_t>(w) * PixelBytes(r.format);
        std::uint64_t pitch = p;
        // For raw samples 0 and -1 both mean rows without padding; only the processed path below
        // pads for 0.
        if (rowPitch != 0 && rowPitch != -1) {
            if (rowPitch < 0) {
                giveBack();
                return E_INVALIDARG;
            }
            pitch = static_cast<std::uint64_t>(rowPitch);
        }
        // A row shorter than the image would let each row overwrite part of the next.
        if (pitch < p) {
            if (logDebugOn()) {
                log_print("%s: E_OUTOFMEMORY, rowpitch = %d", "pullbuffer", rowPitch);
            }
            giveBack();
            return E_OUTOFMEMORY;
        }
        if (pitch == p) {
            std::memcpy(dst, src, static_cast<std::size_t>(p * h));
        } else {
            for (std::uint32_t y = 0; y < h; ++y) {
                std::memcpy(dst + y * pitch, src + y * p, static_cast<std::size_t>(p));
            }
        }
        giveBack();
        return S_OK;
    }
    // With 0 bits the frame is consumed and its information filled in, but no pixel is written.
    if (bits == 0) {
        giveBack();
        return S_OK;
    }
    const std::uint32_t e = pPlBase->outputFormat;
    const std::uint64_t packed = static_cast<std::uint64_t>(w) * static_cast<std::uint32_t>(bits) / 8;
    std::uint64_t pitch = packed;
    if (rowPitch == 0) {
        // The default is a DIB row, padded to 4 bytes: 1001 pixels at 24 bits take 3003 bytes
        // packed and 3004 here, while -1 asks for the 3003. Pixels of 32 and 64 bits are multiples
        // of 4 already.
        pitch = (bits == 32 || bits == 64) ? packed : dibRow(w, static_cast<std::uint32_t>(bits));
    } else if (rowPitch != -1) {
        if (rowPitch < 0) {
            giveBack();
            return E_INVALIDARG;
        }
        pitch = static_cast<std::uint64_t>(rowPitch);
    }
    if (pitch < packed) {
        if (logDebugOn()) {
            log_print("%s: E_OUTOFMEMORY, rowpitch = %d", "pullbuffer", rowPitch);
        }
        giveBack();
        return E_OUTOFMEMORY;
    }
    const std::uint32_t sampleBytes = (e == kOutputRgb48 || e == kOutputGrey16 || e == kOutputRgb64) ? 2 : 1;
    const std::uint32_t sc = kOutputChannels[e];
    // Source and destination channels may differ: RGB24 pulled at 32 bits has sc 3 and dc 4, and
    // pulled at 8 bits dc 1, which takes the first channel only.
    const std::uint32_t dc = static_cast<std::uint32_t>(bits) / (8 * sampleBytes);
    // Rows of the stored image are always padded DIB rows, whatever pitch the caller chose for its
    // own buffer.
    const std::uint64_t srcPitch = dibRow(w, kOutputBits[e]);
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* s = src + y * srcPitch;
        std::uint8_t* d = dst + y * pitch;
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint8_t* sp = s + static_cast<std::size_t>(x) * sc * sampleBytes;
            std::uint8_t* dp = d + static_cast<std::size_t>(x) * dc * sampleBytes;
            for (std::uint32_t i = 0; i < dc; ++i) {
                const std::uint8_t* from = nullptr;
                if (sc == 1) {
                    // Grey: the sample in every colour channel; a fourth channel is left alone.
                    if (dc == 1 || i < 3) {
                        from = sp;
                    }
                } else if (i < sc) {
                    from = sp + i * sampleBytes;
                } else if (sampleBytes == 1) {
                    dp[i] = 0;  // RGB24 widened to 32 bits: the fourth byte is 0
                    continue;
                }
                if (from != nullptr) {
                    std::memcpy(dp + i * sampleBytes, from, sampleBytes);
                }
            }
        }
    }
    giveBack();
    return S_OK;
}

HRESULT BaseImpl::pullimageV3(void* buffer, int bits, int rowPitch, FrameInfoV3* info)
{
    // A null buffer only peeks: the caller learns whether an image waits and how large it is, and
    // the record stays in the queue.
    if (buffer == nullptr) {
        std::lock_guard lock(pullLock_);
        if (!readyQueue_.empty()) {
            if (info != nullptr) {
                *info = readyQueue_.front().info;
            }
            return S_OK;
        }
        if (logDebugOn()) {
            log_print("%s: pending", "peekbuffer");
        }
        return E_PENDING;
    }
    const HRESULT hr = pullbuffer(false, buffer, bits, rowPitch, info);
    if (logDebugOn()) {
        log_print("%s: hr = 0x%08x", "pullimageV3", static_cast<unsigned>(hr));
    }
    return hr;
}

// Works as pullimageV3 does, but on the still queue, so waiting stills and live images never
// displace each other.
HRESULT BaseImpl::pullstillimageV3(void* buffer, int bits, int rowPitch, FrameInfoV3* info)
{
    if (buffer == nullptr) {
        std::lock_guard lock(pullLock_);
        if (!stillQueue_.empty()) {
            if (info != nullptr) {
                *info = stillQueue_.front().info;
            }
            return S_OK;
        }
        if (logDebugOn()) {
            log_print("%s: pending", "peekbuffer");
        }
        return E_PENDING;
    }
    const HRESULT hr = pullbuffer(true, buffer, bits, rowPitch, info);
    if (logDebugOn()) {
        log_print("%s: hr = 0x%08x", "pullstillimageV3", static_cast<unsigned>(hr));
    }
    return hr;
}

HRESULT BaseImpl::pullimageV2(void* buffer, int bits, int rowPitch, FrameInfoV2* info)
{
    // The V3 call does the work and the leading part of its result is copied, under the same
    // layout rule as in DeliverFrame. On failure the caller's info is not touched.
    FrameInfoV3 v3{};
    const HRESULT hr = pullimageV3(buffer, bits, rowPitch, info != nullptr ? &v3 : nullptr);
    if (hr >= 0 && info != nullptr) {
        std::memcpy(info, &v3, sizeof(*info));
    }
    return hr;
}

HRESULT BaseImpl::pullstillimageV2(void* buffer, int bits, int rowPitch, FrameInfoV2* info)
{
    FrameInfoV3 v3{};
    const HRESULT hr = pullstillimageV3(buffer, bits, rowPitch, info != nullptr ? &v3 : nullptr);
    if (hr >= 0 && info != nullptr) {
        std::memcpy(info, &v3, sizeof(*info));
    }
    return hr;
}

// Lends the buffer itself instead of copying it. An empty queue also gives S_OK, so the caller
// must look at record->data. The loan lasts until returnbuffer or freebuffer.
HRESULT BaseImpl::popbuffer(PullRecord* record)
{
    if (record == nullptr) {
        return E_POINTER;
    }
    record->data = nullptr;
    std::memset(&record->info, 0, sizeof(record->info));
    std::lock_guard lock(pullLock_);
    if (!readyQueue_.empty()) {
        *record = readyQueue_.front();
        readyQueue_.pop_front();
        // Noted as held by the client; this entry is what allows returnbuffer to take it back
        // exactly once.
        clientHeld_.insert(record->data);
    }
    return S_OK;
}

HRESULT BaseImpl::popstillbuffer(PullRecord* record)
{
    if (record == nullptr) {
        return E_POINTER;
    }
    record->data = nullptr;
    std::memset(&record->info, 0, sizeof(record->info));
    std::lock_guard lock(pullLock_);
    if (!stillQueue_.empty()) {
        *record = stillQueue_.front();
        stillQueue_.pop_front();
        // Stills are lent under the same rule; the record's stillPool field travels with it and
        // later decides where it goes back.
        clientHeld_.insert(record->data);
    }
    return S_OK;
}

HRESULT BaseImpl::returnbuffer(PullRecord* record)
{
    if (record == nullptr) {
        return E_POINTER;
    }
    if (record->data != nullptr) {
        std::lock_guard lock(pullLock_);
        // Erasing the entry proves the loan and ends it in one step, so a second return of a
        // copied record finds nothing to put back.
        if (clientHeld_.erase(record->data) != 0) {
            if (record->stillPool != 0) {
                stillPool_.push_front(record->data);
            } else {
                freeQueue_.push_back(*record);
            }
            pullCond_.notify_all();
        } else if (pullLive_.count(record->data) == 0) {
            // A buffer of an earlier start (sized for its frames) is not reused: it is freed.
            os::alignedFree(record->data);
        }
        // A buffer the instance already holds (returned twice) is left where it is.
    }
    // Clearing the record makes a repeated call with it harmless, as its data pointer is now null.
    std::memset(record, 0, sizeof(*record));
    return S_OK;
}

// Ends a loan by freeing the memory instead of returning it, so that buffer no longer circulates
// and the fill thread has one fewer to draw on.
HRESULT BaseImpl::freebuffer(PullRecord* record)
{
    if (record == nullptr) {
        return E_POINTER;
    }
    if (record->data != nullptr) {
        std::lock_guard lock(pullLock_);
        const bool held = clientHeld_.erase(record->data) != 0;
        const bool live = pullLive_.count(record->data) != 0;
        // Only a buffer the client owns is freed; one still queued inside would be freed twice.
        if (held || !live) {
            // The address must leave pullLive_ too: the allocator may hand it out again, and a
            // stale entry would pass for a buffer of this run.
            pullLive_.erase(record->data);
            os::alignedFree(record->data);
        }
    }
    std::memset(record, 0, sizeof(*record));
    return S_OK;
}

// Withdraws images the client has not pulled yet. Live buffers become free again, while still pool
// memory is released, and the notify wakes a fill thread waiting for a free record.
void BaseImpl::RecycleBackend()
{
    std::lock_guard lock(pullLock_);
    for (auto& r : readyQueue_) {
        freeQueue_.push_back(r);
    }
    readyQueue_.clear();
    for (auto& r : stillQueue_) {
        if (r.stillPool != 0) {
            pullLive_.erase(r.data);
            os::alignedFree(r.data);
        } else {
            freeQueue_.push_back(r);
        }
    }
    stillQueue_.clear();
    pullCond_.notify_all();
}

void BaseImpl::freeAllPullBuffers()
{
    std::lock_guard lock(pullLock_);
    // Buffers a client still holds stay its own; returned later, they are freed.
    pullLive_.clear();
    clientHeld_.clear();
    for (void* p : stillPool_) {
        os::alignedFree(p);
    }
    stillPool_.clear();
    // Lent buffers are in none of these queues, so the loops cannot free memory a client is still
    // reading.
    for (auto* q : {&freeQueue_, &readyQueue_, &stillQueue_}) {
        for (auto& r : *q) {
            os::alignedFree(r.data);
        }
        q->clear();
    }
}

// Processes one frame straight into the caller's buffer on the caller's thread. S_FALSE means no
// frame this time, E_FAIL a stream error or an unusable buffer.
HRESULT BaseImpl::pullax(void* buffer, std::uint32_t length, void* extraHandle, std::uint64_t* timestamp)
{
    if (errorState < 0) {
        return E_FAIL;
    }
    if (fillState == kStateExit) {
        return S_FALSE;
    }
    FrontBuffer* b = TakeHeldReady();
    if (b == nullptr) {
        os::Event* set[3] = {&readyEvent, &stopEvent, static_cast<os::Event*>(extraHandle)};
        // Waits once and returns without looking again, so the caller can check its own
        // extraHandle, which also ends the wait, before it calls once more.
        os::Event::waitAny(set, extraHandle != nullptr ? 3 : 2, os::kInfinite);
        return S_FALSE;
    }
    std::uint32_t resW = 0;
    std::uint32_t resH = 0;
    resolutionSize(previewRes, resW, resH);
    std::uint32_t w = resW;
    std::uint32_t h = resH;
    if (b->hasRoi) {
        // The frame's own ROI: a frame grabbed before an ROI change has the old geometry.
        w = static_cast<std::uint32_t>(b->roi.right - b->roi.left);
        h = static_cast<std::uint32_t>(b->roi.bottom - b->roi.top);
    }
    const FrameLayout layout = frameLayout(b);
    const std::uint8_t format = layout.format;
    const bool rawOut = pCfg->bRaw;
    std::uint64_t required = 0;
    if (rawOut) {
        required = static_cast<std::uint64_t>(w) * h * PixelBytes(format);
    } else {
        std::uint64_t ow = w;
        std::uint64_t oh = h;
        if (b->binFactor > 1) {
            // Binned sides are rounded down to even numbers: 1003 / 2 = 501 becomes 500.
            ow = (ow / b->binFactor) & ~1ull;
            oh = (oh / b->binFactor) & ~1ull;
        }
        // The image actually produced: a 90-degree rotation pads the other side's rows.
        required = pPlBase->PlbIsRotated90() ? dibRow(oh, 24) * ow : dibRow(ow, 24) * oh;
    }
    if (buffer == nullptr || length < required) {
        // The frame is given up even though nothing was copied, so a retry with a larger buffer
        // gets a later frame.
        ReleaseHeld(b, true);
        return E_FAIL;
    }
    // The same crop, re-interpolation and binning as the other delivery paths.
    const PreparedFrame p = framePreparer_.prepare(b, layout, rawOut ? static_cast<std::uint8_t*>(buffer) : nullptr);
    if (!rawOut) {
        ProcessFrame(p.data, format, buffer, nullptr, p.hasRoiRect ? &p.roiRect : nullptr, b->binFactor, false);
    }
    if (timestamp != nullptr) {
        *timestamp = b->info.timestamp;
    }
    {
        std::lock_guard lock(rateLock);
        CountFrameOut(os::tickCount());
    }
    ReleaseHeld(b, true);
    return S_OK;
}

HRESULT BaseImpl::flush() { return Flush(3); }

// Bit 2 of mode drops frames waiting on the host and bit 1 those in the camera's memory; flush()
// asks for both. The result is the number of host frames dropped, or a negative error.
HRESULT BaseImpl::Flush(std::uint32_t mode)
{
    if (!started) {
        return 0;
    }
    if (logDebugOn()) {
        log_print("%s: %d", "flush", static_cast<int>(mode));
    }
    std::uint32_t front = 0;
    std::uint32_t back = 0;
    if ((mode & 2) != 0) {
        if (pullMode()) {
            const bool onFill = os::currentThreadId() == fillThread_.id();
            // The fill thread is held still while its queue is emptied. If the call comes from
            // that thread, for instance inside an event callback, it must not wait for itself and
            // is already out of the queue.
            if (!onFill) {
                interrupt_fill(true);
            }
            front = FlushReady();
            if (!onFill) {
                interrupt_fill(false);
            }
        }
        {
            std::lock_guard lock(pullLock_);
            while (!readyQueue_.empty()) {
                freeQueue_.push_front(readyQueue_.back());
                readyQueue_.pop_back();
                ++back;
            }
            pullCond_.notify_all();
        }
        if (logDebugOn()) {
            log_print("%s: front = %u, back = %u", "flush", front, back);
        }
    }
    if ((mode & 1) != 0 && hasFlag(MF_DDR)) {
        const HRESULT hr = pCam->DdrFlush();
        if (hr < 0) {
            return hr;
        }
    }
    // Camera frames are not counted: 2 front buffers and 3 finished images give 5 whatever the
    // camera held.
    return static_cast<HRESULT>(front + back);
}

// An event callback that turns events into window messages; ctx is the instance. Codes from
// kFirstPrivateEvent on are for internal use and never reach the window.
void BaseImpl::HWND_CALLBACK(std::uint32_t code, void* ctx)
{
    auto* self = static_cast<BaseImpl*>(ctx);
    if (logDebugOn()) {
        log_print("%s: 0x%x", "HWND_CALLBACK", code);
    }
    if (code >= kFirstPrivateEvent) {
        if (logDebugOn()) {
            log_print("%s: 0x%x", "PrivateEvent", code);
        }
        if (code == EV_PRIVATE_DEVICE_GONE) {
            self->instanceLost = true;
        }
        return;
    }
    postWindowMessage(self->hwnd_, self->hwndMsg_, code, 0);
}

}  // namespace halvec
