#include "sim/thermal_model.h"

#include <algorithm>
#include <cmath>

namespace halvec::sim {

ThermalModel::ThermalModel(double ambientC, std::uint64_t nowUs)
    : ambientC_(ambientC), sensorC_(ambientC), lastUs_(nowUs)
{
}

void ThermalModel::advanceTo(std::uint64_t nowUs, const ThermalDrive& drive)
{
    if (nowUs <= lastUs_)
        return;
    const double dt = double(nowUs - lastUs_) / 1e6;
    lastUs_ = nowUs;
    double target = ambientC_;
    if (drive.coolerOn) {
        const double deepest = ambientC_ - kMaxDeltaC;
        target = std::max(drive.setPointC.value_or(deepest), deepest);
    }
    target += kHeaterRiseC * drive.heaterLevel;
    sensorC_ += (target - sensorC_) * (1.0 - std::exp(-dt / kTimeConstantS));
}

void ThermalModel::setAmbientC(double celsius, bool idle)
{
    ambientC_ = celsius;
    if (idle)
        sensorC_ = celsius;
}

double ThermalModel::coolingFraction() const { return std::clamp((ambientC_ - sensorC_) / kMaxDeltaC, 0.0, 1.0); }

}  // namespace halvec::sim
