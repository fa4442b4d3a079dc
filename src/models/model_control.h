#pragma once
// What a model driver reads of its pipeline controller: the resolution and format in force, the
// sensor-side settings, the exposure and gain, and the speed re-application after a window
// change. The controller that owns the pipeline implements it; the plain values below serve
// while there is none (and in tests of the drivers on their own).

#include <atomic>
#include <cstdint>

namespace halvec {

class ICam;

class ModelControl {
public:
    virtual ~ModelControl() = default;

    // Wide readout: the model has a wide raw format and the current pixel format is one of them.
    virtual bool usesPipeline16() const { return wide.load(); }
    virtual bool lowNoise() const { return lowNoiseOn.load(); }
    // Conversion-gain level 0, 1 or 2.
    virtual std::uint8_t conversionGain() const { return cg.load(); }
    virtual bool highFullwell() const { return highFullwellOn.load(); }
    virtual std::uint16_t speedLevel() const { return speed.load(); }
    // The exposure time (us) and gain (percent) in force.
    virtual std::uint32_t expoTime() const { return expoUs.load(); }
    virtual std::uint16_t expoGain() const { return gainPercent.load(); }
    // The current resolution's largest exposure time, in microseconds.
    virtual std::uint32_t expoMax() const { return expoMaxUs.load(); }
    // Re-applies the speed level and, after it, the exposure for the new line time.
    virtual void reapplySpeed(ICam& cam);
    // Send the gain or the exposure in force again (after a change that alters their meaning).
    virtual void resendGain(ICam& cam);
    virtual void resendExposure(ICam& cam);
    // The stored black level (on the scale of the model's deepest raw format) and whether the
    // controller applies it.
    virtual std::uint16_t storedBlackLevel() const { return blackLevelStored.load(); }
    virtual bool blackLevelEnabled() const { return blackLevelApplied.load(); }
    virtual std::uint16_t fanLevel() const { return fanLevelValue.load(); }

    std::atomic<bool> wide{false};
    std::atomic<bool> lowNoiseOn{false};
    std::atomic<std::uint8_t> cg{0};
    std::atomic<bool> highFullwellOn{false};
    std::atomic<std::uint16_t> speed{0};
    std::atomic<std::uint32_t> expoUs{10000};
    std::atomic<std::uint16_t> gainPercent{100};
    std::atomic<std::uint32_t> expoMaxUs{3600000000u};
    std::atomic<std::uint16_t> blackLevelStored{0};
    std::atomic<bool> blackLevelApplied{false};
    std::atomic<std::uint16_t> fanLevelValue{1};
};

}  // namespace halvec
