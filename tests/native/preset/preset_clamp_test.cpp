/*
 * Feeds preset records with values in and out of range to ClampPresetRecord and checks what the
 * fields become under given model limits. Many fields are set and read by byte offset through
 * setField and field, so the tests pin the record layout as well. The limits come from
 * PresetLimits: capability flags, fan and heater maxima, supported formats. Some fields move to
 * the nearest bound, others fall back to a default, and some depend on a second field, such as the
 * fan on the cooler.
 */
#include "preset/preset_clamp.h"

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "pgt_fixture.h"
#include "transport/model_info.h"

namespace halvec {
namespace {

// Record fields by their offset in the 480-byte record.
std::int64_t field(const PresetRecord& r, std::size_t offset, std::size_t length, bool isSigned)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(&r) + offset;
    // Copying a one- or two-byte field into a zeroed word gives its value on a little-endian
    // machine, at any alignment. `length` must not exceed 4, and only four-byte fields are read as
    // signed.
    std::uint32_t v = 0;
    std::memcpy(&v, p, length);
    if (isSigned && length == 4)
        return static_cast<std::int32_t>(v);
    return v;
}
// Stores the low `length` bytes of `value`, so a negative number is passed as its unsigned bit
// pattern.
void setField(PresetRecord& r, std::size_t offset, std::size_t length, std::uint32_t value)
{
    std::memcpy(reinterpret_cast<std::uint8_t*>(&r) + offset, &value, length);
}

// `offset` counts from the start of the whole record, name included, and not from settings, which
// begins at byte 256.
struct Field {
    const char* name;
    std::size_t offset, length;
    bool isSigned;
};
constexpr Field kAeTarget{"ae target", 257, 1, false};
constexpr Field kHue{"hue", 268, 4, true};
constexpr Field kSaturation{"saturation", 272, 4, true};
constexpr Field kBrightness{"brightness", 276, 4, true};
constexpr Field kContrast{"contrast", 280, 4, true};
constexpr Field kGamma{"gamma", 284, 4, true};
constexpr Field kTemp{"temperature", 296, 4, true};
constexpr Field kTint{"tint", 300, 4, true};
constexpr Field kHz{"light frequency in the block", 368, 1, false};
constexpr Field kAePolicy{"ae policy", 400, 1, false};
constexpr Field kAeThreshold{"ae threshold", 408, 4, true};
constexpr Field kFan{"fan", 419, 1, false};
constexpr Field kBinning{"binning", 421, 1, false};
constexpr Field kBlackLevel{"black level", 422, 2, false};
constexpr Field kTecTarget{"tec target", 424, 4, true};
constexpr Field kAeMaxTime{"ae max time", 436, 4, false};
constexpr Field kAeMaxGain{"ae max gain", 440, 4, false};
constexpr Field kBandwidth{"bandwidth", 448, 1, false};
constexpr Field kDenoise{"denoise", 449, 1, false};
constexpr Field kHeater{"heater", 450, 1, false};
constexpr Field kStrength{"sharpening strength", 452, 2, false};
constexpr Field kRadius{"sharpening radius", 454, 1, false};
constexpr Field kLevelMode{"level-range mode", 456, 1, false};

PresetLimits colorModel()
{
    PresetLimits l;
    l.modelFlags = MF_BLACKLEVEL | MF_RAW12 | MF_RAW14 | MF_HEAT | MF_LEVELRANGE | MF_FAN | MF_TEC;
    l.tempTint = true;
    l.fanMax = 3;
    l.heatMax = 10;
    // One bit for each pixel format: 0, 2 and 7 are allowed.
    l.supportedFormats = (1u << 0) | (1u << 2) | (1u << 7);
    return l;
}

TEST(PresetClamp, EachFieldBelowInsideAndAbove)
{
    const PresetLimits model = colorModel();
    // `in` is the stored bit pattern, `out` the value read back. Not every field goes to its
    // nearest bound: AE policy 4 becomes 1, a threshold outside 2 to 15 becomes 5, a bandwidth of
    // 0 becomes 100, and a maximum time or gain of 0 becomes 350000 or 500. In binning, bit 0x80
    // is kept and the rest is held to 1 to 8, so 0x8F gives 0x88 and 0x80 gives 0x81.
    struct Case {
        Field f;
        std::uint32_t in;
        std::int64_t out;
    } cases[] = {
        {kAeTarget, 15, 16},
        {kAeTarget, 120, 120},
        {kAeTarget, 221, 220},
        {kHue, std::uint32_t(-181), -180},
        {kHue, std::uint32_t(-180), -180},
        {kHue, 181, 180},
        {kSaturation, std::uint32_t(-1), 0},
        {kSaturation, 256, 255},
        {kBrightness, std::uint32_t(-65), -64},
        {kBrightness, 65, 64},
        {kContrast, std::uint32_t(-101), -100},
        {kContrast, 101, 100},
        {kGamma, 19, 20},
        {kGamma, 100, 100},
        {kGamma, 181, 180},
        {kTemp, 1999, 2000},
        {kTemp, 6503, 6503},
        {kTemp, 15001, 15000},
        {kTint, 199, 200},
        {kTint, 2501, 2500},
        {kHz, 2, 2},
        {kHz, 3, 2},
        {kAePolicy, 3, 3},
        {kAePolicy, 4, 1},
        {kAeThreshold, 1, 5},
        {kAeThreshold, 2, 2},
        {kAeThreshold, 15, 15},
        {kAeThreshold, 16, 5},
        {kFan, 3, 3},
        {kFan, 4, 3},
        {kTecTarget, std::uint32_t(-301), -300},
        {kTecTarget, 400, 400},
        {kTecTarget, 401, 400},
        {kAeMaxTime, 0, 350000},
        {kAeMaxTime, 1000, 1000},
        {kAeMaxGain, 0, 500},
        {kAeMaxGain, 300, 300},
        // 12-bit raw is the first raw depth of the model: 31 x 16.
        {kBlackLevel, 496, 496},
        {kBlackLevel, 497, 496},
        {kBinning, 0, 1},
        {kBinning, 2, 2},
        {kBinning, 9, 8},
        {kBinning, 0x80, 0x81},
        {kBinning, 0x83, 0x83},
        {kBinning, 0x8F, 0x88},
        {kBandwidth, 0, 100},
        {kBandwidth, 50, 50},
        {kBandwidth, 101, 100},
        {kDenoise, 100, 100},
        {kDenoise, 101, 100},
        {kStrength, 500, 500},
        {kStrength, 501, 500},
        {kRadius, 0, 1},
        {kRadius, 10, 10},
        {kRadius, 11, 10},
        {kHeater, 10, 10},
        {kHeater, 11, 10},
        {kLevelMode, 2, 2},
        {kLevelMode, 3, 2},
    };
    for (const Case& c : cases) {
        // The other fields are zero, which is out of range for some of them too. The clamp changes
        // those as well, so only the field of the case is compared.
        PresetRecord r = test::namedRecord(u"p");
        setField(r, c.f.offset, c.f.length, c.in);
        ClampPresetRecord(r, model);
        EXPECT_EQ(field(r, c.f.offset, c.f.length, c.f.isSigned), c.out) << c.f.name << " from " << c.in;
    }
}

TEST(PresetClamp, ModelCapabilities)
{
    PresetLimits plain;  // no capabilities, no formats
    plain.tempTint = false;
    PresetRecord r = test::namedRecord(u"p");
    // Taken as a temperature, this word would be 8388736 and be cut to 15000. With tempTint off,
    // the words at 296 and 300 must pass unchanged.
    setField(r, kTemp.offset, 4, 0x00800080);  // RGB gains red 128, green 128
    setField(r, kTint.offset, 4, 128);
    setField(r, kBlackLevel.offset, 2, 20);
    setField(r, kHeater.offset, 1, 5);
    setField(r, kLevelMode.offset, 1, 1);
    ClampPresetRecord(r, plain);
    // RGB-gain words are not temperatures.
    EXPECT_EQ(field(r, kTemp.offset, 4, false), 0x00800080);
    EXPECT_EQ(field(r, kTint.offset, 4, false), 128);
    // Without its capability flag a stored level is set to 0, not merely limited.
    EXPECT_EQ(r.blackLevel, 0);
    EXPECT_EQ(r.heaterLevel, 0);
    EXPECT_EQ(r.levelRangeMode, 0);

    // The limit is 31 at 8 bits and doubles with each further bit of the lowest raw depth among
    // the flags: 10 bits give 31 * 4 = 124, 14 bits 31 * 64 = 1984, 16 bits 31 * 256 = 7936. Where
    // 10 and 16 are both present, 10 decides.
    struct Cap {
        std::uint64_t flags;
        std::uint16_t max;
    } caps[] = {{MF_BLACKLEVEL, 31},
                {MF_BLACKLEVEL | MF_RAW10 | MF_RAW16, 124},
                {MF_BLACKLEVEL | MF_RAW14, 1984},
                {MF_BLACKLEVEL | MF_RAW16, 7936}};
    for (const Cap& c : caps) {
        PresetLimits l;
        l.modelFlags = c.flags;
        // Set anew for each case, because the clamp of the case before has lowered it.
        setField(r, kBlackLevel.offset, 2, 0xFFFF);
        ClampPresetRecord(r, l);
        EXPECT_EQ(r.blackLevel, c.max) << std::hex << c.flags;
    }
}

TEST(PresetClamp, CoolerNeverRunsWithoutFan)
{
    const PresetLimits model = colorModel();
    PresetRecord r = test::namedRecord(u"p");
    r.tecOn = 1;
    r.fanSpeed = 0;
    ClampPresetRecord(r, model);
    // With the cooler on and the fan off, the fan gets the model's highest speed, fanMax = 3. A
    // speed of 1 already counts as running and is kept below.
    EXPECT_EQ(r.fanSpeed, 3);
    r.fanSpeed = 1;
    ClampPresetRecord(r, model);
    EXPECT_EQ(r.fanSpeed, 1);
}

TEST(PresetClamp, PixelFormatFallsBackToTheLowestSupported)
{
    PresetLimits l = colorModel();
    // Bit 0 is left out, so format 0 is unsupported here and the fallback to the lowest set bit
    // gives 2.
    l.supportedFormats = (1u << 2) | (1u << 7);
    struct Case {
        std::uint8_t in, out;
    } cases[] = {{7, 7}, {2, 2}, {0, 2}, {12, 2}, {15, 2}};
    for (const Case& c : cases) {
        PresetRecord r = test::namedRecord(u"p");
        // The pixel format shares the flag word with other switches. Replacing it may touch only
        // the bits under kPixelFormatMask, so a switch outside the mask is set here and must
        // survive.
        r.setFlagWord(0x00001000);  // defect correction on
        r.setPixelFormat(c.in);
        ClampPresetRecord(r, l);
        EXPECT_EQ(r.pixelFormat(), c.out) << int(c.in);
        EXPECT_EQ(r.flagWord() & ~PresetRecord::kPixelFormatMask, 0x00001000u);
    }
}

TEST(PresetClamp, LevelRangeWithoutWidthPassesTheFullRange)
{
    PresetRecord r = test::namedRecord(u"p");
    // Each channel is decided by itself: 10 to 240 has width and stays, 50 to 50 has none and 200
    // to 100 is reversed, so both open to 0 to 255. The last channel already spans the full range.
    const std::uint8_t low[4] = {10, 50, 200, 0};
    const std::uint8_t high[4] = {240, 50, 100, 255};
    std::memcpy(r.settings + 304 - 256, low, 4);
    std::memcpy(r.settings + 308 - 256, high, 4);
    ClampPresetRecord(r, colorModel());
    const std::uint8_t wantLow[4] = {10, 0, 0, 0};
    const std::uint8_t wantHigh[4] = {240, 255, 255, 255};
    EXPECT_EQ(std::memcmp(r.settings + 304 - 256, wantLow, 4), 0);
    EXPECT_EQ(std::memcmp(r.settings + 308 - 256, wantHigh, 4), 0);
}

}  // namespace
}  // namespace halvec
