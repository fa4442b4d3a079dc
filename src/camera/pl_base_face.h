#pragma once
// The pipeline controller interface: the face of PlBase that the camera instance calls. The
// controller itself belongs to the pipeline control, which implements this face (the model
// binding derives from it); this declaration holds only what the instance uses.

#include <atomic>
#include <cstdint>
#include <functional>

#include "camera/ferrux_types.h"
#include "camera/front_buffer.h"
#include "os/event.h"
#include "os/hresult.h"

namespace halvec {

// Output formats of the pipeline and their bits per pixel.
inline constexpr std::uint32_t kOutputRgb24 = 0;
inline constexpr std::uint32_t kOutputRgb48 = 1;
inline constexpr std::uint32_t kOutputRgb32 = 2;
inline constexpr std::uint32_t kOutputGrey8 = 3;
inline constexpr std::uint32_t kOutputGrey16 = 4;
inline constexpr std::uint32_t kOutputRgb64 = 5;

class PlBase {
public:
    using AcquireFn = std::function<FrontBuffer*()>;
    using ReleaseFn = std::function<void(FrontBuffer*, bool)>;

    virtual ~PlBase() = default;

    // Opens the camera while the transport's HrOpen is E_UNEXPECTED (closed) and stores the result
    // there. The callables serve network transports; USB gets empty ones.
    virtual void PlbOpen(AcquireFn acquire, ReleaseFn release) = 0;
    // First load at open: camera-side settings from the store, the pipeline with its settings.
    virtual void PlbLoadCfg(std::uint32_t previewRes) = 0;
    // The preview grab: 1 a frame, 0 none, -3 no packet, -2 device gone, other negative an error.
    virtual int PlbGrabFrameAE(FrontBuffer* buffer, os::Event* wake) = 0;
    // The whole pipeline on one raw frame, on the calling thread. roi: null for the whole frame.
    virtual void PlbProcessFrame8(const void* raw, void* destination, const FerruxRect* roi, std::uint32_t binFactor,
                                  bool still) = 0;
    virtual void PlbProcessFrame16(const void* raw, void* destination, void* wide, const FerruxRect* roi,
                                   std::uint32_t binFactor, bool still) = 0;
    // Starts the pipeline's workers and re-sends the camera-side settings.
    virtual HRESULT InitPipeLineStep2() = 0;
    // Puts the controller's and the pipeline's settings into the store.
    virtual void FlushCfg() = 0;
    // Stop: clears the settings-push flag (and the ISP and precise-rate state where the model has
    // them), then stops the workers of the 8-bit pipeline, or else of the wide one (PL_Stop).
    virtual void PlbStopPipeline() = 0;
    // The auto-exposure rectangle overlay of the pipeline.
    virtual void PlbPutAERectShow(bool on) = 0;
    // Pushes the AE, AWB and ABB rectangles to the camera's image processor.
    virtual void PlbPushRects() = 0;
    // Flat- and dark-field status; -1 discards the data held.
    virtual HRESULT PlbPutFfc(int status) = 0;
    virtual HRESULT PlbPutDfc(int status) = 0;
    virtual bool PlbIsRotated90() = 0;
    // 28-byte record; the focus position is the u16 at byte 8.
    virtual void PlbGetFocusInfo(void* record) = 0;
    virtual void PlbGetTriggerTiming(int* percent, int* addend, int* third) = 0;
    // The exposure time in force (E_UNEXPECTED without a pipeline).
    virtual HRESULT PlbGetExpoTime(std::uint32_t* time) = 0;
    virtual HRESULT PlbGetAutoExpoEnable(int* on) = 0;
    // The current resolution's maximum exposure time in microseconds.
    virtual std::uint32_t PlbMaxExpoTime() = 0;
    virtual bool PlbUsesPipeline16() = 0;
    virtual void PlbPutHistogramCallback(FerruxHistogramCountsCallback fn, void* ctx) = 0;
    virtual void PlbPutDemosaicCallback(FerruxDemosaicCallback fn, void* ctx) = 0;

    // Fields the instance reads.
    std::atomic<std::uint8_t> pixelFormat{0};
    std::atomic<std::uint32_t> outputFormat{kOutputRgb24};
    std::atomic<std::uint8_t> bayerOrder{4};
    std::atomic<std::uint8_t> topDown{1};  // option UPSIDE_DOWN

    // The callables the instance installs at start, before its threads run.
    std::function<void()> onExpoChanged;
    std::function<void()> onChromeChanged;
    std::function<void()> onFfcDone;
    std::function<void()> onDfcDone;
    std::function<void(std::uint32_t)> onEvent;
};

}  // namespace halvec
