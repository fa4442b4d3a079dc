#pragma once
// Still capture of a camera instance: the snap requests the fill thread serves, a still read
// with the grab thread paused and the readout switched to the still's resolution and back, the
// still pin's pulled still, and the delivery of each still to the client.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "camera/stills_host.h"
#include "camera_face/ferrux_types.h"
#include "camera_face/front_buffer.h"
#include "camera_face/model_table_face.h"
#include "os/event.h"
#include "os/hresult.h"

namespace halvec {

class Stills {
public:
    Stills(StillsHost& host, const ModelEntryInfo* model);

    // Queues count stills at a resolution (0xFFFFFFFF the preview's, 0xEEEEEEEE the still
    // resolution's) for the fill thread.
    HRESULT snap(std::uint32_t resolution, std::uint32_t count, std::uint8_t camStill, std::uint64_t value);
    // The fill thread's next request, if one is queued.
    bool takeRequest(SnapRequest& out);
    // A preview snap the fill thread had no frame for goes back to the head of the queue.
    void requeue(const SnapRequest& r);
    void clearRequests();
    // The request is served by a still read of its own rather than by the next preview frames.
    bool needsStillRead(const SnapRequest& r);
    // The camera makes the still itself.
    bool cameraStill(const SnapRequest& r);

    // The request's stills read and delivered; the fill thread's, between preview frames.
    void read(const SnapRequest& r);
    // A preview frame the camera made as a still, delivered as one.
    void deliverCameraStill(FrontBuffer* b, std::uint64_t value);
    // One still at the still resolution into the caller's buffer, waiting at most until abort is
    // set: S_OK a still, S_FALSE none, E_FAIL a failure or a buffer too short.
    HRESULT pull(void* buffer, std::uint32_t length, void* abortHandle);

private:
    // A still at this resolution can be read; logs the refusal under the caller's tag.
    bool readable(std::uint32_t resolution, const char* caller);
    // The readout back at the preview and the grab thread resumed.
    void endRead(bool flushMemory);
    void deliver(BitmapInfoHeader header, void* destination, void* rawCopy, void* wide, std::uint8_t format,
                 FrameInfoV3 info, bool camStill, std::uint64_t value, bool fromPool);
    // The size the sensor reads for a resolution: the sensor table's, else the preview's.
    void sensorSize(std::uint32_t resolution, std::uint32_t w, std::uint32_t h, std::uint32_t& sw,
                    std::uint32_t& sh) const;

    StillsHost& host_;
    const ModelEntryInfo* model_;
    std::mutex requestLock_;
    std::deque<SnapRequest> requests_;
    std::atomic<bool> requestsPending_{false};
};

}  // namespace halvec
