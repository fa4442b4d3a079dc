#pragma once
// Auto exposure: brightness of the AE rectangle on an 8-bit scale, and the state machine that
// moves exposure time and gain toward the target, keeping AC-lit exposures flicker-free.

#include <cstdint>

#include "pipeline/pipeline.h"

namespace halvec {

// What auto exposure needs of a grabbed frame.
struct PlAeFrame {
    std::uint32_t expoTime = 0;       // the exposure the frame was taken with
    std::uint16_t gain = 0;           // and its gain
    std::uint32_t cameraBri[2] = {};  // measured by the camera itself (cameras with AePercent)
};

inline constexpr int kAeOverExposed = 230;  // brightness above which a frame counts as saturated

// Brightness 0..255 of a rectangle of a w x h frame (rows counted from the buffer's last row), or
// -1 for an empty rectangle. sums: the camera's red, green, blue sums, or null.
int GetAverageIntensityByte(const PipelineHead* pl, const std::uint8_t* data, std::int32_t w, std::int32_t h, PlRect rc,
                            const std::int64_t* sums);
int GetAverageIntensityUshort(const PipelineHead* pl, const std::uint16_t* data, std::int32_t w, std::int32_t h,
                              PlRect rc, const std::int64_t* sums);
int GetAverageIntensityYuv(const PipelineHead* pl, const std::uint8_t* data, std::int32_t w, std::int32_t h, PlRect rc,
                           const std::int64_t* sums);
int GetAverageIntensityPlanar(const PipelineHead* pl, const std::uint8_t* data, std::int32_t w, std::int32_t h,
                              PlRect rc);

// Rounds an exposure to whole light periods under AC light; a null pipeline keeps the value.
std::uint32_t RoundExpoTime(const PipelineHead* pl, std::uint32_t us);

// One frame's step: 1 stable, -1 one-shot failed, 0 otherwise. Under mtxAe.
int AeUpdate(PipelineHead* pl, int brightness, const PlAeFrame& frame);
// Event code 0, EV_AE_STABLE or EV_AE_ONCE_UNSTABLE for a frame.
std::uint32_t AutoExposure(PipelineHead* pl, const void* data, const PlRect* roi, const PlAeFrame& frame);
// Runs AE on a frame and pushes changed values and events to the owner; answers the event code.
std::uint32_t PL_AutoExposure(PipelineHead* pl, const void* data, const PlRect* roi, const PlAeFrame& frame);

}  // namespace halvec
