#pragma once
// The entry of the V4 boards' bulk register request (0x22): six little-endian bytes on the wire.

#include <cstdint>

namespace halvec {

struct HwBulkTriple {
    std::uint16_t target = 0;  // what the triple does (kTripleController, a sensor port, a pause)
    std::uint16_t address = 0;
    std::uint16_t value = 0;
};
static_assert(sizeof(HwBulkTriple) == 6);

// Writes a controller register as a single register write would.
inline constexpr std::uint16_t kTripleController = 0x02BA;
// {kTriplePause, kTriplePause, n}: the camera pauses n milliseconds inside the request.
inline constexpr std::uint16_t kTriplePause = 0xFFFF;
// The most triples one request carries (750 bytes).
inline constexpr std::uint32_t kMaxTriplesPerRequest = 125;

}  // namespace halvec
