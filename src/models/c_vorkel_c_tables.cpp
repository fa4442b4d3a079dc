/*
 * Generates the register lists that program the sensor's readout and hands them out as read-only
 * views. The first request for a mode builds six lists in one go and keeps them in a
 * function-local static, so later requests only choose among them and the returned spans stay
 * valid. The setup list is a compile-time constant and needs no building.
 */
#include "models/c_vorkel_c_tables.h"

#include <array>
#include <vector>

namespace halvec {
namespace {

constexpr std::uint16_t kPort = 0x1000;

// Packs a sensor write into a board pair: page 5, register 0x12, value 0xB8 becomes address 0x1005
// with value 0x12B8.
constexpr RegPair sensor(std::uint8_t page, std::uint8_t reg, std::uint8_t value)
{
    return RegPair{static_cast<std::uint16_t>(kPort + page), static_cast<std::uint16_t>(reg << 8 | value)};
}

constexpr RegPair kSetup[] = {
    sensor(0, 0x40, 0x00), sensor(0, 0x41, 0x00), sensor(0, 0x42, 0x00), sensor(0, 0x43, 0x00), sensor(1, 0x9E, 0x01),
    sensor(0, 0x00, 0x04), sensor(0, 0x02, 0x10), sensor(0, 0x05, 0x01), sensor(0, 0xAE, 0x01), sensor(1, 0x13, 0x00),
};

// The numeric order matters: the enumerators index both kSelect and AllTables::byKind, so a new
// kind has to be added at the same position in each.
enum class Kind : std::uint8_t { WideNormal, WideLowNoise, Normal8, LowNoise8, Binned2, Binned3 };

// Readout select of each kind (page 0 register 0x01).
constexpr std::uint8_t kSelect[] = {0x40, 0x41, 0x80, 0x81, 0x84, 0x88};
constexpr RegPair kTail[] = {sensor(0, 0xD4, 0x00), sensor(5, 0x01, 0x08), sensor(5, 0x02, 0x05),
                             sensor(5, 0x03, 0x00)};
constexpr RegPair k8BitExtra = sensor(0, 0xA4, 0x00);

// The walked entries run over these pages, register 0x60 + 2 x (k / 7) of page kPages[k % 7].
constexpr std::uint8_t kPages[] = {0x00, 0x01, 0x02, 0x04, 0x05, 0x06, 0x0A};
constexpr std::size_t kNamedEntries = 6;
constexpr std::size_t kWalkedEntries = VorkelCTables::kWideEntries - 1 - kNamedEntries - std::size(kTail);
// Ties the generator to the published table length: 1 select + 6 named + 69 walked + 4 tail
// entries make 80, and k8BitExtra makes 81.
static_assert(kWalkedEntries == 69);
// Wide readout changes every third walked entry, low noise every fifth.
constexpr std::uint8_t kWideXor = 0x3C;
constexpr std::uint8_t kLowNoiseXor = 0x11;

std::vector<RegPair> build(Kind kind)
{
    // Binned kinds count as neither wide nor low noise, so their walked entries equal those of
    // Normal8.
    const bool wide = kind == Kind::WideNormal || kind == Kind::WideLowNoise;
    const bool lowNoise = kind == Kind::WideLowNoise || kind == Kind::LowNoise8;
    const bool binned2 = kind == Kind::Binned2, binned3 = kind == Kind::Binned3;
    std::vector<RegPair> t;
    t.push_back(sensor(0, 0x01, kSelect[static_cast<int>(kind)]));
    t.push_back(sensor(0, 0x25, binned2 || binned3 ? 0x04 : 0x02));
    const std::uint8_t column = binned2 ? 0x9B : binned3 ? 0x80 : 0xB8;
    for (std::uint8_t reg : {0x12, 0x13, 0x14})
        t.push_back(sensor(5, reg, column));
    t.push_back(sensor(0x0A, 0x2F, binned3 ? 0xC8 : 0xAF));
    for (std::size_t k = 0; k < kWalkedEntries; ++k) {
        const std::uint8_t page = kPages[k % 7];
        const auto reg = static_cast<std::uint8_t>(0x60 + 2 * (k / 7));
        // The sum is cut to a byte before the changes below. For k = 15 the page is 1 and the
        // register 0x64, so 29 + 700 = 729 gives 0xD9; wide low noise hits both rules and ends at
        // 0xD9 ^ 0x3C ^ 0x11 = 0xF4.
        auto v = static_cast<std::uint8_t>(page * 29 + reg * 7);
        if (wide && k % 3 == 0)
            v ^= kWideXor;
        if (lowNoise && k % 5 == 0)
            v ^= kLowNoiseXor;
        t.push_back(sensor(page, reg, v));
        // The second ADC register sits among the walked entries of page 0x0A.
        if (k == 6)
            t.push_back(sensor(0x0A, 0x36, binned3 ? 0xC8 : 0xAF));
    }
    if (!wide)
        t.push_back(k8BitExtra);
    for (const RegPair& p : kTail)
        t.push_back(p);
    return t;
}

struct AllTables {
    std::array<std::vector<RegPair>, 6> byKind;
    AllTables()
    {
        for (int k = 0; k < 6; ++k)
            byKind[k] = build(static_cast<Kind>(k));
    }
};

const AllTables& tables()
{
    static const AllTables t;
    return t;
}

}  // namespace

std::span<const RegPair> VorkelCTables::mode(std::uint32_t resolution, bool wide, bool lowNoise)
{
    // The binned resolutions are tested first, so for them bit depth and low noise have no
    // influence on the table.
    Kind k;
    if (resolution == 1)
        k = Kind::Binned2;
    else if (resolution == 2)
        k = Kind::Binned3;
    else if (wide)
        k = lowNoise ? Kind::WideLowNoise : Kind::WideNormal;
    else
        k = lowNoise ? Kind::LowNoise8 : Kind::Normal8;
    return tables().byKind[static_cast<int>(k)];
}

std::span<const RegPair> VorkelCTables::setupSensorPart() { return kSetup; }

}  // namespace halvec
