#pragma once
// What a network camera reports about itself: filled by the network-camera manager, read-only for
// the transport.

#include <cstdint>
#include <string>
#include <vector>

namespace halvec {

// One resolution of the camera, largest first in GDevInfo::modes.
struct GMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t unused[3] = {};
    std::uint32_t lineTime8 = 0;     // line time at full bandwidth, one-byte samples
    std::uint32_t lineTimeWide = 0;  // two-byte samples
    std::uint32_t frameLines = 0;    // 0: window height + extraLines
};

// One feature the camera has; its id is the command id that drives it.
struct GFeature {
    std::uint32_t id = 0;
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    std::uint32_t def = 0;
};

// Where one per-frame value lies in the frame trailer: offset bytes before the end of the frame.
struct GTrailerItem {
    std::uint16_t kind = 0;
    std::int16_t offset = 0;
};

struct GDevInfo {
    std::uint8_t revision = 0;
    std::string serial;
    std::string name;
    std::string productionDate;
    std::string fwVersion;
    std::string hwVersion;
    std::string fpgaVersion;
    std::string ip;
    std::uint16_t port = 0;
    std::uint8_t mac[6] = {};
    std::uint64_t caps = 0;     // ModelFlags bit layout
    std::uint32_t capBits = 0;  // bit 1 gamma fixed, 2 ISP black balance, 3 cap73, 4 cap63, 5 I/O types 47-54
    std::uint8_t sequencer = 0;
    std::uint8_t bayerOrder = 0;
    std::uint8_t hdrOffset = 0;  // 1: the stream header starts 2 bytes into the datagram
    std::uint16_t factoryWB[3] = {};
    double factoryMatrix[9] = {};
    std::vector<std::uint32_t> flashPageSizes;
    std::uint32_t flashSize = 0;
    std::uint32_t eepromSize = 0;
    std::uint16_t roiAlign[4] = {};  // left, top, right, bottom; up to 2 means none
    std::uint16_t roiMin[2] = {};    // width, height; up to 2 means none
    std::uint32_t extraLines = 0;
    std::uint32_t clock = 0;
    std::uint32_t maxFrameLines = 0;
    std::int32_t triggerTiming[3] = {};
    std::uint32_t trailerLen = 0;
    std::vector<GTrailerItem> trailerItems;
    std::vector<GMode> modes;
    std::vector<GFeature> features;

    const GFeature* feature(std::uint32_t id) const
    {
        for (const GFeature& f : features) {
            if (f.id == id) {
                return &f;
            }
        }
        return nullptr;
    }
};

}  // namespace halvec
