/*
 * Runs a camera instance without hardware: the constructor makes the object its own transport and
 * pipeline controller, so the instance's calls come back to overrides here. PlbGrabFrameAE takes
 * over the current ROI, has a pending window written through bWriteRoi, waits a frame period and
 * fills the buffer; PlbProcessFrame8 turns such 8-bit samples into RGB24. Tests steer the
 * behaviour through atomics such as grabResult and read the outcome from counters and logs, while
 * the logs and queued device events are shared under logLock. Where both locks are needed, roiLock
 * is taken before logLock.
 */
#pragma once
// A small camera for the instance's tests: one object that is instance, transport (ICam) and
// pipeline controller at once, like a model binding, over an in-memory frame source. Frames carry
// a known pattern (pixel = (7x + 13y) & 0xFF at absolute sensor coordinates) and stepping
// sequence numbers; the grab can be told to fail or to report the device gone.

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "camera/base_impl.h"
#include "camera/pl_base_face.h"
#include "os/thread.h"
#include "runtime/implcfg.h"
#include "transport/icam.h"

namespace halvec::test {

// At (8, 16) this gives 56 + 208 = 264, which wraps to 8. A crop that is off by one column changes
// a sample by 7, one row by 13 (modulo 256), so small displacements show up in a comparison.
// Shifts that cancel, such as 13 columns right and 7 rows up, do not.
inline std::uint8_t patternAt(std::uint32_t x, std::uint32_t y)
{
    return static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF);
}

// A model record: two preview resolutions (64x48, 32x24), both also still resolutions.
inline ModelEntryInfo makeModel(std::uint64_t flags, const char16_t* name = u"TestCam")
{
    ModelEntryInfo m;
    m.name = name;
    m.flags = flags;
    m.maxSpeed = 2;
    m.previewCount = 2;
    m.stillCount = 2;
    m.res[0] = {64, 48};
    m.res[1] = {32, 24};
    m.pids[0] = 0x1234;
    m.key = "TestCam";
    m.gainMin = 100;
    m.gainMax = 500;
    return m;
}

class TestCamera : public BaseImpl, public ICam, public PlBase {
public:
    using BaseImpl::count;  // the instance's buffer count, not the controller's preset count
    // Front-buffer size of the largest frame in 16-bit samples with its trailer slack, as a model
    // with a wide format gives it.
    static constexpr std::int32_t kBufSize = 2 * (64 * 49 + 512);
    // Milliseconds between frames of the simulated stream.
    static constexpr std::uint32_t kFramePeriodMs = 2;

    // ICam gets the address of curRes before that member is initialised; its value counts only
    // once the base constructors are done. The default failIoType of -1 fails no ordinary I/O
    // code.
    TestCamera(const ModelEntryInfo* info, Implcfg* store, int failIoType = -1)
        : BaseImpl(kBufSize, info, store),
          ICam(&curRes, info, store),
          PlBase(info, store, 4, 1, 0),
          failIoType_(failIoType)
    {
        // The pointers have to be in place before FirstOpen below, which already works through
        // them.
        pCam = this;
        pPlBase = this;
        stillReadoutSwitch = true;  // its StillCapture switches (and logs) the readout
        if (info->ioCtrlCount != 0) {
            pIo = this;  // the camera has an I/O face
        }
        topDown = 0;
        // Inside the constructor body virtual calls reach the overrides of this class, and all
        // members are initialised. A knob that a test sets afterwards comes too late for this
        // call, so anything that must differ here has to be a constructor parameter, like
        // failIoType.
        FirstOpen();
    }
    ~TestCamera() override = default;

