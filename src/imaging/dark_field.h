#pragma once
// Dark-field correction: a capture averages raw frames taken with the lens covered into a dark
// frame, searches it for hot pixels, and the correction subtracts it from every later frame.

#include <cstdint>

#include "os/hresult.h"
#include "pipeline/pipeline.h"

namespace halvec {

// Starts a capture (the controller's DfcOnce): one frame when no count was set, zeroed sums.
HRESULT DfcCaptureStart(PipelineHead* pl);

// One capture step on a raw frame of w x h samples (colour or mono); averages, searches hot
// pixels and sets the dark frame valid on the last frame, then raises the dark-field state
// callback. A frame of another geometry than the capture's earlier frames restarts the capture.
void CaptureDfc8(Pipeline8& pl, const std::uint8_t* frame, std::int32_t w, std::int32_t h);
void CaptureDfc16(Pipeline16& pl, const std::uint16_t* frame, std::int32_t w, std::int32_t h);
// The same on an RGB-input frame (OutChannels bytes per pixel, rows padded to 4 bytes).
void CaptureDfcBmp(Pipeline8& pl, const std::uint8_t* frame, std::int32_t w, std::int32_t h);

// Hot pixels of the w x h dark frame just averaged, appended to the pipeline's list (a list found
// in frames of another geometry is replaced).
void FindHotPixels8(Pipeline8& pl, std::int32_t w, std::int32_t h);
void FindHotPixels16(Pipeline16& pl, std::int32_t w, std::int32_t h);
// The RGB-input sums averaged into the three dark planes over the frames taken.
void AverageDfcBmp(Pipeline8& pl, std::int32_t w, std::int32_t h);

// Saturating subtraction of the dark frame in place; useSimd is the pipeline's UseSimd.
void SubtractDark8(std::int32_t w, std::int32_t h, std::uint8_t* frame, const std::uint8_t* dark, bool useSimd);
void SubtractDark16(std::int32_t w, std::int32_t h, std::uint16_t* frame, const std::uint16_t* dark, bool useSimd);
// The same on an RGB-input frame with the three dark planes.
void SubtractDarkBmp(const Pipeline8& pl, std::uint8_t* frame, std::int32_t w, std::int32_t h);

}  // namespace halvec
