/*
 * Forces a preset record into the ranges a model accepts. ClampPresetRecord copies the settings
 * block out, lets clampSettings correct it, writes it back and then corrects the fields that
 * follow the block. Some values move to the nearest limit, others fall back to a default, and
 * features the model lacks are set to 0.
 */
#include "preset/preset_clamp.h"

#include <algorithm>
#include <cstring>

#include "pipeline/pl_settings.h"
#include "transport/model_info.h"

namespace halvec {
namespace {

// The ranges of the settings the record carries.
constexpr int kAeTargetMin = 16, kAeTargetMax = 220;
constexpr int kTempMin = 2000, kTempMax = 15000;
constexpr int kTintMin = 200, kTintMax = 2500;
constexpr int kHueLimit = 180;
constexpr int kSaturationMax = 255;
constexpr int kBrightnessLimit = 64;
constexpr int kContrastLimit = 100;
constexpr int kGammaMin = 20, kGammaMax = 180;
constexpr std::uint8_t kLightFrequencyMax = 2;  // DC
constexpr std::int32_t kTecTargetMin = -300, kTecTargetMax = 400;
constexpr std::uint8_t kAePolicyMax = 3;
constexpr std::uint8_t kAePolicyDefault = 1;  // exposure preferred
constexpr std::int32_t kAeThresholdMin = 2, kAeThresholdMax = 15, kAeThresholdDefault = 5;
// This and the gain below equal the defaults in pgt_converters.cpp; change them together, or
// converted records and records holding 0 will get different maxima.
constexpr std::uint32_t kAeMaxTimeDefault = 350000;
constexpr std::uint32_t kAeMaxGainDefault = 500;
constexpr std::uint8_t kPixelFormatCount = 12;
constexpr std::uint8_t kBinningAverage = 0x80;
constexpr std::uint8_t kBinningFactorMax = 8;
constexpr std::uint8_t kPercentMax = 100;
constexpr std::uint16_t kSharpeningStrengthMax = 500;
constexpr std::uint8_t kSharpeningRadiusMin = 1, kSharpeningRadiusMax = 10;
constexpr std::uint8_t kLevelRangeModeMax = 2;

// The largest black level of a model: 31 on the 8-bit scale, on the scale of its raw output.
std::uint16_t blackLevelMax(std::uint64_t flags)
{
    // A limit of 0 makes ClampPresetRecord clear the stored level. With 12-bit output the limit is
    // 31 * 16 = 496, and the largest, 31 * 256 = 7936, still fits 16 bits.
    if (!(flags & MF_BLACKLEVEL))
        return 0;
    return static_cast<std::uint16_t>(31 * PresetBlackLevelScale(flags));
}

std::uint8_t clampBinning(std::uint8_t value)
{
    // With averaging, the factor is the low four bits and bits 4 to 6 are dropped: 0x8C becomes
    // 0x88 and 0x80 becomes 0x81. Otherwise the whole byte is the factor, so 0 becomes 1 and 20
    // becomes 8.
    if (value & kBinningAverage) {
        const std::uint8_t factor = value & 0x0F;
        return kBinningAverage | std::clamp<std::uint8_t>(factor, 1, kBinningFactorMax);
    }
    return std::clamp<std::uint8_t>(value, 1, kBinningFactorMax);
}

void clampSettings(PlSettings& s, const PresetLimits& limits)
{
    s.AutoExposureTarget = std::clamp<std::uint8_t>(s.AutoExposureTarget, kAeTargetMin, kAeTargetMax);
    // In RGB-gain mode temperature and tint stay as stored.
    if (limits.tempTint) {
        s.WhiteBalanceTemp = std::clamp(s.WhiteBalanceTemp, kTempMin, kTempMax);
        s.WhiteBalanceTint = std::clamp(s.WhiteBalanceTint, kTintMin, kTintMax);
    }
    s.Hue = std::clamp(s.Hue, -kHueLimit, kHueLimit);
    s.Saturation = std::clamp(s.Saturation, 0, kSaturationMax);
    s.Brightness = std::clamp(s.Brightness, -kBrightnessLimit, kBrightnessLimit);
    s.Contrast = std::clamp(s.Contrast, -kContrastLimit, kContrastLimit);
    s.Gamma = std::clamp(s.Gamma, kGammaMin, kGammaMax);
    s.HZ50 = std::min(s.HZ50, kLightFrequencyMax);
    if (s.AePolicy > kAePolicyMax)
        s.AePolicy = kAePolicyDefault;
    // Out of range means the default here, not the nearer limit: 0 and 20 both become 5.
    if (s.AeThreshold < kAeThresholdMin || s.AeThreshold > kAeThresholdMax)
        s.AeThreshold = kAeThresholdDefault;
    // The level stage divides by high - low: a file with low >= high on a channel would divide
    // by zero or a negative number. The level-range setter's rule: such a channel passes 0..255.
    for (int c = 0; c < 4; ++c) {
        if (s.LevelRangeLow[c] >= s.LevelRangeHigh[c]) {
            s.LevelRangeLow[c] = 0;
            s.LevelRangeHigh[c] = 255;
        }
    }
}

// Keeps a format the model offers, else takes the lowest-numbered one offered: with supported =
// 0b0110, format 3 becomes 1. With no bit set the format comes back unchanged.
std::uint8_t clampPixelFormat(std::uint8_t format, std::uint16_t supported)
{
    if (format < kPixelFormatCount && (supported & (1u << format)))
        return format;
    for (std::uint8_t f = 0; f < kPixelFormatCount; ++f)
        if (supported & (1u << f))
            return f;
    return format;
}

}  // namespace

std::uint32_t PresetBlackLevelScale(std::uint64_t flags)
{
    // The tests run from shallow to deep, so a model with both 10-bit and 12-bit output gets 4.
    if (flags & MF_RAW10)
        return 4;
    if (flags & MF_RAW12)
        return 16;
    if (flags & MF_RAW14)
        return 64;
    if (flags & MF_RAW16)
        return 256;
    return 1;
}

void ClampPresetRecord(PresetRecord& r, const PresetLimits& limits)
{
    PlSettings s;
    static_assert(sizeof s == sizeof r.settings);
    std::memcpy(&s, r.settings, sizeof s);
    clampSettings(s, limits);
    std::memcpy(r.settings, &s, sizeof s);

    // Compared in 16 bits because fanMax may exceed 255; the result is never above the stored
    // byte, so the cast loses nothing.
    r.fanSpeed = static_cast<std::uint8_t>(std::min<std::uint16_t>(r.fanSpeed, limits.fanMax));
    r.tecTarget = std::clamp(r.tecTarget, kTecTargetMin, kTecTargetMax);
    if (r.aeMaxTime == 0)
        r.aeMaxTime = kAeMaxTimeDefault;
    if (r.aeMaxGain == 0)
        r.aeMaxGain = kAeMaxGainDefault;
    // A cooler without airflow would overheat its hot side.
    if (r.tecOn && r.fanSpeed == 0)
        r.fanSpeed = static_cast<std::uint8_t>(std::min<std::uint16_t>(limits.fanMax, 0xFF));
    // This edits the flag word inside r.settings, so it must follow the write-back of the block,
    // which would otherwise undo it.
    r.setPixelFormat(clampPixelFormat(r.pixelFormat(), limits.supportedFormats));
    r.blackLevel = std::min(r.blackLevel, blackLevelMax(limits.modelFlags));
    r.binning = clampBinning(r.binning);
    // Records converted from layouts without a bandwidth hold 0 here and get 100.
    if (r.bandwidth == 0 || r.bandwidth > kPercentMax)
        r.bandwidth = kPercentMax;
    r.denoise = std::min(r.denoise, kPercentMax);
    r.sharpeningStrength = std::min(r.sharpeningStrength, kSharpeningStrengthMax);
    // Likewise raises the 0 of a record without sharpening data to 1.
    r.sharpeningRadius = std::clamp(r.sharpeningRadius, kSharpeningRadiusMin, kSharpeningRadiusMax);
    r.heaterLevel = (limits.modelFlags & MF_HEAT)
                        ? static_cast<std::uint8_t>(std::min<std::uint16_t>(r.heaterLevel, limits.heatMax))
                        : 0;
    r.levelRangeMode = (limits.modelFlags & MF_LEVELRANGE) ? std::min(r.levelRangeMode, kLevelRangeModeMax) : 0;
}

}  // namespace halvec
