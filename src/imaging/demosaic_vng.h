#pragma once
// Threshold-based variable-number-of-gradients demosaic: eight directional gradients over the 5x5
// neighbourhood, the directions under the threshold kept, the missing colours the pixel's own
// sample plus the mean colour differences along the kept directions.

#include "imaging/demosaic_job.h"

namespace halvec {

void DemosaicVngBgr8(const DemosaicJob& job);
void DemosaicVngRgb8(const DemosaicJob& job);
void DemosaicVngBgr16(const DemosaicJob& job);
void DemosaicVngRgb16(const DemosaicJob& job);

// Interior rows [y0, y1) only, in the given form (the border rule is not run).
void vngInteriorRows(const DemosaicJob& job, bool wide, bool redIn2, int y0, int y1, KernelForm form);

}  // namespace halvec
