#pragma once
// The border rule every own demosaic method applies first: the two outermost rows and columns get
// their own channel from the raw sample and each other channel from the mean of the in-image
// neighbours of that channel.

#include <cstdint>

#include "imaging/demosaic_job.h"

namespace halvec {

// Border pixels of image rows [y0, y1); the whole frame with the defaults.
void DemosaicBorder8(const DemosaicJob& job, int y0 = 0, int y1 = -1);
void DemosaicBorder16(const DemosaicJob& job, int y0 = 0, int y1 = -1);

// The same for samples of T.
template <typename T>
void demosaicBorder(const DemosaicJob& job, int y0 = 0, int y1 = -1)
{
    if constexpr (sizeof(T) == 1)
        DemosaicBorder8(job, y0, y1);
    else
        DemosaicBorder16(job, y0, y1);
}

// The border rule's values of pixels [x0, x1) of image row y (any pixel, border or not) into three
// channel planes: planes[c][x] receives channel c of pixel x.
void demosaicBorderInto(const DemosaicJob& job, int y, int x0, int x1, std::uint8_t* const planes[3]);
void demosaicBorderInto(const DemosaicJob& job, int y, int x0, int x1, std::uint16_t* const planes[3]);

}  // namespace halvec
