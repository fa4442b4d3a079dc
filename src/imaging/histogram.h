#pragma once
// Histograms of the processed image (normalised 256-bin histograms for a request, full-depth
// counts for the counts callback, a copy of the camera's own histogram) and the blinking
// auto-exposure rectangle.

#include <cstdint>

#include "pipeline/pipeline.h"

namespace halvec {

// Counts of one thread: [0] luminance, [1] red, [2] green, [3] blue.
using HistoCounts = std::uint32_t[4][256];

// Counts w x rows pixels of an image in the output layout (grey: only counts[0], from the first
// sample of each pixel). With normalise set, also publishes PlHistogram for a frame of w x rows.
template <typename S>
void CountHistogram(PipelineT<S>* pl, bool grey, const S* image, int w, int rows, bool normalise, HistoCounts& counts);
void CountHistogram8(Pipeline8* pl, bool grey, const std::uint8_t* image, int w, int rows, bool normalise,
                     HistoCounts& counts);
void CountHistogram16(Pipeline16* pl, bool grey, const std::uint16_t* image, int w, int rows, bool normalise,
                      HistoCounts& counts);

// Sums the count sets of every thread of a frame and publishes PlHistogram = sum / pixels under
// mtxHisto (grey: all four arrays from the luminance sums).
void PublishHistogram(PipelineHead* pl, bool grey, const HistoCounts* const* sets, int setCount, std::uint64_t pixels);

// Camera histogram block of a frame of w x h samples of sampleBytes bytes: it begins 64 bytes
// after the pixels; 256 little-endian 64-bit counts, then the valid byte at offset 2064. Valid:
// PlHistogram = count / (w x h) in all four arrays, answer true; otherwise nothing changes.
inline constexpr std::size_t kCameraHistoOffset = 64;
inline constexpr std::size_t kCameraHistoValidOffset = 2064;
bool CopyCameraHistogram(PipelineHead* pl, const std::uint8_t* block, int w, int h);

// Counts every pixel of the w x h image at its full value and hands the record to callback.
template <typename S>
void CountsCallback(PipelineT<S>* pl, const S* image, int w, int h, bool grey, PlHistoCountsFn callback, void* ctx);
void CountsCallback8(Pipeline8* pl, const std::uint8_t* image, int w, int h, bool grey, PlHistoCountsFn callback,
                     void* ctx);
void CountsCallback16(Pipeline16* pl, const std::uint16_t* image, int w, int h, bool grey, PlHistoCountsFn callback,
                      void* ctx);

// Inverts the area of aeRectPx (top-down picture coordinates, clipped) on three frames of four.
template <typename S>
void DrawAeRect(PipelineT<S>* pl, S* image, int w, int h);
void DrawAeRect8(Pipeline8* pl, std::uint8_t* image, int w, int h);
void DrawAeRect16(Pipeline16* pl, std::uint16_t* image, int w, int h);

// A histogram is due on this frame: reads the request word and clears its one-shot bit in one
// atomic step, so a request written meanwhile is kept.
bool TakeHistogramRequest(PipelineHead* pl);

}  // namespace halvec
