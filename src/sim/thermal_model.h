#pragma once
// The sensor's temperature as a first-order approach to a target: ambient, or the cooler's set
// point (no deeper than the cooler's reach below ambient) when it runs, raised by the dew heater.
// Pure: the caller hands time in and says what drives the sensor at each step.

#include <cstdint>
#include <optional>

namespace halvec::sim {

// What drives the sensor from one step to the next.
struct ThermalDrive {
    bool coolerOn = false;
    std::optional<double> setPointC;  // none: the cooler at full power
    std::uint32_t heaterLevel = 0;
};

class ThermalModel {
public:
    static constexpr double kTimeConstantS = 20.0;  // the sensor settles in about a minute
    static constexpr double kMaxDeltaC = 35.0;      // deepest cooling below ambient
    static constexpr double kHeaterRiseC = 0.5;     // per heater level, against dew

    // The sensor starts at ambient, at device time nowUs.
    ThermalModel(double ambientC, std::uint64_t nowUs);

    // Moves the sensor on to nowUs under drive; a time not after the last step changes nothing.
    void advanceTo(std::uint64_t nowUs, const ThermalDrive& drive);
    // A new ambient; an idle sensor (cooler and heater off) takes it at once.
    void setAmbientC(double celsius, bool idle);

    double sensorC() const { return sensorC_; }
    double ambientC() const { return ambientC_; }
    // How far below ambient the sensor sits, as a fraction of the cooler's reach (0 to 1).
    double coolingFraction() const;

private:
    double ambientC_;
    double sensorC_;
    std::uint64_t lastUs_;
};

}  // namespace halvec::sim
