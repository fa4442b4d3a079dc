#pragma once
// Adaptive homogeneity-directed demosaic: the frame interpolated along rows and along columns, both
// converted to YCbCr, each pixel taken from the direction whose neighbourhood is more homogeneous,
// then a median pass on colour differences, in place in raster order (a pixel sees its left and
// upper neighbours already cleaned).

#include "imaging/demosaic_job.h"

namespace halvec {

// job.ahd holds the working buffers (a temporary set is used when it is null).
void DemosaicAhdBgr8(const DemosaicJob& job);
void DemosaicAhdRgb8(const DemosaicJob& job);
void DemosaicAhdBgr16(const DemosaicJob& job);
void DemosaicAhdRgb16(const DemosaicJob& job);

// Y, Cb, Cr of one pixel at the given maximum sample value, as the homogeneity test sees it.
void RgbToYCbCr(int r, int g, int b, int maxv, int ycc[3]);

}  // namespace halvec
