#pragma once
// The border rule every own demosaic method applies first: the two outermost rows and columns get
// their own channel from the raw sample and each other channel from the mean of the in-image
// neighbours of that channel.

#include "imaging/demosaic_job.h"

namespace halvec {

// Border pixels of image rows [y0, y1); the whole frame with the defaults.
void DemosaicBorder8(const DemosaicJob& job, int y0 = 0, int y1 = -1);
void DemosaicBorder16(const DemosaicJob& job, int y0 = 0, int y1 = -1);

}  // namespace halvec
