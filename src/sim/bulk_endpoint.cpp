#include "sim/bulk_endpoint.h"

#include <algorithm>
#include <cstring>

#include "os/hresult.h"

namespace halvec::sim {

BulkEndpoint::BulkEndpoint(std::uint32_t maxPacket) : maxPacket_(maxPacket ? maxPacket : 512) {}

void BulkEndpoint::pushTransfer(Buffer data, std::uint32_t length, bool terminated)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (data)
        length = std::min<std::uint32_t>(length, static_cast<std::uint32_t>(data->size()));
    else
        length = 0;
    Segment s;
    s.data = std::move(data);
    s.length = length;
    s.terminated = terminated;
    queue_.push_back(std::move(s));
    trimLocked();
    deliverLocked();
}

void BulkEndpoint::pushZeroLengthPacket()
{
    std::lock_guard<std::mutex> guard(lock_);
    Segment s;
    s.frame = false;
    queue_.push_back(std::move(s));
    deliverLocked();
}

void BulkEndpoint::flush()
{
    std::lock_guard<std::mutex> guard(lock_);
    queue_.clear();
}

void BulkEndpoint::setFrameCapacity(std::uint32_t frames)
{
    std::lock_guard<std::mutex> guard(lock_);
    frameCapacity_ = std::max<std::uint32_t>(1, frames);
    trimLocked();
}

void BulkEndpoint::setFailure(UsbError error)
{
    std::lock_guard<std::mutex> guard(lock_);
    failure_ = error;
    if (error)
        failPendingLocked(error);
}

void BulkEndpoint::failReads(UsbError error, std::uint32_t count)
{
    std::lock_guard<std::mutex> guard(lock_);
    injectedError_ = error;
    injectedCount_ = count;
    while (injectedCount_ && !pending_.empty()) {
        SimTransfer* t = pending_.front();
        pending_.pop_front();
        --injectedCount_;
        completeLocked(*t, injectedError_);
    }
}

UsbError BulkEndpoint::submit(SimTransfer& t, void* buffer, std::uint32_t length)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (t.state() == SimTransfer::State::Pending)
        return ERROR_INVALID_PARAMETER;  // one read per record at a time
    if (failure_)
        return failure_;
    t.event_.reset();
    t.endpoint_ = weak_from_this();
    t.buffer_ = static_cast<std::uint8_t*>(buffer);
    t.length_ = length;
    t.filled_ = 0;
    t.error_ = 0;
    t.state_.store(SimTransfer::State::Pending, std::memory_order_release);
    if (injectedCount_) {
        --injectedCount_;
        completeLocked(t, injectedError_);
        return ERROR_IO_PENDING;
    }
    pending_.push_back(&t);
    deliverLocked();
    return ERROR_IO_PENDING;
}

void BulkEndpoint::cancel(SimTransfer& t)
{
    std::lock_guard<std::mutex> guard(lock_);
    auto it = std::find(pending_.begin(), pending_.end(), &t);
    if (it == pending_.end())
        return;
    pending_.erase(it);
    completeLocked(t, ERROR_OPERATION_ABORTED);
}

void BulkEndpoint::abort()
{
    std::lock_guard<std::mutex> guard(lock_);
    failPendingLocked(ERROR_OPERATION_ABORTED);
}

std::uint32_t BulkEndpoint::pendingReads() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<std::uint32_t>(pending_.size());
}

std::uint32_t BulkEndpoint::queuedTransfers() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<std::uint32_t>(queue_.size());
}

std::uint64_t BulkEndpoint::droppedFrames() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return dropped_;
}

std::uint64_t BulkEndpoint::completedReads() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return completed_;
}

void BulkEndpoint::failPendingLocked(UsbError error)
{
    while (!pending_.empty()) {
        SimTransfer* t = pending_.front();
        pending_.pop_front();
        completeLocked(*t, error);
    }
}

void BulkEndpoint::completeLocked(SimTransfer& t, UsbError error)
{
    t.error_ = error;
    t.state_.store(SimTransfer::State::Done, std::memory_order_release);
    ++completed_;
    t.event_.set();
}

void BulkEndpoint::trimLocked()
{
    // Frame memory holds frameCapacity_ frames the host has not begun to read; the oldest of
    // them is overwritten first.
    auto unread = [&] {
        std::uint32_t n = 0;
        for (const Segment& s : queue_)
            if (s.frame && s.pos == 0)
                ++n;
        return n;
    };
    while (unread() > frameCapacity_) {
        auto it = std::find_if(queue_.begin(), queue_.end(), [](const Segment& s) { return s.frame && s.pos == 0; });
        queue_.erase(it);
        ++dropped_;
    }
}

void BulkEndpoint::deliverLocked()
{
    while (!pending_.empty() && !queue_.empty()) {
        SimTransfer& t = *pending_.front();
        Segment& s = queue_.front();
        const std::uint32_t avail = s.length - s.pos;
        const std::uint32_t room = t.length_ - t.filled_;
        const std::uint32_t n = std::min(avail, room);
        if (n) {
            std::memcpy(t.buffer_ + t.filled_, s.data->data() + s.pos, n);
            t.filled_ += n;
            s.pos += n;
        }
        bool done = false;
        if (s.pos == s.length) {
            if (!s.terminated) {
                queue_.pop_front();  // the next transfer's packets follow in the same read
                done = t.filled_ == t.length_;
            } else if (s.length % maxPacket_ != 0) {
                queue_.pop_front();  // its last packet was short: the read ends with it
                done = true;
            } else if (t.filled_ == t.length_ && n) {
                done = true;  // full at a packet multiple: the zero-length packet stays queued
            } else {
                queue_.pop_front();  // the zero-length packet ends this read
                done = true;
            }
        } else {
            done = t.filled_ == t.length_;
        }
        if (done) {
            pending_.pop_front();
            completeLocked(t, 0);
        }
    }
}

}  // namespace halvec::sim
