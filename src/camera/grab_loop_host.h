#pragma once
// What the grab loop needs of the camera instance: the front-buffer pool, the camera's grab and
// trigger state, and the instance's reactions to a grab.

#include <cstdint>

#include "camera_face/front_buffer.h"
#include "os/event.h"

namespace halvec {

class GrabLoopHost {
public:
    // A free front buffer for the next frame, or null while the pool has none.
    virtual FrontBuffer* AcquireGrabBuffer() = 0;
    // A filled buffer to the fill thread; the buffer of an empty grab back to the pool.
    virtual void QueueGrabbed(FrontBuffer* b) = 0;
    virtual void ReturnUnfilled(FrontBuffer* b) = 0;
    // Set when a buffer comes back to the pool.
    virtual os::Event& BufferFreedEvent() = 0;
    // Set by each software trigger the instance counts itself.
    virtual os::Event* SoftwareTriggerEvent() = 0;
    // One grab into b, the camera waiting at most waitBoundMs (0: its own time-out): > 0 a frame,
    // 0 none yet, -3 no packet in time, < 0 otherwise a failure.
    virtual int GrabInto(FrontBuffer* b, os::Event* wake, std::uint32_t waitBoundMs) = 0;
    virtual bool StreamPaused() = 0;
    // The camera waits for triggers.
    virtual bool Triggered() = 0;
    // NOFRAME_TIMEOUT in milliseconds (the automatic setting worked out), 0 none.
    virtual std::uint64_t NoFrameLimitMs() = 0;
    virtual void RaiseEvent(std::uint32_t code) = 0;
    // The camera answered a grab: a lost mark of a transient failure is forgotten.
    virtual void DeviceAnswered() = 0;
    // A failed grab ends the stream.
    virtual void GrabFailed(int r) = 0;

protected:
    ~GrabLoopHost() = default;
};

}  // namespace halvec
