#pragma once
// The simulated HID guide adapter: an ST4 port without a camera, listed beside the cameras under
// its own product id. It answers only its two HID reports (guide: id 3 = 0x82 + direction,
// duration in ms low and high byte; state: id 5, byte 1 non-zero while a pulse runs), as class
// requests on its control endpoint.

#include <cstdint>

#include "sim/board_profile.h"

namespace halvec::sim {

inline constexpr std::uint16_t kGuideAdapterProductId = 0x0A5D;

BoardProfile guideAdapterProfile();

}  // namespace halvec::sim
