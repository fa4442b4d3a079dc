#pragma once
// One preset: 480 bytes, little-endian, the same in memory, in the configuration store and in
// .pgt files. Bytes 256-415 are the pipeline's 160-byte settings block, carried byte for byte;
// the fields this layer names inside it are given by their offsets in the block.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace halvec {

struct PresetRecord {
    static constexpr std::size_t kNameUnits = 128;
    static constexpr std::size_t kSettingsBytes = 160;
    // Offsets inside the settings block (record offset - 256).
    static constexpr std::size_t kVignetteOnInSettings = 344 - 256;      // u8
    static constexpr std::size_t kVignetteAmountInSettings = 352 - 256;  // double
    static constexpr std::size_t kVignetteMidInSettings = 360 - 256;     // double
    static constexpr std::size_t kFlagWordInSettings = 372 - 256;        // u32, PixelFormat in bits 16-19
    static constexpr unsigned kPixelFormatShift = 16;
    static constexpr std::uint32_t kPixelFormatMask = 0xFu << kPixelFormatShift;

    char16_t name[kNameUnits];              // NUL-terminated; empty = unused slot
    std::uint8_t settings[kSettingsBytes];  // the pipeline's settings block
    std::uint8_t speedLevel;
    std::uint8_t sampling;        // 0 bin, 1 skip
    std::uint8_t lightFrequency;  // 0 60 Hz, 1 50 Hz, 2 DC; the value applied
    std::uint8_t fanSpeed;
    std::uint8_t tecOn;
    std::uint8_t binning;  // factor 1..8 in bits 0-3; bit 7 averaging
    std::uint16_t blackLevel;
    std::int32_t tecTarget;         // tenths of a degree Celsius
    std::uint32_t triggerModeTime;  // us
    std::uint32_t videoModeTime;    // us
    std::uint32_t aeMaxTime;        // us; 0 means 350000
    std::uint32_t aeMaxGain;        // percent; 0 means 500
    std::uint32_t preciseValue;
    std::uint8_t bandwidth;  // 1..100
    std::uint8_t denoise;    // 0..100
    std::uint8_t heaterLevel;
    std::uint8_t globalResetMode;
    std::uint16_t sharpeningStrength;  // 0..500
    std::uint8_t sharpeningRadius;     // 1..10
    std::uint8_t sharpeningThreshold;
    std::uint8_t levelRangeMode;  // 0..2
    std::uint8_t lightSource;
    std::uint8_t highFullwell;
    std::uint8_t reserved[21];  // zero

    std::uint32_t flagWord() const
    {
        std::uint32_t w;
        std::memcpy(&w, settings + kFlagWordInSettings, sizeof w);
        return w;
    }
    void setFlagWord(std::uint32_t w) { std::memcpy(settings + kFlagWordInSettings, &w, sizeof w); }
    std::uint8_t pixelFormat() const
    {
        return static_cast<std::uint8_t>((flagWord() & kPixelFormatMask) >> kPixelFormatShift);
    }
    // Sets bits 16-19 of the flag word; the other bits stay.
    void setPixelFormat(std::uint8_t format)
    {
        setFlagWord((flagWord() & ~kPixelFormatMask) | (std::uint32_t(format & 0xF) << kPixelFormatShift));
    }
    // Records from files and stores carry whatever their writer left in the name; every later
    // use of the name relies on the terminator.
    void terminateName() { name[kNameUnits - 1] = u'\0'; }
    // Vignetting is never restored from a stored list.
    void clearVignetting()
    {
        settings[kVignetteOnInSettings] = 0;
        std::memset(settings + kVignetteAmountInSettings, 0, sizeof(double));
        std::memset(settings + kVignetteMidInSettings, 0, sizeof(double));
    }
};
static_assert(sizeof(PresetRecord) == 480);
static_assert(offsetof(PresetRecord, settings) == 256);
static_assert(offsetof(PresetRecord, speedLevel) == 416);
static_assert(offsetof(PresetRecord, lightFrequency) == 418);
static_assert(offsetof(PresetRecord, binning) == 421);
static_assert(offsetof(PresetRecord, blackLevel) == 422);
static_assert(offsetof(PresetRecord, tecTarget) == 424);
static_assert(offsetof(PresetRecord, triggerModeTime) == 428);
static_assert(offsetof(PresetRecord, videoModeTime) == 432);
static_assert(offsetof(PresetRecord, aeMaxTime) == 436);
static_assert(offsetof(PresetRecord, aeMaxGain) == 440);
static_assert(offsetof(PresetRecord, preciseValue) == 444);
static_assert(offsetof(PresetRecord, bandwidth) == 448);
static_assert(offsetof(PresetRecord, heaterLevel) == 450);
static_assert(offsetof(PresetRecord, sharpeningStrength) == 452);
static_assert(offsetof(PresetRecord, levelRangeMode) == 456);
static_assert(offsetof(PresetRecord, highFullwell) == 458);
static_assert(offsetof(PresetRecord, reserved) == 459);

}  // namespace halvec
