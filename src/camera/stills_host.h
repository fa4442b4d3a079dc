#pragma once
// What still capture needs of the camera instance: the stream and output state, the grab thread
// paused around a still, the model's still slots, and the instance's delivery of a still.

#include <cstdint>

#include "camera/data_callbacks.h"
#include "camera/frame_preparer.h"
#include "camera_face/ferrux_types.h"
#include "camera_face/front_buffer.h"
#include "os/event.h"

namespace halvec {

class StillsHost {
public:
    virtual bool Started() = 0;
    virtual bool TriggerMode() = 0;
    virtual std::uint32_t PreviewResolution() = 0;
    virtual std::uint32_t StillResolution() = 0;
    // The model switches its readout for a still of another resolution.
    virtual bool ReadoutSwitches() = 0;
    // The camera can make a still of its own: it has the processor, the capability, processed
    // output and the aux flag.
    virtual bool CameraStillPossible() = 0;
    // The preview size of a resolution (the first for one out of range).
    virtual void ResolutionSize(std::uint32_t resolution, std::uint32_t& width, std::uint32_t& height) = 0;

    // The output: RAW or processed, the pixel format, bits of a processed pixel, the image turned
    // by 90 degrees, and the FourCC RAW output is.
    virtual bool RawOutput() = 0;
    virtual std::uint8_t PixelFormat() = 0;
    virtual std::uint32_t OutputBits() = 0;
    virtual bool Rotated90() = 0;
    virtual std::uint32_t RawFourCC() = 0;

    // The grab thread paused (false: it could not be) and resumed with its frame clock restarted.
    virtual bool PauseGrab() = 0;
    virtual void ResumeGrab() = 0;
    // Set when the stream stops; the grab state says exit.
    virtual os::Event& StopEvent() = 0;
    virtual bool Stopping() = 0;
    // A failed still ends the stream.
    virtual void GrabFailed(int r) = 0;

    // The model's still slots: the readout switched to a resolution or back, and one still read.
    virtual void SwitchReadout(std::uint32_t resolution, bool toStill, bool camStill) = 0;
    virtual void ReadStill(StillResult* result, void* processed, void* raw, std::uint32_t bits, os::Event* abort,
                           std::uint32_t width, std::uint32_t height, std::uint32_t sensorWidth,
                           std::uint32_t sensorHeight, std::uint32_t resolution) = 0;
    // After a still: the preview's ROI written to the camera again, and the camera's frame memory
    // flushed, on the models that have them.
    virtual void RefreshPreviewRoi() = 0;
    virtual void FlushFrameMemory() = 0;

    // Delivery: the client's callbacks, pull mode, the fill thread running, a preview frame
    // prepared by the fill thread's preparer, and the still pool with its queue.
    virtual const DataCallbacks& Callbacks() = 0;
    virtual bool PullMode() = 0;
    virtual bool FillRunning() = 0;
    virtual PreparedFrame PrepareFrame(FrontBuffer* b, FrameLayout& layout) = 0;
    // A buffer of the still pool, or null when none can be had.
    virtual void* TakeStillBuffer() = 0;
    virtual void ReturnStillBuffer(void* p) = 0;
    // A still for the client to pull, announced with EV_PULL_STILL.
    virtual void QueueStill(const PullRecord& r) = 0;

protected:
    ~StillsHost() = default;
};

}  // namespace halvec
