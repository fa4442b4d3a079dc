#pragma once
// The register tables of the 5440 x 3648 sensor of the VorkelD models and of the Dranix boards
// that carry it: sensor writes go to the paged port (0x1000 + page, register << 8 | value), a
// pair at address kRegPause is a pause of its value in milliseconds. The V4 board takes the same
// writes as controller triples; its own trigger lists are given as triples.

#include <cstdint>
#include <span>

#include "models/hw_bulk_triple.h"
#include "transport/ven_req_header.h"

namespace halvec {

class VorkelDTables {
public:
    // The sensor's start: a 100 ms power pause, the reset, 10 ms, then the sensor writes.
    static std::span<const RegPair> init();
    // The sensor writes of init() without its power-up part.
    static std::span<const RegPair> sensorInit();
    static std::span<const RegPair> startTail();
    // The binned and cropped modes 1-3 (empty for any other index).
    static std::span<const RegPair> mode(std::uint32_t resolution);

    // First board's trigger lists.
    static std::span<const RegPair> trigStop();
    static std::span<const RegPair> trigToggle();
    static std::span<const RegPair> longOn1();
    static std::span<const RegPair> longOn2();
    static std::span<const RegPair> longOff();

    // V4 board's trigger lists.
    static std::span<const HwBulkTriple> v4TrigStop();
    static std::span<const HwBulkTriple> v4TrigRun();
    static std::span<const RegPair> v4Toggle();
    static std::span<const HwBulkTriple> v4LongOn1();
    static std::span<const HwBulkTriple> v4LongOn2();
    static std::span<const RegPair> v4LongOff();
};

}  // namespace halvec
