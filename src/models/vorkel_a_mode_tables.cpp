#include "models/vorkel_a_mode_tables.h"

namespace halvec {
namespace {

using SensorWrite = VorkelAModeTables::SensorWrite;
using Table = VorkelAModeTables::Table;

// The entries whose values the tables' differences are made of.
enum Named : std::size_t {
    kSelect = 0,   // page 0 0x01
    kClamp,        // page 0 0x02: 0x80 wide, 0x54 8-bit
    kNoiseFilter,  // page 2 0xD3: 0x01 with low noise
    kColumnAmp,    // page 6 0x77: 0x33 wide with low noise
    kAdc0,
    kAdc1,
    kAdc2,
    kAdc3,
    kAdc4,
    kAdc5,  // page 0x0A 0x2F, 0x30, 0x31, 0x32, 0x36, 0x37
    kNamedCount
};
constexpr std::uint8_t kAdcRegs[6] = {0x2F, 0x30, 0x31, 0x32, 0x36, 0x37};
constexpr std::uint8_t kAdcWide[6] = {0x8F, 0x01, 0x8F, 0x01, 0x8F, 0x01};
constexpr std::uint8_t kAdcWideLowNoise[6] = {0x95, 0x00, 0x95, 0x00, 0x95, 0x00};
constexpr std::uint8_t kAdc8Bit[6] = {0x7F, 0x02, 0x7F, 0x02, 0x7F, 0x02};

// The walked entries: register 0x60 + 2 x (k / 8) of page kPages[k % 8].
constexpr std::uint8_t kWalkFirstReg = 0x60;
// Of the walked entries, those with an even k below this differ between wide and 8-bit
// (40 of them; with the clamp, the column amplifier and the six ADC entries 48 in all).
constexpr std::size_t kWideWalkLimit = 80;
constexpr std::uint8_t kWideXor = 0x5A;

std::uint8_t walkedValue(std::uint8_t page, std::uint8_t reg, std::uint32_t mode)
{
    return static_cast<std::uint8_t>(page * 29 + reg * 7 + mode * 53);
}

Table build(std::uint32_t mode, bool wide, bool lowNoise)
{
    Table t{};
    const bool full = mode == 0;
    t[kSelect] = {0x00, 0x01, static_cast<std::uint8_t>(mode == 1 ? 0x05 : mode == 2 ? 0x07 : lowNoise ? 0x01 : 0x00)};
    t[kClamp] = {0x00, 0x02, static_cast<std::uint8_t>(wide ? 0x80 : 0x54)};
    t[kNoiseFilter] = {0x02, 0xD3, static_cast<std::uint8_t>(full && lowNoise ? 0x01 : 0x00)};
    t[kColumnAmp] = {0x06, 0x77, static_cast<std::uint8_t>(!wide ? 0x11 : lowNoise && full ? 0x33 : 0x22)};
    for (std::size_t i = 0; i < 6; ++i) {
        const std::uint8_t v = !wide ? kAdc8Bit[i] : (lowNoise && full) ? kAdcWideLowNoise[i] : kAdcWide[i];
        t[kAdc0 + i] = {0x0A, kAdcRegs[i], v};
    }
    for (std::size_t k = 0; k < VorkelAModeTables::kSensorEntries - kNamedCount; ++k) {
        const std::uint8_t page = VorkelAModeTables::kPages[k % 8];
        const auto reg = static_cast<std::uint8_t>(kWalkFirstReg + 2 * (k / 8));
        std::uint8_t v = walkedValue(page, reg, mode);
        if (wide && k % 2 == 0 && k < kWideWalkLimit)
            v ^= kWideXor;
        t[kNamedCount + k] = {page, reg, v};
    }
    return t;
}

struct AllTables {
    Table full[2][2];  // [wide][lowNoise]
    Table mode1, mode2;
    AllTables()
    {
        for (int w = 0; w < 2; ++w)
            for (int n = 0; n < 2; ++n)
                full[w][n] = build(0, w != 0, n != 0);
        // The binned modes have one table each; their clamp and ADC entries follow 8-bit readout.
        mode1 = build(1, false, false);
        mode2 = build(2, false, false);
    }
};

const AllTables& tables()
{
    static const AllTables t;
    return t;
}

}  // namespace

const Table& VorkelAModeTables::fullResolution(bool wide, bool lowNoise)
{
    return tables().full[wide ? 1 : 0][lowNoise ? 1 : 0];
}

const Table& VorkelAModeTables::binned(std::uint32_t mode) { return mode == 2 ? tables().mode2 : tables().mode1; }

const Table& VorkelAModeTables::forMode(std::uint32_t mode, bool wide, bool lowNoise)
{
    return mode == 0 ? fullResolution(wide, lowNoise) : binned(mode);
}

std::uint32_t VorkelAModeTables::asRegPairs(std::uint32_t mode, bool wide, bool lowNoise, RegPair* out)
{
    std::uint32_t n = 0;
    if (mode == 2)
        out[n++] = RegPair{0x2000, 2};
    for (const SensorWrite& w : forMode(mode, wide, lowNoise))
        out[n++] = RegPair{static_cast<std::uint16_t>(0x1000 + w.page),
                           static_cast<std::uint16_t>(w.reg << 8 | w.value)};
    return n;
}

}  // namespace halvec
