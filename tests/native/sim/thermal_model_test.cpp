// The sensor's temperature model: T moves toward its target by (target - T)(1 - e^(-dt/20 s)),
// the target being ambient, or the set point when the cooler runs (never deeper than 35 degrees
// below ambient), plus 0.5 degrees a heater level. Expected values are that law solved by hand:
// from T0 after t seconds, T = target + (T0 - target) e^(-t/20).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "sim/thermal_model.h"

namespace halvec::sim {
namespace {

constexpr std::uint64_t kSecondUs = 1000000;
constexpr double kAmbient = 25.0;
const double kE1 = std::exp(-1.0);  // 20 s, one time constant

ThermalDrive cooler(std::optional<double> setPoint, std::uint32_t heater = 0)
{
    return ThermalDrive{true, setPoint, heater};
}

ThermalDrive idle(std::uint32_t heater = 0) { return ThermalDrive{false, std::nullopt, heater}; }

TEST(ThermalModel, OneTimeConstantFromAmbientTowardEachTarget)
{
    struct Case {
        const char* name;
        ThermalDrive drive;
        double target;
    } cases[] = {
        {"set point within reach", cooler(-5.0), -5.0},
        {"set point beyond reach stops 35 below", cooler(-40.0), -10.0},
        {"no set point is full power", cooler(std::nullopt), -10.0},
        {"set point above ambient warms", cooler(30.0), 30.0},
        {"heater alone", idle(4), 27.0},
        {"heater against the cooler", cooler(-5.0, 2), -4.0},
        {"all off stays at ambient", idle(), 25.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThermalModel m(kAmbient, 0);
        m.advanceTo(20 * kSecondUs, c.drive);
        EXPECT_NEAR(m.sensorC(), c.target + (kAmbient - c.target) * kE1, 1e-12);
        m.advanceTo(1000 * kSecondUs, c.drive);  // 50 time constants: settled
        EXPECT_NEAR(m.sensorC(), c.target, 1e-9);
    }
}

TEST(ThermalModel, CooledSensorApproachesFromAboveAndNeverPassesWhatThePowerAllows)
{
    for (const double setPoint : {-5.0, -10.0, -60.0}) {
        SCOPED_TRACE(setPoint);
        const double floor = std::max(setPoint, kAmbient - ThermalModel::kMaxDeltaC);
        ThermalModel m(kAmbient, 0);
        double last = m.sensorC();
        for (std::uint64_t s = 1; s <= 600; ++s) {
            m.advanceTo(s * kSecondUs, cooler(setPoint));
            EXPECT_LT(m.sensorC(), last);
            EXPECT_GE(m.sensorC(), floor);
            last = m.sensorC();
        }
        EXPECT_NEAR(m.sensorC(), floor, 1e-9);
    }
}

TEST(ThermalModel, CoolerAndHeaterOffRelaxToAmbient)
{
    ThermalModel m(kAmbient, 0);
    m.advanceTo(400 * kSecondUs, cooler(0.0));  // 20 time constants: 25 e^-20 above 0
    EXPECT_NEAR(m.sensorC(), 0.0, 1e-6);
    m.advanceTo(420 * kSecondUs, idle());
    EXPECT_NEAR(m.sensorC(), kAmbient - kAmbient * kE1, 1e-6);  // 15.803
    m.advanceTo(1400 * kSecondUs, idle());
    EXPECT_NEAR(m.sensorC(), kAmbient, 1e-9);

    // From above: a heated sensor falls back to ambient once the heater is off.
    ThermalModel warm(kAmbient, 0);
    warm.advanceTo(1000 * kSecondUs, idle(6));
    EXPECT_NEAR(warm.sensorC(), 28.0, 1e-9);
    warm.advanceTo(1020 * kSecondUs, idle());
    EXPECT_NEAR(warm.sensorC(), kAmbient + 3.0 * kE1, 1e-9);
}

TEST(ThermalModel, AmbientChangeMovesAnIdleSensorAtOnceAndADrivenOneByTheLaw)
{
    ThermalModel still(kAmbient, 0);
    still.setAmbientC(10.0, true);
    EXPECT_EQ(still.sensorC(), 10.0);
    EXPECT_EQ(still.ambientC(), 10.0);

    ThermalModel driven(kAmbient, 0);
    driven.setAmbientC(10.0, false);
    EXPECT_EQ(driven.sensorC(), kAmbient);
    // Full power now reaches 35 below the new ambient.
    driven.advanceTo(20 * kSecondUs, cooler(std::nullopt));
    EXPECT_NEAR(driven.sensorC(), -25.0 + 50.0 * kE1, 1e-12);
}

TEST(ThermalModel, StepSizesReachTheSameTemperature)
{
    // 60 s of cooling toward -5 from 25: -5 + 30 e^-3 = -3.506388, however the time is cut (to
    // within 1e-9 degrees: rounding only).
    const double expected = -5.0 + 30.0 * std::exp(-3.0);
    const std::uint64_t stepsUs[] = {60 * kSecondUs, kSecondUs, 10000, 100, 7 * kSecondUs + 1};
    for (const std::uint64_t step : stepsUs) {
        SCOPED_TRACE(step);
        ThermalModel m(kAmbient, 0);
        for (std::uint64_t t = 0; t < 60 * kSecondUs;) {
            t = std::min(t + step, 60 * kSecondUs);
            m.advanceTo(t, cooler(-5.0));
        }
        EXPECT_NEAR(m.sensorC(), expected, 1e-9);
    }
}

TEST(ThermalModel, TimeNotAfterTheLastStepChangesNothing)
{
    ThermalModel m(kAmbient, 5 * kSecondUs);
    m.advanceTo(5 * kSecondUs, cooler(-5.0));
    m.advanceTo(1 * kSecondUs, cooler(-5.0));
    EXPECT_EQ(m.sensorC(), kAmbient);
    m.advanceTo(25 * kSecondUs, cooler(-5.0));  // the 20 s count from the start time
    EXPECT_NEAR(m.sensorC(), -5.0 + 30.0 * kE1, 1e-12);
    const double t = m.sensorC();
    m.advanceTo(10 * kSecondUs, cooler(-40.0));
    EXPECT_EQ(m.sensorC(), t);
}

TEST(ThermalModel, CoolingFractionIsTheDepthBelowAmbientOfTheCoolersReach)
{
    struct Case {
        ThermalDrive drive;
        double fraction;
    } cases[] = {
        {cooler(std::nullopt), 1.0},  // 35 below
        {cooler(7.5), 0.5},           // 17.5 below
        {idle(), 0.0},
        {idle(4), 0.0},  // above ambient clamps to none
    };
    for (const Case& c : cases) {
        ThermalModel m(kAmbient, 0);
        m.advanceTo(1000 * kSecondUs, c.drive);
        EXPECT_NEAR(m.coolingFraction(), c.fraction, 1e-9);
    }
}

}  // namespace
}  // namespace halvec::sim
