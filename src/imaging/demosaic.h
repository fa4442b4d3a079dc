#pragma once
// Demosaic dispatch: a user callback, else the method code chooses one of the own methods. The
// imaging kit is not part of this build, so the kit paths behave as if the pipeline's kit flag
// were clear: codes 1 and 3 run the own VNG and AHD, code 4 (and every unknown code) bilinear.

#include <cstdint>

#include "imaging/demosaic_job.h"

namespace halvec {

// Method codes of the settings block.
inline constexpr std::uint8_t kDemosaicBilinear = 0;
inline constexpr std::uint8_t kDemosaicVng = 1;
inline constexpr std::uint8_t kDemosaicDirectional = 2;
inline constexpr std::uint8_t kDemosaicAhd = 3;
inline constexpr std::uint8_t kDemosaicCfaToRgb = 4;

using DemosaicCallback = void (*)(std::uint32_t fourcc, std::int32_t width, std::int32_t height, const void* raw,
                                  void* out, std::uint8_t bitdepth, void* ctx);

// What the pipeline contributes to a demosaic call.
struct DemosaicSetup {
    bool colorBGR = true;
    bool topDown = false;
    std::uint8_t outChannels = 3;
    std::uint8_t bitdepth = 8;  // 8 for Demosaic8, 10..16 for Demosaic16
    bool useSimd = true;        // the pipeline's vector permission
    DemosaicCallback callback = nullptr;
    void* callbackCtx = nullptr;
    StripeRunner* runner = nullptr;  // workers for the stripes; null runs on the caller alone
    AhdWork* ahd = nullptr;          // the pipeline's AHD buffers
    // Takes the rows chunk by chunk where DemosaicTakesBands says so; ignored otherwise.
    DemosaicBands* bands = nullptr;
};

// Whether a call with these values hands its rows to bands (when set): an own row-wise method
// (bilinear, VNG) of three- or four-sample pixels on a frame it writes.
bool DemosaicTakesBands(const DemosaicSetup& setup, std::uint8_t method, std::int32_t width, std::int32_t height);

void Demosaic8(const DemosaicSetup& setup, std::uint8_t order, const std::uint8_t* cfa, std::uint8_t method,
               std::int32_t width, std::int32_t height, const std::uint8_t* raw, std::uint8_t* out);
void Demosaic16(const DemosaicSetup& setup, std::uint8_t order, const std::uint8_t* cfa, std::uint8_t method,
                std::int32_t width, std::int32_t height, const std::uint16_t* raw, std::uint16_t* out);

}  // namespace halvec
