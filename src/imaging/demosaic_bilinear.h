#pragma once
// Bilinear demosaic: each missing colour from the nearest samples of that colour in the 3x3
// window; a green sample is always averaged with the green diagonally above-left of it.

#include "imaging/demosaic_job.h"

namespace halvec {

// Red in channel 2 (the form for ColorBGR) or channel 0, 8-bit and 16-bit samples.
void DemosaicBilinearBgr8(const DemosaicJob& job);
void DemosaicBilinearRgb8(const DemosaicJob& job);
void DemosaicBilinearBgr16(const DemosaicJob& job);
void DemosaicBilinearRgb16(const DemosaicJob& job);

// Interior rows [y0, y1) only, in the given form (the border rule is not run).
void bilinearInteriorRows(const DemosaicJob& job, bool wide, bool redIn2, int y0, int y1, KernelForm form);

}  // namespace halvec
