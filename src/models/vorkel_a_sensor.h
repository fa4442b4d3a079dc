#pragma once
// The arithmetic of the 6224 x 4168 sensor shared by the four VorkelA models: modes, line times,
// exposure, gain, conversion gain, black level and the readout-window rules. The two board
// generations differ only in where these values go (c_vorkel_a.h).

#include <cstdint>

#include "transport/icam.h"

namespace halvec {

class VorkelASensor {
public:
    static constexpr std::uint32_t kModeCount = 3;
    struct ModeSize {
        std::uint32_t width, height;
    };
    static constexpr ModeSize kModes[kModeCount] = {{6224, 4168}, {3104, 2084}, {2064, 1386}};

    // The sensor clock: line times count 1/72 us.
    static constexpr std::uint32_t kClockPerUs = 72;
    static constexpr std::uint32_t kInitialLineTime = 1200;
    // Window alignment and minimum size.
    static constexpr std::int32_t kColumnStep = 16;
    static constexpr std::int32_t kRowStep = 4;
    static constexpr std::int32_t kMinWidth = 96;
    static constexpr std::int32_t kMinHeight = 32;

    static ModeSize modeSize(std::uint32_t mode) { return kModes[mode < kModeCount ? mode : 0]; }

    // Line time (1/72 us) of a speed level; levels above 2 run as 2.
    static std::uint32_t lineTime(std::uint16_t level, std::uint32_t mode, bool wide, bool lowNoise, bool usb3);

    // Shutter value S, frame length F and long count T of an exposure.
    struct Exposure {
        std::uint32_t shutter;
        std::uint32_t frameLength;
        std::uint64_t longCount;  // written as 48-bit two's complement
    };
    static Exposure exposure(std::uint32_t microseconds, std::uint32_t lineTime, std::uint32_t winHeight,
                             std::uint32_t mode, bool lowNoise);
    // The seven values of the exposure write: shutter low and high, frame length high and low,
    // long count bits 32-47, 16-31, 0-15.
    static void exposureValues(const Exposure& e, std::uint16_t out[7]);

    // Gain code K of a gain in percent (100..10000); percent 0 has none.
    static std::int32_t gainCode(std::uint16_t percent);
    // Register 0x2F (conversion gain bit and the high-gain mark) and 0x4F (gain step).
    static std::uint8_t register2F(std::int32_t code, bool cg);
    static std::uint8_t register4F(std::int32_t code);
    // Sensor-port values (register << 8 | data) of the gain write: 0x30-0x33, 0x2F, 0x4F.
    static void gainValues(std::int32_t code, bool cg, std::uint16_t out[6]);
    // Sensor-port values of the black-level write: 0x42-0x45.
    static void blackLevelValues(std::uint16_t level, bool wide, std::uint16_t out[4]);

    // The window the camera reads out for a rectangle of the mode (all zero = the full mode):
    // aligned to 16 columns and 4 rows, at least 96 x 32, and never past the mode's edge.
    static CamRect adjustRoi(const CamRect& in, std::uint32_t mode);

    // Row value R and column value X of a window origin; mode word of the controller.
    static std::uint16_t rowValue(std::uint32_t mode, std::uint32_t y0);
    static std::uint16_t columnValue(std::uint32_t mode, std::uint32_t x0);
    static std::uint16_t modeWord(std::uint32_t mode, bool lowNoise);

    // Sensor-port pair: page p register r reached through controller address 0x1000 + p.
    static constexpr std::uint16_t port(std::uint8_t page) { return static_cast<std::uint16_t>(0x1000 + page); }
    static constexpr std::uint16_t portValue(std::uint8_t reg, std::uint8_t data)
    {
        return static_cast<std::uint16_t>(reg << 8 | data);
    }
};

}  // namespace halvec
