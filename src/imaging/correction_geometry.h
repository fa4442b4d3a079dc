#pragma once
// The frame geometry each piece of a pipeline's correction data belongs to: the running flat-
// and dark-field captures (sums are indexed by the capture's own width) and the hot-pixel list.
// Kept beside the pipeline, keyed by its address; an entry is read only while the data it
// describes exists (a capture with frames taken, a non-empty list), so an entry left by a
// deleted pipeline is never mistaken for a new one's.

#include <cstdint>

namespace halvec {

struct PipelineHead;

struct FrameSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const FrameSize&) const = default;
};

class CorrectionGeometry {
public:
    enum Item { FfcCapture, DfcCapture, HotPixels, kItems };

    static FrameSize get(const PipelineHead* pl, Item item);
    static void set(const PipelineHead* pl, Item item, FrameSize size);
    // Drops every entry of a pipeline (for its owner to call when the pipeline is deleted).
    static void forget(const PipelineHead* pl);
};

}  // namespace halvec
