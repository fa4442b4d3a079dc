#pragma once
// A vendor control request as the transport passes it around, and the register-list entry of the
// model drivers' tables.

#include <cstddef>
#include <cstdint>

namespace halvec {

struct VenReqHeader {
    std::uint8_t direction = 0;  // 0 host-to-device (OUT), nonzero device-to-host (IN)
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
};
static_assert(sizeof(VenReqHeader) == 6);
static_assert(offsetof(VenReqHeader, value) == 2 && offsetof(VenReqHeader, index) == 4);

inline constexpr std::uint8_t kVenReqOut = 0;
inline constexpr std::uint8_t kVenReqIn = 1;

// {address, value}; address kRegPause means: sleep value milliseconds instead of writing.
struct RegPair {
    std::uint16_t address = 0;
    std::uint16_t value = 0;
};
static_assert(sizeof(RegPair) == 4);

inline constexpr std::uint16_t kRegPause = 0xFFFF;

}  // namespace halvec
