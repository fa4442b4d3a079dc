#pragma once
// Edge-directed demosaic: green along the flattest of four directions at red and blue sites, then
// red and blue following the local green (proportional where green is monotonic, mean plus
// curvature elsewhere), the opposite chroma along the flatter diagonal.

#include "imaging/demosaic_job.h"

namespace halvec {

void DemosaicDirectionalBgr8(const DemosaicJob& job);
void DemosaicDirectionalRgb8(const DemosaicJob& job);
void DemosaicDirectionalBgr16(const DemosaicJob& job);
void DemosaicDirectionalRgb16(const DemosaicJob& job);

}  // namespace halvec
