#pragma once
// What a simulated network camera is: its identity, sensor, modes, stream geometry, features,
// non-volatile memories and the scene it looks at. The camera answers the command channel and
// streams from this description alone.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/board_profile.h"
#include "sim/scene_renderer.h"

namespace halvec::sim {

struct SimNetMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// One setting the camera has: its command id, range and default.
struct SimNetFeature {
    std::uint32_t id = 0;
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    std::uint32_t def = 0;
};

struct SimNetProfile {
    std::string key = "simnet0";  // the name the camera is known by ("~" + key opens it)
    std::u16string displayName = u"SimNet 1200M";
    std::string serial = "SN0000000001";
    std::string name = "simnet";
    std::string productionDate = "20250101";
    std::string fwVersion = "1.2.3";
    std::string hwVersion = "2.0";
    std::string fpgaVersion = "0.9";
    std::uint8_t revision = 3;
    std::uint8_t mac[6] = {0x02, 0x00, 0x5E, 0x10, 0x20, 0x30};

    BayerLayout bayer = BayerLayout::Mono;
    std::uint32_t sensorBits = 12;
    std::vector<SimNetMode> modes{{640, 480}, {320, 240}};  // largest first, binning 1, 2, ...
    std::uint32_t packetSize = 1400;                        // image bytes per stream datagram
    std::uint32_t hdrSize = 16;                             // stream header bytes
    std::uint32_t trailerLen = 16;                          // u32 frame sequence at -16, u64 timestamp at -12, 4 spare

    std::vector<SimNetFeature> features{
        {11, 100, 10000000, 10000},  // exposure time, microseconds
        {12, 100, 5000, 100},        // gain, percent
        {18, 0, 255, 10},            // black level
        {38, 0, 1, 0},               // test pattern
        {4131, 0, 0, 0},             // temperature read
        {8300, 0, 0, 0},             // auxiliary data
        {8232, 0, 2, 0},             // trigger mode
    };
    double temperatureC = 21.5;

    std::uint32_t eepromSize = 4096;
    std::vector<std::uint32_t> flashPageSizes{4096, 4096};  // bank 0 and bank 1
    std::uint32_t flashSize = 65536;                        // per bank
    std::uint32_t flashEraseMs = 200;                       // a sector erase takes this long before the camera answers

    // The scene: a deterministic rendering seeded per device.
    std::uint64_t seed = 7;
    SceneKind scene = SceneKind::Flat;
    double flatFlux = 2e5;
    bool noise = false;
    std::uint32_t frameIntervalMs = 5;  // between frames while streaming
    std::uint32_t resendFrames = 8;     // frames kept for resend requests
    bool notices = true;                // 'A' after each frame, 'D' when a frame leaves the history
};

}  // namespace halvec::sim
