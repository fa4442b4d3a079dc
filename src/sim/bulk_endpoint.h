#pragma once
// A bulk IN endpoint as the host sees it: the device queues transfers (frames) that the bus
// carries in packets of the endpoint's maximum size, and every host read completes when its
// buffer is full or a short packet ends a transfer. A transfer whose length is a multiple of the
// packet size ends with a zero-length packet; a read that filled up exactly at such an end
// leaves the zero-length packet to the next read.
//
// Pending host reads are filled in submission order. Abort completes them with 995 and keeps the
// queued data, so a host that aborts mid-frame resumes mid-frame, as on the real bus.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/sim_transfer.h"

namespace halvec::sim {

class BulkEndpoint : public std::enable_shared_from_this<BulkEndpoint> {
public:
    using Buffer = std::shared_ptr<const std::vector<std::uint8_t>>;

    explicit BulkEndpoint(std::uint32_t maxPacket);

    // Device side.
    // Queues one transfer of the first length bytes of data. terminated: ends with a short
    // packet (or a zero-length packet at a packet multiple); false runs on into the next one.
    void pushTransfer(Buffer data, std::uint32_t length, bool terminated = true);
    void pushZeroLengthPacket();
    // Drops everything queued, a transfer partly read included.
    void flush();
    // Frames the device holds for a late host; older unread frames are overwritten beyond it.
    void setFrameCapacity(std::uint32_t frames);
    // While nonzero every read fails with this error (an unplugged device).
    void setFailure(UsbError error);
    // The next count reads end with error (pending ones first).
    void failReads(UsbError error, std::uint32_t count);

    // Host side.
    // 997 (pending) or 0 (already complete); any other answer: no read started.
    UsbError submit(SimTransfer& t, void* buffer, std::uint32_t length);
    void cancel(SimTransfer& t);
    // Completes every pending read with 995.
    void abort();

    std::uint32_t pendingReads() const;
    std::uint32_t queuedTransfers() const;
    std::uint64_t droppedFrames() const;
    std::uint64_t completedReads() const;

private:
    struct Segment {
        Buffer data;
        std::uint32_t length = 0;
        std::uint32_t pos = 0;
        bool terminated = true;
        bool frame = true;
    };

    void deliverLocked();
    void completeLocked(SimTransfer& t, UsbError error);
    void trimLocked();
    void failPendingLocked(UsbError error);

    const std::uint32_t maxPacket_;
    mutable std::mutex lock_;
    std::deque<Segment> queue_;
    std::deque<SimTransfer*> pending_;
    std::uint32_t frameCapacity_ = 2;
    UsbError failure_ = 0;
    UsbError injectedError_ = 0;
    std::uint32_t injectedCount_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t completed_ = 0;
};

}  // namespace halvec::sim
