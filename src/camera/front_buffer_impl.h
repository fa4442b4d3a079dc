#pragma once
// The pool of raw-frame buffers between the grab thread and the consumer: a free list and a ready
// list (oldest first) under one lock, with an event for each. Buffers a consumer holds outside the
// lists are counted, so that a restart never frees a frame that is still being processed.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "camera_face/front_buffer.h"
#include "camera/frame_rate.h"
#include "os/event.h"

namespace halvec {

struct ModelEntryInfo;

class FrontBufferImpl : public CFrameRate {
public:
    static constexpr std::size_t kMaxBuffers = 1024;
    static constexpr std::int32_t kMinBuffers = 2;
    // Above this count the free list runs last-in-first-out, so recently touched memory is reused.
    static constexpr std::int32_t kFifoBufferCount = 4;
    // Bytes of the frame trailer the model reads behind the pixels, and slack for it.
    static constexpr std::uint32_t kTrailerSlack = 512;

    FrontBufferImpl(std::int32_t bufSize, const ModelEntryInfo* modelInfo);
    ~FrontBufferImpl();

    // Allocates count buffers for resolution r; answers how many were allocated.
    std::int32_t init_frontbuffer(std::uint32_t r, bool wide);
    void fini_frontbuffer();

    FrontBuffer* AcquireFrontBuffer(std::uint8_t binMode);
    void ReleaseFrontBuffer(FrontBuffer* b);
    void ReturnFrontBufferQuiet(FrontBuffer* b);
    void PushReadyFrontBuffer(FrontBuffer* b, bool realTime);
    FrontBuffer* PopReadyFrontBuffer();
    // Puts a buffer back at the head of the ready list (a consumer that cannot take it now).
    void ReturnReadyFrontBuffer(FrontBuffer* b);
    // Moves every ready buffer to the free list; answers how many.
    std::uint32_t FlushReady();
    // In real-time mode: with more than one ready, the oldest goes back to the free list first;
    // then the oldest left is taken.
    FrontBuffer* PopRealTimeReadyFrontBuffer();
    std::uint32_t ReadyCount();

    // A consumer outside the instance's threads (the filter's pull) takes a ready buffer for
    // processing; null also while the pool is closing. ReleaseHeld gives it back.
    FrontBuffer* TakeHeldReady();
    void ReleaseHeld(FrontBuffer* b, bool toFree);
    // Refuses further TakeHeldReady and waits until every held buffer is back.
    void CloseHeld();
    void OpenHeld();

    std::int32_t count;
    os::Event freeEvent{false, true};
    os::Event readyEvent{false, false};

protected:
    const std::int32_t bufSize;
    const bool hasSensorTable;
    const ModelEntryInfo* pModelInfo;

private:
    static void unlink(FrontBuffer*& head, FrontBuffer* b);
    static void pushHead(FrontBuffer*& head, FrontBuffer* b);
    static void pushTail(FrontBuffer*& head, FrontBuffer* b);

    std::mutex poolLock_;
    std::condition_variable heldCond_;
    FrontBuffer* readyList_ = nullptr;
    FrontBuffer* freeList_ = nullptr;
    std::int32_t allocated_ = 0;
    std::int32_t held_ = 0;
    bool heldOpen_ = false;
    std::array<FrontBuffer, kMaxBuffers> desc_{};
};

}  // namespace halvec
