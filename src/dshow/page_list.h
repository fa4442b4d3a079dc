#pragma once
// Which property pages a filter and its pins name: the filter's list follows the camera's
// colour, skip, bit-depth and cooling abilities; a pin names one resolution page.

#include <vector>

#include "dshow_base/dshow_platform.h"

namespace halvec {

struct FilterPageTraits {
    bool color = false;
    bool skip = false;          // get_Skip answers S_OK
    bool highBitDepth = false;  // maximum bit depth above 8
    bool cooling = false;       // fan or cooler present
};

std::vector<CLSID> FilterPages(const FilterPageTraits& traits);

// The resolution page of a pin for the number of preview resolutions; false when the number
// is below 1. Counts without a page of their own get the page of the next smaller count.
bool PinPage(int previewCount, bool hasStill, bool stillPin, CLSID* page);

// Fills a CAUUID with a task-memory copy of the list.
HRESULT FillCauuid(CAUUID* pages, const std::vector<CLSID>& list);

}  // namespace halvec
