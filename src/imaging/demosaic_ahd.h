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

// The sums RgbToYCbCr limits to 0..max and truncates, at k = max / 255: for doubles or lanes of
// them, in one order of operations, so that the vector forms round as the rule does.
template <typename D>
inline __attribute__((always_inline)) void YCbCrSums(D r, D g, D b, double k, D (&s)[3])
{
    constexpr double kInv255 = 0.00392156862745098;
    s[0] = r * (65.481 * kInv255) + g * (128.553 * kInv255) + b * (24.966 * kInv255) + 16.0 * k;
    s[1] = r * (-37.797 * kInv255) + g * (-74.203 * kInv255) + b * (112.0 * kInv255) + 128.0 * k;
    s[2] = r * (112.0 * kInv255) + g * (-93.786 * kInv255) + b * (-18.214 * kInv255) + 128.0 * k;
}

}  // namespace halvec
