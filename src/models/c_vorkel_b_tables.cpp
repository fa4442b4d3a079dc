#include "models/c_vorkel_b_tables.h"

#include <algorithm>
#include <array>

namespace halvec {
namespace {

constexpr RegPair pause(std::uint16_t ms) { return RegPair{kRegPause, ms}; }

constexpr RegPair kCommonA[] = {
    {0x31E8, 0x20}, {0x31E9, 0x01}, {0x3122, 0x02}, {0x3129, 0x90}, {0x312A, 0x02}, {0x311F, 0x00},
    {0x3123, 0x00}, {0x3124, 0x00}, {0x3125, 0x01}, {0x3127, 0x02}, {0x312D, 0x02},
};
static_assert(std::size(kCommonA) == 11);
constexpr RegPair kPreStart[] = {pause(50), {0x3000, 0x13}, {0x3008, 0x00}, {0x3019, 0x00}};
constexpr RegPair kStart[] = {pause(20), {0x3000, 0x02}, {0x35E5, 0x92}, {0x35E5, 0x9A}, {0x3000, 0x00},
                              pause(10), {0x3033, 0x20}, {0x3017, 0xA8}, pause(100)};
static_assert(std::size(kStart) == 9);
constexpr RegPair kCoolerStart[] = {pause(20), {0xB000, 0},    pause(20), {0xD000, 0},
                                    pause(20), {0xA000, 0x30}, pause(20)};

// Resolution 0 of VorkelBC, high-bit-depth and 8-bit; the other tables derive from them.
constexpr RegPair kBCWide[] = {
    {0x3004, 0x00}, {0x3005, 0x0B}, {0x3006, 0x02}, {0x3007, 0xA0}, {0x3030, 0x77}, {0x3068, 0x44}, {0x3069, 0x00},
    {0x3080, 0x00}, {0x3081, 0x01}, {0x30A8, 0x03}, {0x357F, 0x0A}, {0x3580, 0x09}, {0x3581, 0x07}, {0x3583, 0x51},
    {0x3600, 0x90}, {0x3601, 0x00}, {0x3846, 0x00}, {0x3847, 0x00}, {0x384A, 0x00}, {0x384B, 0x00},
};
constexpr RegPair kBC8Bit[] = {
    {0x3004, 0x00}, {0x3005, 0x06}, {0x3006, 0x02}, {0x3007, 0xA0}, {0x3030, 0x77}, {0x3068, 0x1A}, {0x3069, 0x00},
    {0x3080, 0x01}, {0x3081, 0x01}, {0x30A8, 0x02}, {0x357F, 0x0C}, {0x3580, 0x0A}, {0x3581, 0x08}, {0x3583, 0x72},
    {0x3600, 0x7D}, {0x3601, 0x00}, {0x3846, 0x00}, {0x3847, 0x00}, {0x384A, 0x00}, {0x384B, 0x00},
};
static_assert(std::size(kBCWide) == 20 && std::size(kBC8Bit) == 20);
// The later boards' analog tail of resolution 0.
constexpr RegPair kV2Tail[] = {{0x3E7E, 0x00}, {0x3E7F, 0x08}, {0x3ED0, 0x60}, {0x3ED1, 0x10}};
constexpr RegPair kRes2[] = {
    {0x3004, 0x0A}, {0x3005, 0x26}, {0x3006, 0x00}, {0x3007, 0xA1}, {0x3030, 0x33}, {0x3034, 0x00}, {0x3035, 0x01},
    {0x3036, 0x30}, {0x3037, 0x00}, {0x3038, 0x80}, {0x3039, 0x10}, {0x30E2, 0x03}, {0x312F, 0x04}, {0x3130, 0x4C},
    {0x3131, 0x04}, {0x3132, 0x48}, {0x3133, 0x04}, {0x3068, 0x1A}, {0x3069, 0x00}, {0x3080, 0x00}, {0x3081, 0x00},
    {0x30A8, 0x02}, {0x357F, 0x0C}, {0x3580, 0x0A}, {0x3581, 0x08}, {0x3583, 0x72}, {0x3600, 0x90}, {0x3601, 0x00},
    {0x3846, 0x00}, {0x3847, 0x00}, {0x384A, 0x00}, {0x384B, 0x00},
};
constexpr RegPair kRes3[] = {
    {0x3004, 0x4F}, {0x3005, 0x35}, {0x3006, 0x00}, {0x3007, 0xA0}, {0x3030, 0x77}, {0x3034, 0x00}, {0x3035, 0x01},
    {0x3036, 0x30}, {0x3037, 0x00}, {0x3038, 0x80}, {0x3039, 0x10}, {0x30E2, 0x05}, {0x312F, 0x04}, {0x3130, 0xE4},
    {0x3131, 0x02}, {0x3132, 0xE0}, {0x3133, 0x02}, {0x3068, 0x44}, {0x3069, 0x00}, {0x3080, 0x00}, {0x3081, 0x01},
    {0x30A8, 0x02}, {0x357F, 0x0C}, {0x3580, 0x0A}, {0x3581, 0x0A}, {0x3583, 0x75}, {0x3600, 0x90}, {0x3601, 0x00},
    {0x3846, 0x00}, {0x3847, 0x00}, {0x384A, 0x00}, {0x384B, 0x00},
};
static_assert(std::size(kRes2) == 32 && std::size(kRes3) == 32);
constexpr RegPair kBMRes0[] = {
    {0x3004, 0x1C}, {0x3005, 0x06}, {0x3006, 0x00}, {0x3007, 0xA7}, {0x3047, 0x01}, {0x304E, 0x0B}, {0x304F, 0x2A},
    {0x3052, 0xEE}, {0x3062, 0x25}, {0x3064, 0x78}, {0x3065, 0x33}, {0x3066, 0x64}, {0x3067, 0x71}, {0x3081, 0x00},
    {0x3084, 0x00}, {0x3085, 0x00}, {0x3086, 0x00}, {0x3087, 0x00}, {0x3088, 0x75}, {0x308A, 0x09}, {0x308C, 0x61},
    {0x30E5, 0x00}, {0x30EF, 0x01}, {0x31F5, 0x01}, {0x3352, 0x50}, {0x3356, 0x4F}, {0x353D, 0x10}, {0x357F, 0x0C},
    {0x3580, 0x0A}, {0x3581, 0x08}, {0x3583, 0x72},
};
static_assert(std::size(kBMRes0) == 31);
constexpr RegPair kV4Res1[] = {
    {0x3004, 0x1A}, {0x3005, 0x06}, {0x3006, 0x00}, {0x3007, 0xA0}, {0x3030, 0x77}, {0x3068, 0x1A},
    {0x3069, 0x00}, {0x3080, 0x00}, {0x3081, 0x01}, {0x30A8, 0x02}, {0x357F, 0x0C}, {0x3580, 0x0A},
    {0x3581, 0x08}, {0x3583, 0x72}, {0x3600, 0x90}, {0x3601, 0x00}, {0x3846, 0x00}, {0x3847, 0x00},
    {0x384A, 0x00}, {0x384B, 0x00}, {0x3E7E, 0x00}, {0x3E7F, 0x08}, {0x3ED0, 0x60}, {0x3ED1, 0x10},
};
static_assert(std::size(kV4Res1) == 24);

// The main table's fixed pairs and walked blocks.
constexpr RegPair kMainHead[] = {{0x3047, 0x01}, {0x304E, 0x0B}, {0x304F, 0x24}, {0x3062, 0x25}, {0x3064, 0x78}};
constexpr RegPair kMainMiddle[] = {{0x382B, 0x68}, {0x3C00, 0x01}, {0x3C01, 0x01}};
constexpr RegPair kMainEnd[] = {{0x3142, 0x5F}, {0x3143, 0x00}};
struct Block {
    std::uint16_t first, last;
    std::size_t count;
};
constexpr Block kBlockA = {0x3088, 0x3697, 88};
constexpr Block kBlockB = {0x3686, 0x36C6, 33};
constexpr Block kBlockC = {0x3134, 0x3141, 14};
constexpr Block kBlockBM = {0x371C, 0x3EFC, 82};
constexpr std::uint8_t kBMFirstValue = 0x02, kBMLastValue = 0x10;

void walk(const Block& b, std::vector<RegPair>& out)
{
    for (std::size_t k = 0; k < b.count; ++k) {
        const auto address = static_cast<std::uint16_t>(b.first + k * (b.last - b.first) / (b.count - 1));
        out.push_back({address, static_cast<std::uint16_t>((address * 7 + k * 3) & 0xFF)});
    }
}

struct MainTables {
    std::vector<RegPair> plain, bm;
    MainTables()
    {
        plain.assign(std::begin(kMainHead), std::end(kMainHead));
        walk(kBlockA, plain);
        plain.insert(plain.end(), std::begin(kMainMiddle), std::end(kMainMiddle));
        walk(kBlockB, plain);
        walk(kBlockC, plain);
        plain.insert(plain.end(), std::begin(kMainEnd), std::end(kMainEnd));
        bm = plain;
        walk(kBlockBM, bm);
        bm[plain.size()].value = kBMFirstValue;
        bm.back().value = kBMLastValue;
    }
};

const MainTables& mainTables()
{
    static const MainTables t;
    return t;
}

std::vector<RegPair> withValue(std::span<const RegPair> table, std::uint16_t address, std::uint16_t value)
{
    std::vector<RegPair> t(table.begin(), table.end());
    for (RegPair& p : t)
        if (p.address == address)
            p.value = value;
    return t;
}

// 0x30DD = 0 inserted after the given register, then the later boards' tail.
std::vector<RegPair> v4Binned(std::span<const RegPair> table, std::uint16_t after)
{
    std::vector<RegPair> t;
    for (const RegPair& p : table) {
        t.push_back(p);
        if (p.address == after)
            t.push_back({0x30DD, 0x00});
    }
    t.insert(t.end(), std::begin(kV2Tail), std::end(kV2Tail));
    return t;
}

// Line times by link and level; per resolution the high-bit-depth and the 8-bit value.
constexpr std::uint32_t kLineUsb3[3][8] = {
    {7800, 3900, 4960, 2480, 2400, 2400, 1620, 1620},
    {3900, 1950, 3300, 1650, 1200, 1200, 810, 810},
    {2400, 1200, 2640, 1320, 720, 720, 520, 520},
};
constexpr std::uint32_t kLineUsb2[3][8] = {
    {63000, 39600, 42000, 25500, 18000, 12000, 6400, 3200},
    {39600, 19800, 33600, 16800, 12000, 6000, 3840, 1920},
    {24000, 12000, 25800, 12900, 6600, 3300, 3000, 1500},
};
// Levels above 2 run at this line time.
constexpr std::uint32_t kLineTimeAboveLevel2 = 736;

}  // namespace

std::span<const RegPair> VorkelBTables::commonA() { return kCommonA; }
std::span<const RegPair> VorkelBTables::main(bool bm) { return bm ? mainTables().bm : mainTables().plain; }
std::span<const RegPair> VorkelBTables::preStart() { return kPreStart; }
std::span<const RegPair> VorkelBTables::start() { return kStart; }
std::span<const RegPair> VorkelBTables::coolerStart() { return kCoolerStart; }

std::vector<RegPair> VorkelBTables::mode(VorkelBKind kind, std::uint32_t resolution, bool wide)
{
    const std::span<const RegPair> bc = wide ? std::span<const RegPair>(kBCWide) : std::span<const RegPair>(kBC8Bit);
    // The later boards' resolution 0: the VorkelBC table with 0x3006 = 0 and the analog tail.
    const auto v2 = [&] {
        auto t = withValue(bc, 0x3006, 0x00);
        t.insert(t.end(), std::begin(kV2Tail), std::end(kV2Tail));
        return t;
    };
    switch (resolution) {
    case 0:
        if (kind == VorkelBKind::BM)
            return {std::begin(kBMRes0), std::end(kBMRes0)};
        return kind == VorkelBKind::BCV2 ? v2() : std::vector<RegPair>(bc.begin(), bc.end());
    case 1:
        if (kind == VorkelBKind::BM)
            return v2();
        return withValue(withValue(kBC8Bit, 0x3004, 0x01), 0x3006, 0x00);
    case 2:
        return {std::begin(kRes2), std::end(kRes2)};
    case 3:
        return {std::begin(kRes3), std::end(kRes3)};
    default:
        return {};
    }
}

std::vector<RegPair> VorkelBTables::modeV4(std::uint32_t resolution, bool wide)
{
    switch (resolution) {
    case 0:
        return mode(VorkelBKind::BCV2, 0, wide);
    case 1:
        return {std::begin(kV4Res1), std::end(kV4Res1)};
    case 2:
        return v4Binned(kRes2, 0x30A8);
    case 3:
        return v4Binned(kRes3, 0x30E2);
    default:
        return {};
    }
}

std::uint32_t VorkelBTables::lineTime(bool usb3, std::uint16_t level, std::uint32_t resolution, bool wide, bool bm)
{
    if (level > 2)
        return kLineTimeAboveLevel2;
    if (resolution > 3)
        resolution = 0;
    if (bm && resolution < 2)
        resolution = 1 - resolution;
    return (usb3 ? kLineUsb3 : kLineUsb2)[level][resolution * 2 + (wide ? 0 : 1)];
}

std::vector<RegPair> VorkelBTables::crop(Crop c, std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y)
{
    struct Form {
        std::uint32_t startColumn, endColumn, rowDivisor, modeRows, rowOffset, e, f, g;
    };
    // A = x + start, B = x + w + end, K = y / divisor (+ offset), D = (rows - h) / divisor,
    // E, F = h + f, G = h + g.
    static constexpr Form kForms[] = {
        {48, 136, 4, 2778, 0, 0x10, 62, 46}, {48, 128, 4, 2160, 0, 0x08, 24, 16}, {48, 88, 4, 2808, 0, 0x10, 32, 16},
        {48, 128, 4, 2160, 0, 0x10, 32, 16}, {48, 136, 4, 2808, 1, 0x08, 54, 46}, {96, 176, 8, 5616, 0, 0x20, 48, 16},
    };
    const Form& f = kForms[static_cast<int>(c)];
    const std::uint32_t A = x + f.startColumn, B = x + w + f.endColumn;
    const std::uint32_t K = y / f.rowDivisor + f.rowOffset;
    // The rows above the window: negative when the window is taller than the mode.
    const std::int32_t D = (std::int32_t(f.modeRows) - std::int32_t(h)) / std::int32_t(f.rowDivisor);
    const std::uint32_t F = h + f.f, G = h + f.g;
    const std::uint16_t kHighMask = c == Crop::SM ? 0x1F : 0x3F;
    const auto lo = [](std::uint32_t v) { return static_cast<std::uint16_t>(v & 0xFF); };
    const auto hi = [](std::uint32_t v, std::uint16_t mask) { return static_cast<std::uint16_t>((v >> 8) & mask); };
    const auto d = static_cast<std::uint32_t>(D);
    return {{0x3034, 0x00},
            {0x3035, 0x01},
            {0x3036, lo(A)},
            {0x3037, hi(A, 0x3F)},
            {0x3038, lo(B)},
            {0x3039, hi(B, 0x3F)},
            {0x30DD, 0x01},
            {0x30E0, lo(K)},
            {0x30E1, hi(K, kHighMask)},
            {0x30DE, lo(d)},
            {0x30DF, hi(d, 0x3F)},
            {0x30E2, 0x00},
            {0x312F, static_cast<std::uint16_t>(f.e)},
            {0x3130, lo(F)},
            {0x3131, hi(F, 0x1F)},
            {0x3132, lo(G)},
            {0x3133, hi(G, 0x1F)}};
}

VorkelBTables::Gain VorkelBTables::gain(std::uint16_t percent, bool doubled, bool stepped)
{
    double x = percent * 0.01;
    if (doubled)
        x *= 2;
    std::uint8_t D = 0;
    if (stepped) {
        x = std::min(x, 160.0);
        if (x >= 80)
            D = 3, x *= 0.125;
        else if (x >= 40)
            D = 2, x *= 0.25;
        else if (x >= 20)
            D = 1, x *= 0.5;
    }
    const int A = static_cast<int>(2048 - 2048 / x) & 0x7FF;
    return Gain{static_cast<std::uint16_t>(A), D};
}

}  // namespace halvec
