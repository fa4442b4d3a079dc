#pragma once
// The sensor tables of the DranixEC first board: 16-bit sensor registers written through the
// sensor request, a pair at kRegPause a pause in milliseconds.

#include <cstdint>
#include <span>

#include "transport/ven_req_header.h"

namespace halvec {

class DranixECTables {
public:
    // The sensor's set-up before the common initialisation, per resolution (0 or 1; else empty).
    static std::span<const RegPair> pre(std::uint32_t resolution);
    static std::span<const RegPair> sensorInit();
    // The readout mode of resolution 0 or 1 (else empty).
    static std::span<const RegPair> mode(std::uint32_t resolution);
};

}  // namespace halvec
