#pragma once
// The bookkeeping the flat- and dark-field captures share, over the pipeline's fields of one of
// them: the start, and the frame steps that add frames to the sums up to the capture's count.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "imaging/padded_rows.h"
#include "os/hresult.h"
#include "pipeline/pipeline.h"

namespace halvec {

// Pixels the pipeline's frame buffers hold, and whether a w x h frame fits in them.
std::size_t pipelinePixels(const PipelineHead& pl);
bool fitsPipeline(const PipelineHead& pl, std::int32_t w, std::int32_t h);

class CorrectionCapture {
public:
    static CorrectionCapture flatField(PipelineHead& pl);
    static CorrectionCapture darkField(PipelineHead& pl);

    // Starts a capture: one frame when no count was set, zeroed sums.
    HRESULT start();

    // One capture step on a raw frame of w x h samples, or on an RGB-input frame (n bytes per
    // pixel, rows padded to 4 bytes). Under the capture's lock: adds the frame to the sums and, on
    // the capture's last frame, calls finish() and ends the capture. Then raises the state
    // callback. A frame of another geometry than the capture's earlier frames restarts the
    // capture with it; a frame the buffers cannot hold, or one that comes while no capture runs,
    // is skipped.
    template <typename S, typename Finish>
    void stepRaw(const S* frame, std::int32_t w, std::int32_t h, Finish finish)
    {
        step(
            frame, w, h, 1,
            [&](std::uint32_t* sums) {
                const std::size_t n = static_cast<std::size_t>(w) * h;
                for (std::size_t i = 0; i < n; ++i)
                    sums[i] += frame[i];
            },
            finish);
    }
    template <typename Finish>
    void stepRgb(const std::uint8_t* frame, std::int32_t w, std::int32_t h, int n, Finish finish)
    {
        if (n < 3)
            return;
        step(
            frame, w, h, 3, [&](std::uint32_t* sums) { addRgbToSums(frame, w, h, n, sums); }, finish);
    }

    // Frames the sums hold (at least one): the divisor that keeps every average in range even
    // when the frame count changed during the capture.
    std::uint32_t framesSummed() const { return taken_ > 1 ? taken_ : 1; }

private:
    CorrectionCapture(PipelineHead& pl, std::mutex* mutex, std::uint8_t& capturing, std::uint8_t& frames,
                      std::uint8_t& taken, std::vector<std::uint32_t>& sums, PlFrameSize& size, void (*callback)(void*))
        : pl_(pl),
          mutex_(mutex),
          capturing_(capturing),
          frames_(frames),
          taken_(taken),
          sums_(sums),
          size_(size),
          callback_(callback)
    {
    }

    template <typename Add, typename Finish>
    void step(const void* frame, std::int32_t w, std::int32_t h, std::size_t samplesPerPixel, Add add, Finish finish)
    {
        if (!frame || !mutex_)
            return;
        {
            std::lock_guard<std::mutex> lock(*mutex_);
            if (!capturing_)
                return;
            std::uint32_t* sums = beginStep(w, h, samplesPerPixel);
            if (!sums)
                return;
            add(sums);
            if (endStep()) {
                finish();
                capturing_ = 0;
            }
        }
        if (callback_)
            callback_(pl_.callbacks.ctx);
    }

    // The sums to add the frame to, or null to skip the frame.
    std::uint32_t* beginStep(std::int32_t w, std::int32_t h, std::size_t samplesPerPixel);
    // Counts the frame; answers whether it was the capture's last.
    bool endStep();

    PipelineHead& pl_;
    std::mutex* mutex_;
    std::uint8_t& capturing_;
    std::uint8_t& frames_;
    std::uint8_t& taken_;
    std::vector<std::uint32_t>& sums_;
    PlFrameSize& size_;
    void (*callback_)(void*);
};

}  // namespace halvec
