#pragma once
// Unsharp mask: blurs a copy of the delivered frame with a Gaussian of the pipeline's radius and
// adds k/128 of the difference between frame and blur back, where it exceeds the threshold. Runs
// once per frame on the driver's thread, after the colour and tone stages.

#include <cstdint>

#include "pipeline/pipeline.h"

namespace halvec {

// The whole stage on a width x height frame in the pipeline's output layout.
template <typename S>
void UnsharpMask(PipelineT<S>& pl, S* frame, std::int32_t width, std::int32_t height);

// Normalised 1-D Gaussian of K taps (fixed kernels for K = 1, 3, 5, 7).
void GaussianKernel(double* weights, int K);

// Own separable blur of sample 0 (grey) or samples 0-2 (colour) of each pixel, source to
// destination through work (all in the frame layout). Taps outside the image are dropped and the
// rest renormalised. Samples the blur does not treat (a 4th sample, row padding) are copied from
// the source, so that the combine sees no difference there.
template <typename S>
void GaussianBlurGrey(const S* source, S* destination, S* work, int outChannels, std::int32_t width,
                      std::int32_t height, int K);
template <typename S>
void GaussianBlurColor(const S* source, S* destination, S* work, int outChannels, std::int32_t width,
                       std::int32_t height, int K);

}  // namespace halvec