    // ---- the model slots ----
    void DeletingDestructor(std::uint32_t flags) override
    {
        // Bit 0 asks for the memory to be freed too. Without it nothing happens, and with it the
        // object is gone on return, so a caller must not touch it again.
        if ((flags & 1) != 0) {
            delete this;
        }
    }
    HRESULT StartCamera(std::uint32_t resolution) override
    {
        // Counts attempts, so a start that is told to fail through startCameraResult is included.
        ++startCameraCalls;
        return startCameraResult.load();
    }
    HRESULT StopCamera() override
    {
        ++stopCameraCalls;
        return S_OK;
    }
    HRESULT StillCapture(std::uint32_t resolution, bool toStill, bool camStill) override
    {
        std::lock_guard lock(logLock);
        stillCaptureLog.push_back({resolution, toStill});
        return S_OK;
    }
    void GrabStillFrame(StillResult* result, void* processed, void* raw, std::uint32_t bits, os::Event* abort,
                        std::uint32_t width, std::uint32_t height, std::uint32_t, std::uint32_t, std::uint32_t) override
    {
        *result = StillResult{};
        // Zero or a negative result leaves both buffers untouched, though the size and the still
        // flag are filled in regardless.
        result->result = stillResult.load();
        result->format = 0;
        result->info.width = width;
        result->info.height = height;
        result->info.flag = FRAMEINFO_FLAG_STILL;
        if (result->result > 0) {
            if (processed != nullptr) {
                // RGB24 rows are padded to whole 32-bit words: a width of 30 needs 90 bytes and
                // takes (720 + 31) / 32 * 4 = 92.
                std::memset(processed, 0x5A, static_cast<std::size_t>((width * 24 + 31) / 32 * 4) * height);
            }
            if (raw != nullptr) {
                // One byte per sample without row padding, whatever bit depth the caller passes.
                std::memset(raw, 0x5A, static_cast<std::size_t>(width) * height);
            }
        }
    }

    // The I/O lines FirstOpen restores: recorded; one type can be made to fail.
    HRESULT IoControl(std::uint32_t line, std::uint32_t code, int value, int*) override
    {
        std::lock_guard lock(logLock);
        // Logged before the result is chosen, so the call that is made to fail appears in the log
        // as well.
        ioLog.push_back({line, code, value});
        return static_cast<int>(code) == failIoType_ ? E_FAIL : S_OK;
    }

