#pragma once
// Creation records for test pipelines: the shapes of the live models (colour RAW8 + RAW16,
// mono RAW8 + RAW14) and synthetic ones for paths no shipped model takes.

#include <cstdint>
#include <memory>

#include "pipeline/pipeline.h"
#include "runtime/implcfg.h"

namespace halvec::test {

inline constexpr std::uint32_t kExpoRange[3] = {100, 3600000000u, 10000};

struct PlSetup {
    bool mono = false;
    int wideFormat = PF_RAW16;  // the model's one wide format
    std::uint8_t pixelFormat = PF_RAW8;
    std::int32_t width = 64;
    std::int32_t height = 48;
    std::uint16_t gainMax = 5000;
    std::uint32_t settleFrames = 3;
    std::uint8_t hasCurve = 0;
    std::uint64_t extraFlags = 0;
    bool bgr = true;
    std::uint8_t bayer = BAYER_RGGB;
};

// Owns the store and what the record points to.
struct PlRig {
    std::unique_ptr<Implcfg> cfg = Implcfg::inMemory(u"TestCam");
    std::uint8_t formats[12] = {};
    PlNewParams params;

    explicit PlRig(const PlSetup& s = {})
    {
        formats[PF_RAW8] = 1;
        if (s.wideFormat >= 0)
            formats[s.wideFormat] = 1;
        params.pixelFormat = s.pixelFormat;
        params.width = params.finalWidth = s.width;
        params.height = params.finalHeight = s.height;
        params.bgr = s.bgr ? 1 : 0;
        params.bayerOrder = s.mono ? static_cast<std::uint8_t>(BAYER_NONE) : s.bayer;
        params.exposureRange = kExpoRange;
        params.formatSupport = formats;
        params.cfg = cfg.get();
        params.modelFacts.flags = (s.mono ? pl_model::kMono : 0) | s.extraFlags;
        params.modelFacts.gainMin = 100;
        params.modelFacts.gainMax = s.gainMax;
        params.modelFacts.gainDefault = 100;
        params.modelFacts.settleFrames = s.settleFrames;
        params.modelFacts.hasCurve = s.hasCurve;
    }
};

template <typename P>
struct PlDeleter {
    void operator()(P* p) const { PL_Delete(p); }
};
template <typename P>
using PlPtr = std::unique_ptr<P, PlDeleter<P>>;

template <typename P>
PlPtr<P> makePipeline(const PlNewParams& p)
{
    return PlPtr<P>(PL_New<P>(p));
}

}  // namespace halvec::test
