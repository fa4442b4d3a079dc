#pragma once
// The creation record of a pipeline, filled by the pipeline controller.

#include <cstdint>

#include "pipeline/pl_callbacks.h"
#include "pipeline/pl_codes.h"
#include "pipeline/pl_settings.h"

namespace halvec {

struct ModelInfo;
class Implcfg;

// The model facts the pipeline reads, taken from the model's ModelInfo by the controller.
struct PlModelFacts {
    std::uint64_t flags = 0;  // ModelFlags
    std::uint16_t gainMin = 100;
    std::uint16_t gainMax = 100;
    std::uint16_t gainDefault = 100;
    std::uint32_t settleFrames = 0;  // frames a new exposure needs before a frame shows it
    std::uint8_t hasCurve = 0;       // the model offers tone mapping
    std::uint8_t defaultLowNoise = 0;
    std::uint8_t defaultCG = 0;

    // Any record with the model table's field names.
    template <typename M>
    static PlModelFacts fromModel(const M& m)
    {
        PlModelFacts f;
        f.flags = m.flags;
        f.gainMin = m.gainMin;
        f.gainMax = m.gainMax;
        f.gainDefault = m.gainDefault;
        f.settleFrames = m.aeInterval;
        f.hasCurve = m.hasCurve;
        f.defaultLowNoise = m.defaultLowNoise;
        f.defaultCG = m.defaultCG;
        return f;
    }
};

// Auto-exposure limits the controller holds; handed to every pipeline it creates so that a
// re-created pipeline keeps them.
struct PlAeLimits {
    std::uint32_t timeMin;
    std::uint32_t timeMax;
    std::uint16_t gainMin;
    std::uint16_t gainMax;
};

struct PlNewParams {
    PlCallbacks callbacks{};
    std::uint8_t pixelFormat = 0;
    std::uint32_t outputFormat = 0;
    std::uint8_t multiThread = 1;
    std::uint8_t TopDown = 1;
    std::uint32_t resIndex = 0;
    std::int32_t finalWidth = 0;
    std::int32_t finalHeight = 0;
    std::int32_t width = 0;  // raw frame size every stage runs at
    std::int32_t height = 0;
    std::uint8_t perResExposure = 0;
    std::uint8_t usb3 = 0;
    std::uint8_t ispHasBB = 0;
    std::uint8_t ispGammaFixed = 0;
    std::uint8_t hasAePercent = 0;
    std::uint8_t hasAntiShutter = 0;
    std::uint8_t bgr = 1;
    std::uint8_t bayerOrder = BAYER_NONE;
    std::int32_t baseGain[3] = {256, 256, 256};
    double colorMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const std::uint32_t* exposureRange = nullptr;  // minimum, maximum, default
    const PlSettings* saved = nullptr;
    const std::uint8_t* formatSupport = nullptr;  // 12 bytes
    const std::uint8_t* linearLut8 = nullptr;
    const std::uint16_t* linearLut16 = nullptr;
    const ModelInfo* model = nullptr;
    Implcfg* cfg = nullptr;
    // Pipeline-side facts of `model`, and the controller's AE limits (null: the model's ranges).
    PlModelFacts modelFacts{};
    const PlAeLimits* aeLimits = nullptr;
};

}  // namespace halvec
