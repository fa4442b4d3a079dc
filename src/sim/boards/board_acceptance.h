#pragma once
// A board's acceptance rule as data: which requests it takes, which controller registers it
// knows (and the values of those that take only a few), which register reads answer, and where
// its sensor is reached. Checked against a device's request log, so that a driver sending
// anything the board does not know is caught.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/sim_device.h"

namespace halvec::sim {

struct BoardAcceptance {
    std::set<std::uint16_t> writable;  // controller registers
    std::set<std::uint16_t> readable;
    std::map<std::uint16_t, std::set<std::uint16_t>> values;
    // Controller addresses 0x1000 + page of these pages are the paged sensor port.
    std::set<std::uint8_t> portPages;
    bool pairRequests = false;             // 0xDA
    bool pairsAddressSensor = false;       // its pairs name sensor registers
    bool tripleRequests = false;           // 0x22
    std::uint16_t tripleSensorTarget = 0;  // the triple target of the sensor; 0 = none
    std::size_t maxTripleBytes = 750;      // the longest triple request the board takes
    bool sensorRequests = false;           // 0x26
    // The sensor's own 16-bit registers (0x26, sensor pairs and sensor triples).
    std::function<bool(std::uint16_t)> sensorRegister;
    // A check of its own for a sensor write (registers that take only some values).
    std::function<bool(std::uint16_t address, std::uint16_t value)> sensorValueOk;
    // A check of its own for a controller write (a port register that takes only some values).
    std::function<bool(std::uint16_t address, std::uint16_t value)> valueOk;
};

// One register write of a log, decoded from whichever request carried it, in order.
struct BoardWrite {
    std::uint8_t request = 0;  // 0x0B, 0x26, 0xDA or 0x22
    bool sensor = false;       // the sensor's own space (else the controller's)
    std::uint16_t address = 0;
    std::uint16_t value = 0;
    std::size_t requestIndex = 0;
};
std::vector<BoardWrite> decodeBoardWrites(const BoardAcceptance& board, const std::vector<RequestRecord>& log);

// The requests of a log the board does not accept, one line each (empty: all accepted).
std::vector<std::string> boardRejections(const BoardAcceptance& board, const std::vector<RequestRecord>& log);

}  // namespace halvec::sim
