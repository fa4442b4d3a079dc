#pragma once
// Bringing a preset record into a model's ranges before it is applied. Records come from files
// and stores written by other models, modes and versions, so every field a stage or the camera
// relies on is checked here. The pipeline controller fills the limits from its model.

#include <cstdint>

#include "preset/preset_record.h"

namespace halvec {

struct PresetLimits {
    std::uint64_t modelFlags = 0;        // MF_ capability bits
    bool tempTint = true;                // temperature/tint white balance (else RGB gains)
    std::uint16_t fanMax = 0;            // the model's maximum fan speed
    std::uint16_t heatMax = 0;           // the model's heater maximum
    std::uint16_t supportedFormats = 0;  // bit n set: pixel format n is offered
};

// The black level's scale against the 8-bit one: by the first raw depth the model offers (10,
// 12, 14 or 16 bits give 4, 16, 64 or 256), 1 without a deeper raw output.
std::uint32_t PresetBlackLevelScale(std::uint64_t flags);

// Clamps the record in place, field by field in a fixed order (the fan speed is capped before
// a cooler without fan gets the maximum fan speed).
void ClampPresetRecord(PresetRecord& record, const PresetLimits& limits);

}  // namespace halvec