    // ---- ICam ----
    bool IsOpen() override { return HrOpen >= 0; }
    HRESULT DeviceReset() override { return S_OK; }
    std::uint32_t ReadDefect(void*) override { return 0; }
    std::uint32_t GetStat(CamStat* st) override
    {
        *st = CamStat{};
        return sizeof(CamStat);
    }
    // The camera's window: the ROI widened to multiples of 8, so frames need cropping.
    CamRect* AdjustRoi(CamRect* out, const CamRect* in) override
    {
        // An empty ROI stays an empty window, which the grab reads as the whole frame.
        if (in->isEmpty()) {
            *out = CamRect{};
            return out;
        }
        // Left and top round down, right and bottom round up: {10, 5, 30, 20} becomes {8, 0, 32,
        // 24}. Nothing is clamped here; the model's resolutions are multiples of 8, so a ROI
        // inside the frame cannot be widened past its edge.
        out->left = in->left & ~7;
        out->top = in->top & ~7;
        out->right = (in->right + 7) & ~7;
        out->bottom = (in->bottom + 7) & ~7;
        return out;
    }
    void bWriteRoi(const CamRect& window) override
    {
        ++roiWrites;
        // The grab calls this with roiLock held. Code that holds logLock must therefore not go on
        // to take roiLock, or the two threads could block each other.
        std::lock_guard lock(logLock);
        lastWrittenWindow = window;
    }
    HRESULT WriteAuxReg(std::uint16_t, std::uint16_t, std::uint16_t) override { return S_OK; }
    std::int32_t ReadEEPROM(std::uint32_t, void*, std::uint32_t) override { return E_NOTIMPL; }
    std::int32_t WriteEEPROM(std::uint32_t, const void*, std::uint32_t) override { return E_NOTIMPL; }
    std::uint16_t GetRevision() override
    {
        ++revisionReads;
        return 0x200;
    }
    HRESULT GetFwVersion(char* text) override
    {
        std::strcpy(text, "1.0");
        return S_OK;
    }
    HRESULT GetHwVersion(char* text) override
    {
        std::strcpy(text, "1.0");
        return S_OK;
    }
    HRESULT IspSetWB(std::int32_t, std::int32_t, std::int32_t) override { return S_OK; }
    void IspSetBB(std::uint16_t, std::uint16_t, std::uint16_t) override {}
    HRESULT IspSetMatrix(const double[9]) override { return S_OK; }
    HRESULT IspSetAWBRect(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) override { return S_OK; }
    HRESULT IspSetAERect(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) override { return S_OK; }
    void IspSetABBRect(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) override {}
    HRESULT IspSetGamma(const std::uint16_t*, std::uint32_t) override { return S_OK; }
    bool HasIspBB() override { return false; }
    HRESULT Pause(std::uint8_t) override
    {
        // The argument is ignored, so pausing and resuming both count.
        ++cameraPauses;
        return S_OK;
    }
    HRESULT DdrFlush() override { return S_OK; }
    HRESULT DdrRealtime(std::uint8_t) override { return S_OK; }
    HRESULT GetHwEvent(std::uint16_t) override { return 0; }
    HRESULT SetHwEvent(std::uint16_t, std::uint8_t) override { return S_OK; }
    HRESULT SetTestPattern(std::uint16_t) override { return S_OK; }
    HRESULT bEnableLevelRange(std::uint8_t) override { return S_OK; }
    HRESULT bWriteLevelRange(std::uint16_t, const CamRect*, const std::uint16_t*, const std::uint16_t*) override
    {
        return S_OK;
    }
    HRESULT Trigger(std::uint16_t frames) override
    {
        // Sums the frames asked for, not the calls: one Trigger(3) adds 3.
        cameraTriggers += frames;
        return S_OK;
    }
    std::int32_t ReadPipe(std::uint8_t, void* buffer, std::uint32_t length, os::Event* abort) override
    {
        // Device events queued by the test, else a wait for the stop.
        for (;;) {
            {
                // The lock lives only in this inner block, so a test can queue an event while the
                // loop waits below.
                std::lock_guard lock(logLock);
                if (!deviceEvents.empty()) {
                    auto rec = deviceEvents.front();
                    deviceEvents.erase(deviceEvents.begin());
                    // One read consumes one record. If the buffer is shorter, the rest is lost: of
                    // a 12-byte record read with length 8, the last 4 bytes are dropped.
                    const auto n = std::min<std::size_t>(rec.size(), length);
                    std::memcpy(buffer, rec.data(), n);
                    return static_cast<std::int32_t>(n);
                }
            }
            // Checked after the queue, so events queued before the pipe goes away are still
            // delivered. This answer comes back without a wait.
            if (pipeGone) {
                ++pipeReads;
                return kHrDeviceGone;
            }
            // The 1 ms wait sets the pace at which the queue is polled again and is also how a
            // stop ends the read.
            if (abort != nullptr && abort->wait(1)) {
                return static_cast<std::int32_t>(0x800703E3);  // operation aborted
            }
        }
    }
    HRESULT FeedPipe(std::uint16_t) override { return S_OK; }

