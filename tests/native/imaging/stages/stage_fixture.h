/*
 * Builds small pipelines for the image-stage tests. A StageSetup holds the options, StageRig turns
 * them into PlNewParams together with the objects those parameters point to, and makeStagePipeline
 * creates a pipeline that is released through PL_Delete. Declare the rig before its pipeline so
 * that it is destroyed after it. rowSamples gives the padded row length needed to size and index
 * frames.
 */
#pragma once
// Test pipelines for the image stages, and small helpers for padded images.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "pipeline/pipeline.h"
#include "runtime/implcfg.h"

namespace halvec::test {

struct StageSetup {
    bool mono = false;
    bool wide = false;  // a model with RAW12 (the wide pipeline then runs at 12 bits)
    int wideFormat = PF_RAW12;
    std::uint8_t pixelFormat = PF_RAW8;
    std::uint32_t outputFormat = OF_RGB24;
    std::int32_t width = 16;
    std::int32_t height = 12;
    bool bgr = true;
    std::uint8_t bayer = BAYER_RGGB;
    std::uint8_t hasCurve = 0;
    std::uint64_t extraFlags = 0;
};

// Counts the correction callbacks.
struct StageEvents {
    int ffc = 0;
    int dfc = 0;
};

// params holds raw pointers to formats, events and the configuration owned by cfg, so the rig must
// stay where it was constructed: moving it would leave params pointing into the old object.
struct StageRig {
    std::unique_ptr<Implcfg> cfg = Implcfg::inMemory(u"StageCam");
    std::uint8_t formats[12] = {};
    StageEvents events;
    PlNewParams params;

    explicit StageRig(const StageSetup& s = {})
    {
        formats[PF_RAW8] = 1;
        if (s.wide)
            formats[s.wideFormat] = 1;
        params.pixelFormat = s.pixelFormat;
        params.outputFormat = s.outputFormat;
        params.width = params.finalWidth = s.width;
        params.height = params.finalHeight = s.height;
        params.bgr = s.bgr ? 1 : 0;
        params.bayerOrder = s.mono ? static_cast<std::uint8_t>(BAYER_NONE) : s.bayer;
        params.formatSupport = formats;
        params.cfg = cfg.get();
        params.multiThread = 0;
        params.modelFacts.flags = (s.mono ? pl_model::kMono : 0) | s.extraFlags;
        params.modelFacts.hasCurve = s.hasCurve;
        params.callbacks.onFfcState = [](void* ctx) { ++static_cast<StageEvents*>(ctx)->ffc; };
        params.callbacks.onDfcState = [](void* ctx) { ++static_cast<StageEvents*>(ctx)->dfc; };
        params.callbacks.ctx = &events;
    }
};

template <typename P>
struct PipelineDeleter {
    void operator()(P* p) const { PL_Delete(p); }
};
template <typename P>
using PipelinePtr = std::unique_ptr<P, PipelineDeleter<P>>;

template <typename P>
PipelinePtr<P> makeStagePipeline(const StageRig& rig)
{
    return PipelinePtr<P>(PL_New<P>(rig.params));
}

// Samples in one padded row.
template <typename S>
std::size_t rowSamples(int w, int n)
{
    // Rows are padded to a multiple of four bytes, but the result counts samples: 27 8-bit samples
    // give 28, 5 16-bit samples give 6.
    const std::size_t s = static_cast<std::size_t>(w) * n;
    return sizeof(S) == 1 ? (s + 3) & ~std::size_t{3} : (s + 1) & ~std::size_t{1};
}

}  // namespace halvec::test
