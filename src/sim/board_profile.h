#pragma once
// What distinguishes one camera board from another, as data: identity, register map, ready word,
// frame timing, trailer form and frame-memory framing. The simulated device reads nothing
// board-specific from anywhere else, so adding a board means adding a profile.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace halvec::sim {

class RegisterFile;

inline constexpr std::uint16_t kSimVendorId = 0x35F1;

// Colour filter layout of the sensor's top-left 2x2 cell.
enum class BayerLayout : std::uint8_t { Mono, RGGB, GRBG, GBRG, BGGR };

// One readout mode of the sensor (a binning factor and the frame it produces).
struct SimResolution {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t binning = 1;
    // Pixels per unit of the window-width register in this mode; 0 = RegisterMap::windowWidthUnit.
    std::uint16_t widthUnit = 0;
};

// The bytes that follow the pixel data of every frame. Offsets count back from the end of the
// transfer, as the host reads them.
struct TrailerForm {
    std::uint32_t length = 68;
    std::uint32_t sequenceFromEnd = 20;   // u32; 0 = no sequence number
    std::uint32_t timestampFromEnd = 12;  // 0 = no time stamp
    std::uint32_t timestampBytes = 8;     // 4 or 8, little-endian
    double ticksPerMicrosecond = 180.0;
};

// How the device derives the transfer length of a frame.
enum class FramingRule : std::uint8_t {
    Window,       // width x height of the window registers x bytes per sample
    GeometryRegs  // (high << 16 | low) - geometryOverhead from the frame-memory registers
};

// Register addresses of the board; 0 means "the board has no such register" unless said otherwise.
struct RegisterMap {
    std::uint16_t ready = 0xFFFF;  // read: the ready word once booted
    std::uint16_t mode = 0;        // resolution index written by the host
    std::uint16_t windowLeft = 0;  // in units of windowLeftUnit pixels
    std::uint16_t windowTop = 0;
    std::uint16_t windowWidth = 0;  // in units of windowWidthUnit pixels; 0 register = full mode
    std::uint16_t windowHeight = 0;
    std::uint16_t windowLeftUnit = 1;
    std::uint16_t windowWidthUnit = 1;
    std::uint16_t depth = 0;         // 1 = wide samples (two bytes each)
    std::uint16_t count = 0;         // 0xFFFF continuous, n = n more frames, 0 stop; 0 = none
    std::uint16_t start = 0;         // streams only while nonzero; 0 = no start register
    std::uint16_t exposureHigh = 0;  // exposure in lines, high and low word
    std::uint16_t exposureLow = 0;
    std::uint16_t lineTime = 0;     // line time in board clock units
    std::uint16_t gain = 0;         // analog gain in percent (100 = 1x)
    std::uint16_t blackLevel = 0;   // black level added by the sensor, in output units
    std::uint16_t flushPulse = 0;   // writing 1 drops the partial frame (frame-memory flush)
    std::uint16_t temperature = 0;  // read: sensor temperature in tenths of a degree, i16
    std::uint16_t tecVoltage = 0;   // read: cooler drive value
    std::uint16_t tecOn = 0;        // nonzero switches the cooler on
    std::uint16_t tecTarget = 0;    // i16 tenths of a degree Celsius
    std::uint16_t fan = 0;          // fan level, 0 off
    std::uint16_t heater = 0;       // heater level, 0 off
    std::uint16_t testPattern = 0;  // nonzero replaces the scene by a ramp
    std::uint16_t geometryLow = 0;  // FramingRule::GeometryRegs
    std::uint16_t geometryHigh = 0;
};

// A register whose reads answer a constant (controller and firmware versions and the like).
struct FixedRead {
    std::uint16_t address = 0;
    std::uint16_t value = 0;
};

struct BoardProfile {
    std::string name;
    std::uint16_t productId = 0;
    std::uint16_t revision = 0x0100;  // bcdDevice: below 0x100 the legacy protocol
    bool superSpeed = true;           // USB3 entry: 1024-byte bulk packets, else 512
    BayerLayout bayer = BayerLayout::RGGB;
    std::uint32_t sensorBits = 16;  // significant bits of a wide sample (8..16)
    std::vector<SimResolution> resolutions;
    RegisterMap regs;
    std::uint16_t readyWord = 0x1291;
    std::vector<FixedRead> fixedReads;
    double clockTicksPerMicrosecond = 72.0;  // unit of the line-time register
    std::uint32_t readoutOverheadLines = 0;  // lines read beyond the window's rows per frame
    std::uint32_t defaultLineTime = 1200;    // while the host has not written the register
    std::uint32_t defaultExposureUs = 10000;
    FramingRule framing = FramingRule::Window;
    std::uint32_t geometryOverhead = 4096;
    TrailerForm trailer;
    std::uint32_t frameMemoryFrames = 2;  // frames the device holds for a host that reads late
    std::uint8_t ispVersion = 0;          // request 0x10
    std::string firmwareVersion = "SIM 1.0";
    std::string hardwareVersion = "SIMHW 1";
    std::uint32_t hotPixelCount = 64;  // per device, also listed in its factory defect map
    bool hasDefectMap = true;
    bool bulkPairsAddressSensor = false;  // request 0xDA writes the sensor space, not the controller
    // A new value in the mode register drops the frame memory: frames of the old mode never
    // reach the host after the switch.
    bool modeChangeFlushes = false;
    // A HID guide adapter, not a camera: its control endpoint answers only the adapter's reports.
    bool guideAdapter = false;

    // Board-specific decoding where the plain register fields above do not fit (a sensor that
    // takes its exposure through paged sensor writes, say). Empty = use the fields.
    std::function<std::uint32_t(const RegisterFile&)> exposureUs;
    std::function<std::uint32_t(const RegisterFile&)> gainPercent;
    // A further condition of the stream beyond the start and count registers (a board that
    // streams while its sensor is out of standby, say). Empty = none.
    std::function<bool(const RegisterFile&)> streamGate;
    // What the temperature register reads for a sensor temperature (default: tenths, i16).
    std::function<std::uint16_t(double celsius)> temperatureRegister;

    std::uint32_t maxPacketSize() const { return superSpeed ? 1024u : 512u; }
    // The full sensor: the first resolution is the unbinned readout.
    std::uint32_t sensorWidth() const { return resolutions.empty() ? 0 : resolutions[0].width; }
    std::uint32_t sensorHeight() const { return resolutions.empty() ? 0 : resolutions[0].height; }
    bool mono() const { return bayer == BayerLayout::Mono; }
};

// The profile every test can use: a small colour sensor behind the generic register map.
BoardProfile genericTestProfile(std::uint16_t productId = 0x5100);

// The profiles of the real boards, one per product id (USB3 and USB2 entries alike). Each model
// adds its boards here (builtin_profiles.cpp), so that HALVEC_SIM and tests find them by id.
std::vector<BoardProfile> builtinBoardProfiles();

// Board profiles by product id: those added at run time first, then the built-in ones; a product
// id without a profile of its own gets the generic one.
class BoardProfiles {
public:
    static void add(BoardProfile profile);  // replaces a profile of the same product id
    static BoardProfile find(std::uint16_t productId);
    static bool has(std::uint16_t productId);
};

}  // namespace halvec::sim