    // ---- PlBase ----
    void PlbOpen(AcquireFn, ReleaseFn) override
    {
        // Only an instance with no open result yet takes openResult; a later call keeps the
        // outcome it already has.
        if (HrOpen == E_UNEXPECTED) {
            HrOpen = openResult.load();
        }
    }
    void PlbLoadCfg(std::uint32_t) override {}
    // Returns 1 with a filled buffer, 0 when woken or when no frame is due, and otherwise the
    // forced grabResult unchanged.
    int PlbGrabFrameAE(FrontBuffer* b, os::Event* wake) override
    {
        {
            // ROI, window and pending flag are taken under one lock, so the buffer's ROI and
            // window belong together and a new window is written before the first frame that uses
            // it. Several changes between two grabs cost a single write.
            std::lock_guard lock(roiLock);
            b->roi = roi;
            b->window = window;
            if (roiPending) {
                roiPending = 0;
                bWriteRoi(window);
            }
        }
        const std::uint32_t resW = BaseImpl::pModelInfo->res[previewRes].width;
        const std::uint32_t resH = BaseImpl::pModelInfo->res[previewRes].height;
        // A ROI that covers the full resolution, such as {0, 0, 64, 48} in the first mode, counts
        // as none, because nothing has to be cropped. The windowed flag is separate and may still
        // be set for it.
        b->hasRoi = !b->roi.isEmpty() &&
                    !(b->roi.left == 0 && b->roi.top == 0 && b->roi.right == static_cast<int>(resW) &&
                      b->roi.bottom == static_cast<int>(resH));
        b->windowed = !b->window.isEmpty();
        b->format = pixelFormat;
        waitBound = frameWaitLimit.load();
        const int forced = grabResult.load();
        // A forced result still takes time, so a caller that retries at once does not spin. Only a
        // forced 0 listens to the wake event; other values sleep through the period.
        if (forced != 1) {
            if (forced == 0 && wake->wait(kFramePeriodMs)) {
                return 0;
            }
            os::sleepMs(kFramePeriodMs);
            return forced;
        }
        // Paces the stream and lets a stop interrupt it. Returning here takes no sequence number,
        // so interrupted and forced grabs leave no gap in the numbering.
        if (wake->wait(kFramePeriodMs)) {
            return 0;
        }
        // Samples are packed at the window's width but keep sensor coordinates. The window {8, 0,
        // 32, 24} gives 24 x 24 = 576 bytes, starting with patternAt(8, 0) = 56.
        FerruxRect area = b->windowed ? b->window : FerruxRect{0, 0, static_cast<int>(resW), static_cast<int>(resH)};
        std::uint8_t* p = b->data;
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                *p++ = patternAt(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            }
        }
        // The samples are written by now; only the frame info is still to come. roiLock is free
        // again, so a ROI changed from this hook shows in the next grab, not in this frame.
        if (onFrame) {
            onFrame();
        }
        // fetch_add hands out the old value: the first frame is 100 with timestamp 100000, the
        // next 101 with 101000.
        const std::uint32_t seq = nextSeq.fetch_add(1);
        b->info.seq = seq;
        b->info.timestamp = static_cast<std::uint64_t>(seq) * 1000;
        b->info.flag = FRAMEINFO_FLAG_SEQ | FRAMEINFO_FLAG_TIMESTAMP;
        ++framesGrabbed;
        return 1;
    }
    // The fake pipeline: grey RGB24 of the raw 8-bit sample, DIB rows, for the frame's size.
    void PlbProcessFrame8(const void* raw, void* destination, const FerruxRect* r, std::uint32_t, bool) override
    {
        std::uint32_t w = BaseImpl::pModelInfo->res[previewRes].width;
        std::uint32_t h = BaseImpl::pModelInfo->res[previewRes].height;
        // Only the rectangle's size is used. The raw data is read from its first byte with rows of
        // w samples, so it must already be cropped to the rectangle.
        if (r != nullptr) {
            w = static_cast<std::uint32_t>(r->right - r->left);
            h = static_cast<std::uint32_t>(r->bottom - r->top);
        }
        // A width of 10 gives (240 + 31) / 32 * 4 = 32 bytes per row: 30 of pixels and 2 of
        // padding that stay unwritten.
        const std::uint32_t row = (w * 24 + 31) / 32 * 4;
        const auto* s = static_cast<const std::uint8_t*>(raw);
        auto* d = static_cast<std::uint8_t*>(destination);
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                // The three channels get the same sample, and rows keep their order without a
                // flip. With w = 10, the sample at (2, 1) is s[12] and lands in bytes 38 to 40.
                std::memset(d + y * row + x * 3, s[y * w + x], 3);
            }
        }
        ++framesProcessed;
    }
    // Goes with PlbUsesPipeline16 answering false; a change there needs a body here, as the
    // destination stays unwritten.
    void PlbProcessFrame16(const void*, void*, void*, const FerruxRect*, std::uint32_t, bool) override {}
    HRESULT InitPipeLineStep2() override { return S_OK; }
    void FlushCfg() override {}
    void PlbStopPipeline() override {}
    void PlbPutAERectShow(bool) override {}
    void PlbPushRects() override {}
    HRESULT PlbPutFfc(int) override
    {
        // Shared with PlbPutDfc, so the counter gives the sum of both and cannot tell them apart.
        ++fieldResets;
        return S_OK;
    }
    HRESULT PlbPutDfc(int) override
    {
        ++fieldResets;
        return S_OK;
    }
    bool PlbIsRotated90() override { return rotated90.load(); }
    void PlbGetFocusInfo(void* record) override { std::memset(record, 0, 28); }
    void PlbFillDefaultPreset(PresetRecord*) override {}
    std::uint32_t PlbGetTecVoltRange() override { return 0; }
    void PlbGetTriggerTiming(int* percent, int* addend, int* third) override
    {
        // Each output is optional: a null pointer is skipped.
        if (percent)
            *percent = 102;
        if (addend)
            *addend = 4000;
        if (third)
            *third = 8000;
    }
    HRESULT PlbGetExpoTime(std::uint32_t* t) override
    {
        *t = expoTime.load();
        return S_OK;
    }
    HRESULT PlbGetAutoExpoEnable(int* on) override
    {
        *on = 0;
        return S_OK;
    }
    std::uint32_t PlbMaxExpoTime() override { return maxExpo.load(); }
    bool PlbUsesPipeline16() override { return false; }
    void PlbPutHistogramCallback(FerruxHistogramCountsCallback, void*) override {}
    void PlbPutDemosaicCallback(FerruxDemosaicCallback, void*) override {}

    // The instance's own members, for the tests.
    using BaseImpl::started;

    std::uint8_t curRes = 0;
    std::atomic<HRESULT> openResult{S_OK};
    std::atomic<HRESULT> startCameraResult{S_OK};
    // 1 lets the grab deliver frames; any other value replaces them until a test sets it back.
    std::atomic<int> grabResult{1};
    std::atomic<int> stillResult{1};
    std::atomic<bool> rotated90{false};
    std::atomic<bool> pipeGone{false};
    std::atomic<int> pipeReads{0};  // reads answered "device gone"
    std::atomic<std::uint32_t> expoTime{10000};
    std::atomic<std::uint32_t> maxExpo{1000000};
    // The bound on its wait the instance gave the last grab (the transport's frameWaitLimit).
    std::atomic<std::uint32_t> waitBound{0};
    // Atomic, so a test can move it while the stream runs, for instance to make a gap in the
    // numbers.
    std::atomic<std::uint32_t> nextSeq{100};
    std::atomic<int> framesGrabbed{0};
    std::atomic<int> framesProcessed{0};
    std::atomic<int> startCameraCalls{0};
    std::atomic<int> stopCameraCalls{0};
    std::atomic<int> cameraPauses{0};
    std::atomic<int> cameraTriggers{0};
    std::atomic<int> roiWrites{0};
    std::atomic<int> fieldResets{0};
    std::atomic<int> revisionReads{0};
    // Called on the grab thread for each frame before it is filled; set before start.
    std::function<void()> onFrame;
    // Guards the last written window, both call logs and the queue of device events. A test takes
    // it too when it touches them while the instance is running.
    std::mutex logLock;
    FerruxRect lastWrittenWindow{};
    std::vector<std::pair<std::uint32_t, bool>> stillCaptureLog;
    std::vector<std::vector<std::uint8_t>> deviceEvents;
    struct IoCall {
        std::uint32_t line;
        std::uint32_t code;
        int value;
    };
    // May hold entries before a test makes its first call, since FirstOpen already runs in the
    // constructor.
    std::vector<IoCall> ioLog;

private:
    // Set in the initialiser list, so it already applies to the I/O calls FirstOpen makes.
    int failIoType_;
};

// Opens a test camera over an in-memory store, closed with the holder.
struct CameraHolder {
    // release() gives the store away as a raw pointer, so the holder itself neither keeps nor
    // frees it.
    explicit CameraHolder(const ModelEntryInfo* info) : cam(new TestCamera(info, Implcfg::inMemory().release())) {}
    ~CameraHolder()
    {
        // A test that closes the camera itself sets cam to null, so that it is not closed a second
        // time here.
        if (cam != nullptr) {
            cam->close();
        }
    }
    TestCamera* operator->() const { return cam; }
    TestCamera* cam;
};

}  // namespace halvec::test
