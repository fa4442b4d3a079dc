#include "sim/stream_pacer.h"

#include <algorithm>
#include <cstring>

namespace halvec::sim {

namespace {

constexpr std::size_t kPoolExtra = 3;  // frame buffers beyond the frame memory

}  // namespace

StreamPacer::StreamPacer(const BoardProfile& profile, const SimClock& clock, std::shared_ptr<BulkEndpoint> bulk)
    : profile_(profile), clock_(clock), bulk_(std::move(bulk))
{
}

void StreamPacer::reschedule(FrameSource& source)
{
    if (!source.streamEnabled()) {
        frameInProgress_ = false;
    } else if (!frameInProgress_) {
        latched_ = source.latch();
        frameDueUs_ = clock_.nowUs() + latched_.exposureUs + latched_.readoutUs;
        frameInProgress_ = true;
    }
}

std::vector<StreamPacer::PendingFrame> StreamPacer::collectDue(FrameSource& source, std::uint64_t now)
{
    std::vector<PendingFrame> frames;
    while (frameInProgress_ && frameDueUs_ <= now) {
        const bool continuous = !source.countFrame();
        if (!source.silent()) {
            PendingFrame f;
            f.settings = latched_;
            f.sequence = sequence_++;
            f.timeUs = frameDueUs_;
            f.generation = generation_;
            f.faults = source.takeFrameFaults();
            frames.push_back(std::move(f));
        }
        if (!source.streamEnabled()) {
            frameInProgress_ = false;
            break;
        }
        latched_ = source.latch();
        const std::uint64_t period = std::max<std::uint64_t>(1, std::max(latched_.exposureUs, latched_.readoutUs));
        frameDueUs_ += period;
        // A host far behind: frames the frame memory would have overwritten are never made.
        const std::uint64_t keep = profile_.frameMemoryFrames + 1;
        if (continuous && frameDueUs_ + keep * period < now) {
            const std::uint64_t skip = (now - frameDueUs_) / period - keep;
            sequence_ += static_cast<std::uint32_t>(skip);
            frameDueUs_ += skip * period;
        }
    }
    // Frames beyond what the frame memory keeps would only be overwritten.
    const std::size_t keep = profile_.frameMemoryFrames + 1;
    if (frames.size() > keep)
        frames.erase(frames.begin(), frames.end() - keep);
    return frames;
}

std::shared_ptr<std::vector<std::uint8_t>> StreamPacer::frameBuffer(std::size_t bytes)
{
    std::unique_ptr<std::vector<std::uint8_t>> buffer;
    {
        std::lock_guard<std::mutex> guard(pool_->lock);
        if (!pool_->free.empty()) {
            buffer = std::move(pool_->free.back());
            pool_->free.pop_back();
        }
    }
    if (!buffer)
        buffer = std::make_unique<std::vector<std::uint8_t>>();
    buffer->resize(bytes);
    const std::size_t keep = profile_.frameMemoryFrames + kPoolExtra;
    return std::shared_ptr<std::vector<std::uint8_t>>(buffer.release(),
                                                      [pool = pool_, keep](std::vector<std::uint8_t>* released) {
                                                          std::unique_ptr<std::vector<std::uint8_t>> owned(released);
                                                          std::lock_guard<std::mutex> guard(pool->lock);
                                                          if (pool->free.size() < keep)
                                                              pool->free.push_back(std::move(owned));
                                                      });
}

StreamPacer::WireFrame StreamPacer::render(const PendingFrame& f)
{
    const TrailerForm& tr = profile_.trailer;
    const std::uint32_t nominal = f.settings.pixelBytes + tr.length;
    std::uint32_t length = nominal;
    bool dropZlp = false, extraZlp = false;
    for (const FrameFault& fault : f.faults) {
        switch (fault.kind) {
        case FrameFaultKind::Short:
            length -= std::min(length, fault.bytes);
            break;
        case FrameFaultKind::Oversize:
            length += fault.bytes;
            break;
        case FrameFaultKind::DropZlp:
            dropZlp = true;
            break;
        case FrameFaultKind::ExtraZlp:
            extraZlp = true;
            break;
        }
    }
    auto buffer = frameBuffer(std::max(length, nominal));
    std::uint8_t* out = buffer->data();
    const SceneSettings& s = f.settings.scene;
    const std::size_t sceneBytes = SceneRenderer::frameBytes(s);
    if (sceneBytes == f.settings.pixelBytes) {
        renderer_.render(s, f.sequence, out);
    } else {
        // Frame-memory framing that disagrees with the window: the device sends what its
        // geometry says, the picture cut or padded with zeros.
        std::vector<std::uint8_t> picture(sceneBytes);
        renderer_.render(s, f.sequence, picture.data());
        std::memset(out, 0, f.settings.pixelBytes);
        std::memcpy(out, picture.data(), std::min<std::size_t>(sceneBytes, f.settings.pixelBytes));
    }
    std::memset(out + f.settings.pixelBytes, 0, buffer->size() - f.settings.pixelBytes);
    if (tr.length) {
        if (tr.sequenceFromEnd >= 4 && tr.sequenceFromEnd <= nominal) {
            std::uint8_t* p = out + nominal - tr.sequenceFromEnd;
            for (int i = 0; i < 4; ++i)
                p[i] = static_cast<std::uint8_t>(f.sequence >> (8 * i));
        }
        if (tr.timestampFromEnd >= tr.timestampBytes && tr.timestampFromEnd <= nominal) {
            const auto ticks = static_cast<std::uint64_t>(double(f.timeUs) * tr.ticksPerMicrosecond);
            std::uint8_t* p = out + nominal - tr.timestampFromEnd;
            for (std::uint32_t i = 0; i < tr.timestampBytes; ++i)
                p[i] = static_cast<std::uint8_t>(ticks >> (8 * i));
        }
    }
    const bool packetMultiple = length % profile_.maxPacketSize() == 0;
    return WireFrame{std::move(buffer), length, !(dropZlp && packetMultiple), extraZlp};
}

void StreamPacer::send(const PendingFrame& frame, const WireFrame& wire)
{
    if (frame.generation != generation_)
        return;  // flushed while it was being made
    ++framesSent_;
    bulk_->pushTransfer(wire.buffer, wire.length, wire.terminated);
    if (wire.extraZlp)
        bulk_->pushZeroLengthPacket();
}

void StreamPacer::flush()
{
    ++generation_;
    bulk_->flush();
    frameInProgress_ = false;
}

void StreamPacer::abandonFrame()
{
    ++generation_;
    frameInProgress_ = false;
}

}  // namespace halvec::sim
