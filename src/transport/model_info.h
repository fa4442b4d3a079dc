#pragma once
// The public part of a model's description and its capability bits, as far as the transport
// tests them. The model table (a layer above the transport) fills these records; the transport
// only reads them through the pointer it is given.

#include <cstddef>
#include <cstdint>

namespace halvec {

// ModelFlags: one bit per capability of a model.
inline constexpr std::uint64_t MF_SENSOR0 = 1ull << 0;
inline constexpr std::uint64_t MF_SENSOR1 = 1ull << 1;
inline constexpr std::uint64_t MF_SENSOR2 = 1ull << 2;
inline constexpr std::uint64_t MF_ROI = 1ull << 3;
inline constexpr std::uint64_t MF_MONO = 1ull << 4;
inline constexpr std::uint64_t MF_SKIP = 1ull << 5;
inline constexpr std::uint64_t MF_USB30 = 1ull << 6;
inline constexpr std::uint64_t MF_TEC_ONOFF = 1ull << 7;
inline constexpr std::uint64_t MF_USB20 = 1ull << 8;
inline constexpr std::uint64_t MF_ST4 = 1ull << 9;
inline constexpr std::uint64_t MF_GETTEMPERATURE = 1ull << 10;
inline constexpr std::uint64_t MF_HIGH_FULLWELL = 1ull << 11;
inline constexpr std::uint64_t MF_RAW10 = 1ull << 12;
inline constexpr std::uint64_t MF_RAW12 = 1ull << 13;
inline constexpr std::uint64_t MF_RAW14 = 1ull << 14;
inline constexpr std::uint64_t MF_RAW16 = 1ull << 15;
inline constexpr std::uint64_t MF_FAN = 1ull << 16;
inline constexpr std::uint64_t MF_TEC = 1ull << 17;
inline constexpr std::uint64_t MF_ISP = 1ull << 18;
inline constexpr std::uint64_t MF_TRIGGER_SOFTWARE = 1ull << 19;
inline constexpr std::uint64_t MF_TRIGGER_EXTERNAL = 1ull << 20;
inline constexpr std::uint64_t MF_TRIGGER_SINGLE = 1ull << 21;
inline constexpr std::uint64_t MF_BLACKLEVEL = 1ull << 22;
inline constexpr std::uint64_t MF_AUTOFOCUS = 1ull << 23;
inline constexpr std::uint64_t MF_NO_CPU_USAGE = 1ull << 24;
inline constexpr std::uint64_t MF_DDR = 1ull << 25;
inline constexpr std::uint64_t MF_CG = 1ull << 26;
inline constexpr std::uint64_t MF_Y411 = 1ull << 27;
inline constexpr std::uint64_t MF_VUYY = 1ull << 28;
inline constexpr std::uint64_t MF_Y444 = 1ull << 29;
inline constexpr std::uint64_t MF_RGB888 = 1ull << 30;
inline constexpr std::uint64_t MF_RAW8 = 1ull << 31;
inline constexpr std::uint64_t MF_FMT9 = 1ull << 32;
inline constexpr std::uint64_t MF_FMT10 = 1ull << 33;
inline constexpr std::uint64_t MF_UYVY = 1ull << 34;
inline constexpr std::uint64_t MF_CG3 = 1ull << 35;
inline constexpr std::uint64_t MF_SENSOR12 = 1ull << 36;
inline constexpr std::uint64_t MF_FOCUSPOS = 1ull << 37;
inline constexpr std::uint64_t MF_PRECISE_FRAMERATE = 1ull << 38;
inline constexpr std::uint64_t MF_HEAT = 1ull << 39;
inline constexpr std::uint64_t MF_LOW_NOISE = 1ull << 40;
inline constexpr std::uint64_t MF_LEVELRANGE = 1ull << 41;
inline constexpr std::uint64_t MF_EVENT = 1ull << 42;
inline constexpr std::uint64_t MF_LIGHTSOURCE = 1ull << 43;
inline constexpr std::uint64_t MF_FILTERWHEEL = 1ull << 44;
inline constexpr std::uint64_t MF_GIGE = 1ull << 45;

inline constexpr unsigned kModelMaxResolutions = 16;

struct ModelResolution {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
static_assert(sizeof(ModelResolution) == 8);

// The public part in the layout clients receive; the model table may place further (private)
// fields after it in a derived record.
struct ModelInfo {
    const char16_t* name = nullptr;
    std::uint64_t flags = 0;
    std::uint32_t maxSpeed = 0;
    std::uint32_t previewCount = 0;
    std::uint32_t stillCount = 0;
    std::uint32_t maxFanSpeed = 0;
    std::uint32_t ioCtrlCount = 0;
    float pixelSizeX = 0;
    float pixelSizeY = 0;
    ModelResolution res[kModelMaxResolutions] = {};
};
static_assert(offsetof(ModelInfo, res) == sizeof(void*) + 36);
static_assert(offsetof(ModelInfo, flags) == sizeof(void*));

}  // namespace halvec
