#pragma once
// Vignetting correction: each pixel's luma (plus a fixed offset) is scaled by a gain that follows
// the cos^4 law of its distance from the image centre, outside a central disc where the gain is 1;
// the colour differences stay. Runs on the demosaiced image of frames without an ROI.

#include <cstddef>
#include <cstdint>

#include "pipeline/pipeline.h"

namespace halvec {

// Entries of the gain table for a W x H image: one per whole distance 0..N, N the rounded
// half-diagonal.
std::size_t VignetGainCount(std::int32_t W, std::int32_t H);

// Fills radius (W x H entries) and gain (VignetGainCount entries) from the pipeline's amount and
// mid point.
void InitVignetTable(const PipelineHead& pl, std::int32_t W, std::int32_t H, std::int32_t* radius, double* gain);

// Allocates the pipeline's tables for width x height when they are missing or sized for another
// image, and builds them.
void InitVignetTables(PipelineHead& pl);

// A radius table with the geometry it was built for, and its gains.
struct VignetTable {
    const std::int32_t* radius = nullptr;
    const double* gain = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The pipeline's own tables (width x height); empty when they are missing or mis-sized.
VignetTable VignetTableOf(const PipelineHead& pl);

// Corrects `rows` rows of a w x h image in place, starting at row firstRow (image points at that
// row). A frame of another size than the table's (software binning) reads the table at the
// matching full-image position. Channel order, samples per pixel and depth come from the pipeline;
// grey (1-sample) images scale the sample itself. Pixels whose gain is 1 keep their values.
void ApplyVignet8(const PipelineHead& pl, std::uint8_t* image, std::int32_t w, std::int32_t h, std::int32_t firstRow,
                  std::int32_t rows, const VignetTable& table);
void ApplyVignet16(const PipelineHead& pl, std::uint16_t* image, std::int32_t w, std::int32_t h, std::int32_t firstRow,
                   std::int32_t rows, const VignetTable& table);

}  // namespace halvec
