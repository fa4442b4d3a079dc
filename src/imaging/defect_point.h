#pragma once
// One defect pixel of the camera's defect map, as the controller prepares it per resolution.

#include <cstddef>
#include <cstdint>

namespace halvec {

struct DefectPoint {
    std::int16_t x;         // column
    std::int16_t y;         // row
    std::int16_t interior;  // non-zero: at least two pixels inside every edge of the resolution
};

static_assert(sizeof(DefectPoint) == 6);
static_assert(offsetof(DefectPoint, y) == 2);
static_assert(offsetof(DefectPoint, interior) == 4);

}  // namespace halvec
