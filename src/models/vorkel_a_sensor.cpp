/*
 * Turns exposure time, gain, black level and window position into the numbers the sensor and its
 * controller take; nothing here talks to a camera or keeps state. The line time comes first,
 * because exposure counts in lines of that length. The results of exposure and gainCode are then
 * split into 16-bit words by exposureValues and gainValues, whose element order is the order the
 * caller receives them in.
 */
#include "models/vorkel_a_sensor.h"

#include <algorithm>

#include "models/roi_rule.h"

namespace halvec {
namespace {

// Line times by speed level (rows 0, 1, 2) and readout (columns).
// USB3: mode 0 8-bit, mode 0 wide, mode 0 wide low-noise, mode 1 8-bit, mode 1 wide, mode 2 8-bit, mode 2 wide.
constexpr std::uint32_t kLineUsb3[3][7] = {
    {2400, 5000, 10000, 1812, 4800, 908, 1580},
    {1606, 3346, 6692, 1212, 1606, 608, 1058},
    {1200, 2500, 5000, 906, 1200, 454, 790},
};
// USB2 (low noise changes nothing): mode 0 8-bit, wide, mode 1 8-bit, wide, mode 2 8-bit, wide.
constexpr std::uint32_t kLineUsb2[3][6] = {
    {29500, 59000, 9600, 19200, 6250, 12500},
    {19000, 38000, 6400, 12800, 4150, 8300},
    {14400, 28800, 4712, 9424, 2952, 5904},
};

// The frame time the long count leaves out: 300 ms in sensor clocks.
constexpr std::uint64_t kLongCountOffset = 21600000;
// The shortest frame is the window height plus these lines; only an exposure that does not fit
// makes the frame longer.
constexpr std::uint32_t kFrameLengthExtra = 56;
constexpr std::uint32_t kFrameLengthMax = 0xFFFFFFFD;
// Gain codes where the sensor switches its gain step.
constexpr std::int32_t kCodeStepMid = 2043;
constexpr std::int32_t kCodeStepHigh = 3580;

}  // namespace

std::uint32_t VorkelASensor::lineTime(std::uint16_t level, std::uint32_t mode, bool wide, bool lowNoise, bool usb3)
{
    const unsigned row = std::min<unsigned>(level, 2);
    if (mode >= kModeCount)
        mode = 0;
    // Two columns per mode: mode 1 wide is column 3, which gives 19200 at level 0.
    if (!usb3)
        return kLineUsb2[row][mode * 2 + (wide ? 1 : 0)];
    // Mode 0 has a third column for wide low noise, so modes 1 and 2 start at columns 3 and 5 and
    // the USB2 formula does not fit here.
    static constexpr unsigned kColumnOf[3][2] = {{0, 1}, {3, 4}, {5, 6}};
    unsigned col = kColumnOf[mode][wide ? 1 : 0];
    if (mode == 0 && wide && lowNoise)
        col = 2;
    return kLineUsb3[row][col];
}

// Works out how many lines the light is collected for, then places the shutter line in the frame.
// For 10000 us at line time 1200, height 4168, mode 0 without low noise: 600 lines, frame 4224,
// shutter (4224 - 600) / 2 = 1812.
VorkelASensor::Exposure VorkelASensor::exposure(std::uint32_t microseconds, std::uint32_t lineTime,
                                                std::uint32_t winHeight, std::uint32_t mode, bool lowNoise)
{
    std::uint64_t lines = 0;
    if (lineTime != 0) {
        // Adding half a line time rounds to the nearest line. The product is taken in 64 bits, as
        // an hour at 72 clocks per microsecond exceeds 32.
        lines = (std::uint64_t(lineTime / 2) + std::uint64_t(microseconds) * kClockPerUs) / lineTime;
        if (lines > 0xFFFFFFFFull)
            lines = 0;
    }
    std::uint64_t frame = std::uint64_t(winHeight) + kFrameLengthExtra;
    std::uint64_t shutter = 0;
    // In these modes the shutter counts in steps of two lines, hence the halving below and the
    // minimum of 2 lines instead of 1.
    const bool twoRow = mode == 2 || (mode == 0 && !lowNoise);
    if (twoRow) {
        lines = std::max<std::uint64_t>(lines, 2);
        if (lines < std::uint64_t(winHeight) + 54) {
            shutter = (frame - lines) / 2;
        } else {
            // From here the frame grows with the exposure and the shutter stays at 1. The limit of
            // height + 54 makes the change seamless: at exactly that count, the frame is still
            // height + 56.
            frame = std::min<std::uint64_t>(lines + 2, kFrameLengthMax);
            shutter = 1;
        }
    } else {
        lines = std::max<std::uint64_t>(lines, 1);
        if (lines < std::uint64_t(winHeight) + 55) {
            shutter = frame - lines;
        } else {
            frame = std::min<std::uint64_t>(lines + 1, kFrameLengthMax);
            shutter = 1;
        }
    }
    Exposure e;
    e.shutter = static_cast<std::uint32_t>(shutter);
    e.frameLength = static_cast<std::uint32_t>(frame);
    // Frames shorter than the offset wrap below zero on purpose of the format: exposureValues
    // sends the low 48 bits, which read as two's complement. The example of 4224 lines at 1200
    // gives 5068800 - 21600000 = -16531200.
    e.longCount = std::uint64_t(lineTime) * frame - kLongCountOffset;
    return e;
}

void VorkelASensor::exposureValues(const Exposure& e, std::uint16_t out[7])
{
    out[0] = portValue(0x18, static_cast<std::uint8_t>(e.shutter & 0xFF));
    // Fifteen bits are enough: the shutter stays below height + 56, which is 4224 for the tallest
    // mode.
    out[1] = portValue(0x19, static_cast<std::uint8_t>((e.shutter >> 8) & 0x7F));
    out[2] = static_cast<std::uint16_t>(e.frameLength >> 16);
    out[3] = static_cast<std::uint16_t>(e.frameLength & 0xFFFF);
    out[4] = static_cast<std::uint16_t>(e.longCount >> 32);
    out[5] = static_cast<std::uint16_t>(e.longCount >> 16);
    out[6] = static_cast<std::uint16_t>(e.longCount);
}

// The percent must not be 0, as it is the divisor. 100 gives 0, 200 gives 4095 - 2047 = 2048, and
// 10000 gives 4055.
std::int32_t VorkelASensor::gainCode(std::uint16_t percent)
{
    return 4095 - 409500 / static_cast<std::int32_t>(percent);
}

std::uint8_t VorkelASensor::register2F(std::int32_t code, bool cg)
{
    return static_cast<std::uint8_t>((cg ? 1 : 0) + (code >= kCodeStepHigh ? 0x10 : 0));
}

// Through gainCode's integer division, the middle step begins at 200 percent and the high one at
// 794 percent.
std::uint8_t VorkelASensor::register4F(std::int32_t code)
{
    return code >= kCodeStepHigh ? 0x04 : code >= kCodeStepMid ? 0x02 : 0x00;
}

// The same 12-bit code goes to two register pairs, low byte first. Code 2048 gives 0x3000, 0x3108,
// 0x3200 and 0x3308.
void VorkelASensor::gainValues(std::int32_t code, bool cg, std::uint16_t out[6])
{
    const auto lo = static_cast<std::uint8_t>(code & 0xFF);
    const auto hi = static_cast<std::uint8_t>((code >> 8) & 0x0F);
    out[0] = portValue(0x30, lo);
    out[1] = portValue(0x31, hi);
    out[2] = portValue(0x32, lo);
    out[3] = portValue(0x33, hi);
    out[4] = portValue(0x2F, register2F(code, cg));
    out[5] = portValue(0x4F, register4F(code));
}

void VorkelASensor::blackLevelValues(std::uint16_t level, bool wide, std::uint16_t out[4])
{
    // An 8-bit level is the high byte of the sensor's 16-bit offset, 0x80 below it.
    const auto lo = static_cast<std::uint8_t>(wide ? level & 0xFF : 0x80);
    const auto hi = static_cast<std::uint8_t>(wide ? (level >> 8) & 0xFF : level & 0xFF);
    out[0] = portValue(0x42, lo);
    out[1] = portValue(0x43, hi);
    out[2] = portValue(0x44, lo);
    out[3] = portValue(0x45, hi);
}

// The clip to the mode's edge matters in mode 2: its height of 1386 is no multiple of 4, so a
// bottom of 1386 rounds to 1388 and is cut back.
CamRect VorkelASensor::adjustRoi(const CamRect& in, std::uint32_t mode)
{
    const ModeSize m = modeSize(mode);
    return alignRoi(in, RoiRule{kColumnStep, kRowStep, kMinWidth, kMinHeight, true}, static_cast<std::int32_t>(m.width),
                    static_cast<std::int32_t>(m.height));
}

// The origin is in the mode's own pixels, so the binned modes scale it by 2 or 3 before the
// offset: y0 = 100 gives 225 in mode 1 and 327 in mode 2.
std::uint16_t VorkelASensor::rowValue(std::uint32_t mode, std::uint32_t y0)
{
    switch (mode) {
    case 1:
        return static_cast<std::uint16_t>(2 * y0 + 25);
    case 2:
        return static_cast<std::uint16_t>(3 * y0 + 27);
    default:
        return static_cast<std::uint16_t>(y0 + 25);
    }
}

// The division is exact for origins from adjustRoi, which are multiples of 16: x0 = 16 gives 12 in
// mode 1 and 10 in the others.
std::uint16_t VorkelASensor::columnValue(std::uint32_t mode, std::uint32_t x0)
{
    return static_cast<std::uint16_t>(mode == 1 ? (x0 + 32) / 4 : (x0 + 24) / 4);
}

std::uint16_t VorkelASensor::modeWord(std::uint32_t mode, bool lowNoise)
{
    if (mode != 0)
        return 23;
    return lowNoise ? 43 : 45;
}

}  // namespace halvec
