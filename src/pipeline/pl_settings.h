#pragma once
// The pipeline's settings block. It is copied whole into and out of preset records and .pgt
// files, so every offset is fixed: little-endian, no padding the compiler chooses.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace halvec {

// Bits of PlSettings::flags.
namespace pl_flags {
inline constexpr std::uint32_t kNegative = 1u << 0;
inline constexpr std::uint32_t kRotate90 = 1u << 3;
inline constexpr std::uint32_t kRotate180 = 1u << 4;
inline constexpr std::uint32_t kRotate270 = 1u << 5;
inline constexpr std::uint32_t kRotateMask = kRotate90 | kRotate180 | kRotate270;
inline constexpr std::uint32_t kCgBit0 = 1u << 6;
inline constexpr std::uint32_t kCgBit1 = 1u << 9;
inline constexpr std::uint32_t kToneCurve = 1u << 7;
inline constexpr std::uint32_t kToneAces = 1u << 8;
inline constexpr std::uint32_t kToneMask = kToneCurve | kToneAces;
inline constexpr std::uint32_t kDefectCorrection = 1u << 12;
inline constexpr std::uint32_t kLowNoise = 1u << 14;
inline constexpr int kUsmShift = 20;
inline constexpr std::uint32_t kUsmMask = 0x1FFu << kUsmShift;  // bits 20-28, strength 0..500
// Only in the copy kept in a preset record: the pixel format.
inline constexpr int kPresetFormatShift = 16;
inline constexpr std::uint32_t kPresetFormatMask = 0xFu << kPresetFormatShift;
// ACES tone mapping and defect correction on.
inline constexpr std::uint32_t kDefault = kToneAces | kDefectCorrection;
}  // namespace pl_flags

// Fractions of the image in units of 1e-7; the default rectangle is the middle fifth.
inline constexpr std::int32_t kFractionScale = 10000000;
inline constexpr std::int32_t kRectDefaultLow = 4000000;
inline constexpr std::int32_t kRectDefaultHigh = 6000000;

struct PlSettings {
    std::uint8_t pipelineMode;        // bit 2: user linear table on raw frames
    std::uint8_t AutoExposureTarget;  // 16..220
    std::uint16_t ExposureAGain;      // percent
    std::int32_t AutoExposureEnable;  // 0 off, 2 one-shot, else continuous
    std::uint32_t ExposureTime;       // microseconds
    std::int32_t Hue;                 // degrees -180..180
    std::int32_t Saturation;          // 128 = unchanged
    std::int32_t Brightness;          // -64..64
    std::int32_t Contrast;            // -100..100
    std::int32_t Gamma;               // hundredths, 20..180
    std::uint8_t MonochromeEnable;
    std::uint8_t AePercent;
    std::uint8_t VideoDemosaic;
    std::uint8_t StillDemosaic;
    std::uint8_t MirrorDirection;  // bit 0 left-right, bit 1 upside down
    std::uint8_t AntiShutterEffect;
    std::uint8_t reserved38[2];
    // Temperature/tint mode: kelvin and tint. RGB-gain mode: the same 8 bytes hold three uint16
    // gains (user value + 128) and a zero word; read them with rgbGain().
    std::int32_t WhiteBalanceTemp;
    std::int32_t WhiteBalanceTint;
    std::uint8_t LevelRangeLow[4];
    std::uint8_t LevelRangeHigh[4];
    std::int32_t AERect[4];  // left, top, right, bottom as fractions
    std::int32_t AWBRect[4];
    std::uint8_t vignetEnable;
    std::uint8_t reserved89[7];
    double vignetAmount;
    double vignetMidPoint;
    std::uint8_t HZ50;  // 0 AC 60 Hz, 1 AC 50 Hz, 2 DC
    std::uint8_t reserved113[3];
    std::uint32_t flags;  // pl_flags
    std::int32_t ABBRect[4];
    std::uint16_t blackOffset[3];  // red, green, blue at the pipeline's depth
    std::uint8_t reserved142[2];
    std::uint8_t AePolicy;  // 0 exposure only, 1 exposure preferred, 2 gain only, 3 gain preferred
    std::uint8_t reserved145[7];
    std::int32_t AeThreshold;  // 2..15
    std::uint8_t reserved156[4];

    // RGB-gain view of the white-balance field (channel 0 red, 1 green, 2 blue).
    std::uint16_t rgbGain(int channel) const
    {
        std::uint16_t v;
        std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(&WhiteBalanceTemp) + 2 * channel, 2);
        return v;
    }
    void setRgbGain(int channel, std::uint16_t v)
    {
        std::memcpy(reinterpret_cast<std::uint8_t*>(&WhiteBalanceTemp) + 2 * channel, &v, 2);
    }
};

static_assert(sizeof(PlSettings) == 160);
static_assert(offsetof(PlSettings, pipelineMode) == 0);
static_assert(offsetof(PlSettings, AutoExposureTarget) == 1);
static_assert(offsetof(PlSettings, ExposureAGain) == 2);
static_assert(offsetof(PlSettings, AutoExposureEnable) == 4);
static_assert(offsetof(PlSettings, ExposureTime) == 8);
static_assert(offsetof(PlSettings, Hue) == 12);
static_assert(offsetof(PlSettings, Saturation) == 16);
static_assert(offsetof(PlSettings, Brightness) == 20);
static_assert(offsetof(PlSettings, Contrast) == 24);
static_assert(offsetof(PlSettings, Gamma) == 28);
static_assert(offsetof(PlSettings, MonochromeEnable) == 32);
static_assert(offsetof(PlSettings, AePercent) == 33);
static_assert(offsetof(PlSettings, VideoDemosaic) == 34);
static_assert(offsetof(PlSettings, StillDemosaic) == 35);
static_assert(offsetof(PlSettings, MirrorDirection) == 36);
static_assert(offsetof(PlSettings, AntiShutterEffect) == 37);
static_assert(offsetof(PlSettings, WhiteBalanceTemp) == 40);
static_assert(offsetof(PlSettings, WhiteBalanceTint) == 44);
static_assert(offsetof(PlSettings, LevelRangeLow) == 48);
static_assert(offsetof(PlSettings, LevelRangeHigh) == 52);
static_assert(offsetof(PlSettings, AERect) == 56);
static_assert(offsetof(PlSettings, AWBRect) == 72);
static_assert(offsetof(PlSettings, vignetEnable) == 88);
static_assert(offsetof(PlSettings, vignetAmount) == 96);
static_assert(offsetof(PlSettings, vignetMidPoint) == 104);
static_assert(offsetof(PlSettings, HZ50) == 112);
static_assert(offsetof(PlSettings, flags) == 116);
static_assert(offsetof(PlSettings, ABBRect) == 120);
static_assert(offsetof(PlSettings, blackOffset) == 136);
static_assert(offsetof(PlSettings, AePolicy) == 144);
static_assert(offsetof(PlSettings, AeThreshold) == 152);

// A preset record embeds the block at this offset.
inline constexpr std::size_t kPresetSettingsOffset = 256;

}  // namespace halvec
