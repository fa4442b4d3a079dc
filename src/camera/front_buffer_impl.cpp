/*
 * Allocates a fixed set of raw-frame buffers and moves their descriptors between a free list and a
 * ready list, both circular and both guarded by poolLock_. A buffer is taken from the free list,
 * filled, queued as ready, popped by a consumer and released; while somebody holds it, it is on
 * neither list. The events are set after the lock is let go, so a woken thread can take the lock
 * at once. init_frontbuffer has to run before a buffer can be acquired, and fini_frontbuffer frees
 * the memory of every descriptor, even of one that is still out.
 */
#include "camera/front_buffer_impl.h"

#include "camera_face/model_table_face.h"
#include "os/aligned_memory.h"
#include "os/tick.h"
#include "runtime/globals.h"
#include "runtime/log.h"

namespace halvec {
namespace {

constexpr std::uint64_t kWideFormatFlags = MF_RAW10 | MF_RAW12 | MF_RAW14 | MF_RAW16 | MF_Y411 | MF_VUYY | MF_FMT10;

}  // namespace

FrontBufferImpl::FrontBufferImpl(std::int32_t size, const ModelEntryInfo* modelInfo)
    : count(static_cast<std::int32_t>(g_frontEnd)),
      bufSize(size),
      hasSensorTable(modelInfo != nullptr && modelInfo->sensorResTable != nullptr),
      pModelInfo(modelInfo)
{
}

// A second fini_frontbuffer does no harm: the first one resets each alloc to null, so nothing is
// freed twice.
FrontBufferImpl::~FrontBufferImpl() { fini_frontbuffer(); }

// Circular doubly linked lists: head->prev is the tail.
void FrontBufferImpl::unlink(FrontBuffer*& head, FrontBuffer* b)
{
    // A buffer that is its own neighbour is the last one in the list.
    if (b->next == b) {
        head = nullptr;
    } else {
        b->prev->next = b->next;
        b->next->prev = b->prev;
        if (head == b) {
            head = b->next;
        }
    }
    b->next = b->prev = nullptr;
}

void FrontBufferImpl::pushTail(FrontBuffer*& head, FrontBuffer* b)
{
    if (head == nullptr) {
        b->next = b->prev = b;
        head = b;
        return;
    }
    FrontBuffer* tail = head->prev;
    b->prev = tail;
    b->next = head;
    tail->next = b;
    head->prev = b;
}

void FrontBufferImpl::pushHead(FrontBuffer*& head, FrontBuffer* b)
{
    // The place before the head is also the place behind the tail, so only the head pointer
    // differs: pushing C onto A, B links the ring A, B, C, and with the head at C it reads C, A,
    // B.
    pushTail(head, b);
    head = b;
}

std::int32_t FrontBufferImpl::init_frontbuffer(std::uint32_t r, bool wide)
{
    std::uint64_t s = static_cast<std::uint32_t>(bufSize);
    if (pModelInfo != nullptr && pModelInfo->previewCount > 0) {
        const std::uint64_t w0 = pModelInfo->res[0].width;
        const std::uint64_t h0 = pModelInfo->res[0].height;
        const std::uint32_t ri = r < pModelInfo->previewCount ? r : 0;
        const std::uint64_t wr = pModelInfo->res[ri].width;
        const std::uint64_t hr = pModelInfo->res[ri].height;
        // The size is worked out anew only if the one given is exactly the two-byte layout of
        // resolution 0. With 1000 x 500 that is 501 * 1000 * 2 + 1024 = 1003024; a 500 x 250
        // resolution then needs 251 * 500 + 512 = 126012 bytes, twice that if wide. Another size
        // is kept as given.
        if ((pModelInfo->flags & kWideFormatFlags) != 0 && s == (h0 + 1) * w0 * 2 + 2 * kTrailerSlack) {
            s = (hr + 1) * wr + kTrailerSlack;
            if (wide) {
                s *= 2;
            }
        } else if (!hasSensorTable && r != 0 && s == (h0 + 1) * w0 + kTrailerSlack) {
            s = (hr + 1) * wr + kTrailerSlack;
        }
    }
    // The camera's level block behind the pixels, for which a narrow frame's spare row and trailer
    // slack leave too little room.
    if (pModelInfo != nullptr && (pModelInfo->flags & MF_LEVELRANGE) != 0) {
        s += kCameraLevelBlockBytes;
    }
    if (logDebugOn()) {
        log_print("%s: frontend = %d, size = %u", "init_frontbuffer", count, static_cast<unsigned>(s));
    }
    std::lock_guard lock(poolLock_);
    readyList_ = freeList_ = nullptr;
    allocated_ = 0;
    const std::int32_t n = count < kMinBuffers                              ? kMinBuffers
                           : count > static_cast<std::int32_t>(kMaxBuffers) ? static_cast<std::int32_t>(kMaxBuffers)
                                                                            : count;
    for (std::int32_t i = 0; i < n; ++i) {
        FrontBuffer& b = desc_[static_cast<std::size_t>(i)];
        b = FrontBuffer{};
        b.alloc = static_cast<std::uint8_t*>(os::alignedAlloc(static_cast<std::size_t>(s)));
        if (b.alloc == nullptr) {
            if (logErrorOn()) {
                log_print("%s: failed to alloc front buffer, %d", "init_frontbuffer", i);
            }
            // The buffers made so far stay usable; the caller learns of the shortfall from the
            // lower answer, 0 if there are none.
            break;
        }
        b.data = b.alloc;
        b.size = static_cast<std::uint32_t>(s);
        ++allocated_;
        pushTail(freeList_, &b);
    }
    // Buffers taken with TakeHeldReady must be back by now: a later ReleaseHeld would bring the
    // count below 0, and CloseHeld waits for exactly 0.
    held_ = 0;
    heldOpen_ = true;
    return allocated_;
}

void FrontBufferImpl::fini_frontbuffer()
{
    std::lock_guard lock(poolLock_);
    if (allocated_ > 0 && logDebugOn()) {
        log_print("%s: frontend = %d", "fini_frontbuffer", count);
    }
    // Walks the descriptors and not the lists, since a buffer in use is on neither list.
    for (auto& b : desc_) {
        if (b.alloc != nullptr) {
            os::alignedFree(b.alloc);
        }
        b = FrontBuffer{};
    }
    readyList_ = freeList_ = nullptr;
    allocated_ = 0;
    heldOpen_ = false;
}

FrontBuffer* FrontBufferImpl::AcquireFrontBuffer(std::uint8_t binModeByte)
{
    FrontBuffer* b = nullptr;
    {
        std::lock_guard lock(poolLock_);
        b = freeList_;
        if (b != nullptr) {
            unlink(freeList_, b);
        }
    }
    if (b != nullptr) {
        // Descriptors are reused without being rebuilt, so the marks of the previous frame are
        // cleared here.
        b->data = b->alloc;
        b->hasRoi = false;
        b->windowed = false;
        b->trailerLen = 0;
        b->trailerSpare = 0;
        // The byte is split by nibble: 0x82 gives binMode 0x80 and binFactor 2.
        b->binMode = binModeByte & 0xF0;
        b->format = kPixelFormatUnknown;
        b->binFactor = binModeByte & 0x0F;
        b->info.flag &= ~FRAMEINFO_FLAG_STILL;
    }
    return b;
}

void FrontBufferImpl::ReleaseFrontBuffer(FrontBuffer* b)
{
    {
        std::lock_guard lock(poolLock_);
        if (count > kFifoBufferCount) {
            pushHead(freeList_, b);
        } else {
            pushTail(freeList_, b);
        }
    }
    freeEvent.set();
}

void FrontBufferImpl::ReturnFrontBufferQuiet(FrontBuffer* b)
{
    // freeEvent is not set, so this return wakes nobody who waits for a free buffer.
    std::lock_guard lock(poolLock_);
    pushHead(freeList_, b);
}

void FrontBufferImpl::PushReadyFrontBuffer(FrontBuffer* b, bool realTime)
{
    const std::uint32_t tick = os::tickCount();
    {
        // rateLock is released before poolLock_ is taken; the two are not nested here.
        std::lock_guard lock(rateLock);
        CountFrameIn(tick);
    }
    {
        std::lock_guard lock(poolLock_);
        if (realTime) {
            while (readyList_ != nullptr) {
                // Oldest first onto the head, so the newest of them ends up reused first.
                FrontBuffer* old = readyList_;
                unlink(readyList_, old);
                pushHead(freeList_, old);
            }
        }
        pushTail(readyList_, b);
    }
    readyEvent.set();
}

FrontBuffer* FrontBufferImpl::PopReadyFrontBuffer()
{
    std::lock_guard lock(poolLock_);
    FrontBuffer* b = readyList_;
    if (b != nullptr) {
        unlink(readyList_, b);
    }
    return b;
}

void FrontBufferImpl::ReturnReadyFrontBuffer(FrontBuffer* b)
{
    std::lock_guard lock(poolLock_);
    pushHead(readyList_, b);
}

FrontBuffer* FrontBufferImpl::PopRealTimeReadyFrontBuffer()
{
    std::lock_guard lock(poolLock_);
    if (readyList_ != nullptr && readyList_->next != readyList_) {
        FrontBuffer* old = readyList_;
        unlink(readyList_, old);
        pushHead(freeList_, old);
    }
    FrontBuffer* b = readyList_;
    if (b != nullptr) {
        unlink(readyList_, b);
    }
    return b;
}

std::uint32_t FrontBufferImpl::FlushReady()
{
    std::uint32_t n = 0;
    // The lock is taken anew for each buffer, so a frame queued during the loop is flushed and
    // counted too.
    for (FrontBuffer* b = PopReadyFrontBuffer(); b != nullptr; b = PopReadyFrontBuffer()) {
        ReleaseFrontBuffer(b);
        ++n;
    }
    return n;
}

std::uint32_t FrontBufferImpl::ReadyCount()
{
    std::lock_guard lock(poolLock_);
    std::uint32_t n = 0;
    if (readyList_ != nullptr) {
        const FrontBuffer* b = readyList_;
        do {
            ++n;
            b = b->next;
        } while (b != readyList_);
    }
    return n;
}

FrontBuffer* FrontBufferImpl::TakeHeldReady()
{
    std::lock_guard lock(poolLock_);
    // The flag is tested under the same lock that raises held_, so CloseHeld either sees this
    // buffer counted or has already turned the caller away.
    if (!heldOpen_ || readyList_ == nullptr) {
        return nullptr;
    }
    FrontBuffer* b = readyList_;
    unlink(readyList_, b);
    ++held_;
    return b;
}

void FrontBufferImpl::ReleaseHeld(FrontBuffer* b, bool toFree)
{
    {
        std::lock_guard lock(poolLock_);
        if (count > kFifoBufferCount) {
            pushHead(freeList_, b);
        } else {
            pushTail(freeList_, b);
        }
        --held_;
        heldCond_.notify_all();
    }
    if (toFree) {
        freeEvent.set();
    }
}

void FrontBufferImpl::CloseHeld()
{
    std::unique_lock lock(poolLock_);
    heldOpen_ = false;
    // The wait gives up poolLock_ while it sleeps, which lets ReleaseHeld in. A thread that still
    // holds such a buffer itself must not call this, as it would wait for its own release.
    heldCond_.wait(lock, [this] { return held_ == 0; });
}

void FrontBufferImpl::OpenHeld()
{
    std::lock_guard lock(poolLock_);
    heldOpen_ = true;
}

}  // namespace halvec
