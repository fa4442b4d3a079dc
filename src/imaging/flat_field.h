#pragma once
// Flat-field correction: a capture adds up raw frames of an evenly lit scene, derives one gain per
// sample (12 fraction bits, 4096 = 1.0) that brings every sample to the mean of its colour, and the
// correction multiplies every later frame by these gains.

#include <cstdint>

#include "os/hresult.h"
#include "pipeline/pipeline.h"

namespace halvec {

inline constexpr std::uint32_t kFfcUnity = 4096;  // gain 1.0
inline constexpr int kFfcFractionBits = 12;

// Largest gain for a sample depth: sample x gain stays inside 32 bits.
inline constexpr std::uint32_t FfcGainBound(int bitdepth) { return 0xFFFFFFFFu >> bitdepth; }

// Whether raw frames of this input format come as RGB (the three-plane forms).
bool IsRgbInputFormat(std::uint8_t pixelFormat);

// Starts a capture (the controller's FfcOnce): one frame when no count was set, zeroed sums.
HRESULT FfcCaptureStart(PipelineHead* pl);

// One capture step on a raw frame of w x h samples (colour or mono by the model); computes the
// gains on the last frame, then raises the flat-field state callback. A frame of another geometry
// than the capture's earlier frames restarts the capture with it.
void CaptureFfc8(Pipeline8& pl, const std::uint8_t* frame, std::int32_t w, std::int32_t h);
void CaptureFfc16(Pipeline16& pl, const std::uint16_t* frame, std::int32_t w, std::int32_t h);
// The same on an RGB-input frame (OutChannels bytes per pixel, rows padded to 4 bytes).
void CaptureFfcBmp(Pipeline8& pl, const std::uint8_t* frame, std::int32_t w, std::int32_t h);

// Gains from the sums of a finished capture (under mtxFfc); no gains when a colour sums to 0.
void CalcFfcGainBayer(PipelineHead& pl, std::int32_t w, std::int32_t h);
void CalcFfcGainMono(PipelineHead& pl, std::int32_t w, std::int32_t h);
void CalcFfcGainBmp(PipelineHead& pl, std::int32_t w, std::int32_t h);

// Correction of a raw frame in place; useSimd is the pipeline's UseSimd.
void ApplyFfc8(std::int32_t w, std::int32_t h, std::uint8_t* frame, int bitdepth, const std::uint32_t* gains,
               bool useSimd);
void ApplyFfc16(std::int32_t w, std::int32_t h, std::uint16_t* frame, int bitdepth, const std::uint32_t* gains,
                bool useSimd);
// Correction of an RGB-input frame with the three gain planes.
void ApplyFfcBmp(const Pipeline8& pl, std::uint8_t* frame, std::int32_t w, std::int32_t h);

}  // namespace halvec
