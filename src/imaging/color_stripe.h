#pragma once
// The colour stages after the demosaic (vignetting, colour adjustment, histogram counting, level
// range, tone mapping) on one stripe of stored rows. The frame thread and the pipeline's workers
// run this one function, so every stripe of a frame is gated by the same rules.

#include <cstdint>

#include "imaging/histogram.h"
#include "pipeline/pipeline.h"

namespace halvec {

// The frame size the workers see: the ROI's width (or the pipeline's), divided by the binning
// factor and made even.
std::int32_t StripeWidth(const PipelineHead* pl);
std::int32_t StripeHeight(const PipelineHead* pl);

// rows stored rows from y0 of the w x h image; base points at row y0. counts: the histogram set to count into,
// or null when no histogram is due. fold: the frame's colour stages folded into one or two
// passes (FoldColourStages), or null to run them one by one.
template <typename S>
struct ColorFold;
template <typename S>
void ColorStripe(PipelineT<S>* pl, S* base, std::int32_t w, std::int32_t h, std::int32_t rows, std::int32_t y0,
                 bool grey, HistoCounts* counts, const ColorFold<S>* fold = nullptr);

// Vignetting of rows stored rows from y0 of the w x h image (base at row y0), where the frame has it.
template <typename S>
void VignetStripe(PipelineT<S>* pl, S* base, std::int32_t w, std::int32_t h, std::int32_t rows, std::int32_t y0);

// Whether the software level range runs on a frame (not the identity, and the camera does not
// apply it itself).
bool SoftLevelRangeDue(const PipelineHead* pl);

// The worker side of a frame (installed as the workers' stripe job).
void ColorStripeJob8(PipelineHead* pl, std::uint32_t worker);
void ColorStripeJob16(PipelineHead* pl, std::uint32_t worker);

// The frame thread's side: while the frame holds the process's helper threads, chunks of rows
// go to all of them with the stages folded; otherwise it hands stripes 0..workerCount-1 of the h
// rows of T to the pipeline's workers and runs the last stripe itself. It waits for every
// participant and publishes the histogram when one is due. Without workers the whole frame runs
// on the calling thread.
template <typename S>
void RunColorStages(PipelineT<S>* pl, S* T, std::int32_t w, std::int32_t h);

}  // namespace halvec
