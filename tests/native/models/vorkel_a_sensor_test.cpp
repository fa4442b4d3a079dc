// The VorkelA sensor arithmetic against hand-worked cases: exposure lines and shutter values,
// gain codes and steps, line times, black level, the readout-window rule and the frame memory
// depth of the V4 boards; and the structure of the generated mode tables.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "transport/cusb.h"

#include "models/builtin_models.h"
#include "models/c_vorkel_a.h"
#include "models/vorkel_a_mode_tables.h"
#include "models/vorkel_a_sensor.h"

namespace halvec {
namespace {

using S = VorkelASensor;

TEST(VorkelAExposure, WorkedCases)
{
    struct Case {
        const char* what;
        std::uint32_t us, lineTime, winHeight, mode;
        bool lowNoise;
        std::uint32_t shutter, frame;
    } cases[] = {
        // 10 ms at 1200: (600 + 720000) / 1200 = 600 lines; F = 4168 + 56; S = (4224 - 600) / 2.
        {"two-row full frame", 10000, 1200, 4168, 0, false, 1812, 4224},
        // One-row steps with low noise: S = 4224 - 600.
        {"one-row low noise", 10000, 1200, 4168, 0, true, 3624, 4224},
        // Mode 1 at 906: (453 + 720000) / 906 = 795 lines; F = 2140; S = 2140 - 795.
        {"one-row binned 2x", 10000, 906, 2084, 1, false, 1345, 2140},
        // Mode 2 at 454: (227 + 720000) / 454 = 1586 lines >= 1386 + 54: F = 1588, S = 1.
        {"two-row long binned 3x", 10000, 454, 1386, 2, false, 1, 1588},
        // 3600 s: 216,000,000 lines; F = L + 2.
        {"one hour", 3600000000u, 1200, 4168, 0, false, 1, 216000002},
        // Below one line still takes the minimum of two rows.
        {"zero exposure", 0, 1200, 4168, 0, false, 2111, 4224},
        // No line time: no lines, minimum rows.
        {"no line time", 10000, 0, 4168, 0, false, 2111, 4224},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto e = S::exposure(c.us, c.lineTime, c.winHeight, c.mode, c.lowNoise);
        EXPECT_EQ(e.shutter, c.shutter);
        EXPECT_EQ(e.frameLength, c.frame);
        EXPECT_EQ(e.longCount, std::uint64_t(c.lineTime) * c.frame - 21600000ull);
    }
}

TEST(VorkelAExposure, RegisterWordsAndTheWrappedLongCount)
{
    // One hour: T = 1200 x 216,000,002 - 21,600,000 = 259,178,402,400 = 0x3C_583C_9260.
    std::uint16_t v[7];
    S::exposureValues(S::exposure(3600000000u, 1200, 4168, 0, false), v);
    EXPECT_EQ(v[0], 0x1801);  // sensor 0x18 = S low
    EXPECT_EQ(v[1], 0x1900);
    EXPECT_EQ(v[2], 216000002u >> 16);
    EXPECT_EQ(v[3], 216000002u & 0xFFFF);
    EXPECT_EQ(v[4], 0x003C);
    EXPECT_EQ(v[5], 0x583C);
    EXPECT_EQ(v[6], 0x9260);
    // A frame shorter than 300 ms: 454 x 1442 - 21,600,000 = -20,945,332, written as 48-bit
    // two's complement 0xFFFF_FEC0_664C.
    S::exposureValues(S::exposure(100, 454, 1386, 2, false), v);
    EXPECT_EQ(v[3], 1442);
    EXPECT_EQ(v[4], 0xFFFF);
    EXPECT_EQ(v[5], 0xFEC0);
    EXPECT_EQ(v[6], 0x664C);
}

TEST(VorkelAGain, CodesAndSteps)
{
    struct Case {
        std::uint16_t percent;
        std::int32_t code;
        std::uint8_t r2fNoCg, r4f;
    } cases[] = {
        {100, 0, 0x00, 0x00},       // 4095 - 4095
        {199, 2038, 0x00, 0x00},    // 4095 - 2057: below the middle step
        {200, 2048, 0x00, 0x02},    // 4095 - 2047
        {300, 2730, 0x00, 0x02},    // 4095 - 1365
        {1000, 3686, 0x10, 0x04},   // 4095 - 409
        {10000, 4055, 0x10, 0x04},  // 4095 - 40
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(S::gainCode(c.percent), c.code);
        EXPECT_EQ(S::register2F(c.code, false), c.r2fNoCg);
        EXPECT_EQ(S::register2F(c.code, true), c.r2fNoCg + 1);
        EXPECT_EQ(S::register4F(c.code), c.r4f);
    }
    std::uint16_t v[6];
    S::gainValues(3686, true, v);  // 0xE66
    const std::uint16_t expected[6] = {0x3066, 0x310E, 0x3266, 0x330E, 0x2F11, 0x4F04};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(v[i], expected[i]) << i;
}

TEST(VorkelALineTime, TableLookups)
{
    struct Case {
        std::uint16_t level;
        std::uint32_t mode;
        bool wide, lowNoise, usb3;
        std::uint32_t lineTime;
    } cases[] = {
        {2, 0, false, false, true, 1200}, {0, 0, true, true, true, 10000},  {1, 0, true, false, true, 3346},
        {0, 0, false, true, true, 2400},  // low noise only matters for wide readout
        {1, 1, true, false, true, 1606},  {2, 2, false, false, true, 454},  {0, 2, true, false, true, 1580},
        {9, 1, false, false, true, 906},  // levels above 2 run as 2
        {0, 0, true, true, false, 59000}, {2, 2, true, false, false, 5904}, {1, 1, false, true, false, 6400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S::lineTime(c.level, c.mode, c.wide, c.lowNoise, c.usb3), c.lineTime)
            << c.level << " " << c.mode << " " << c.wide << c.lowNoise << c.usb3;
}

TEST(VorkelABlackLevel, WideAndEightBitForms)
{
    std::uint16_t v[4];
    S::blackLevelValues(0x1234, true, v);
    EXPECT_EQ(v[0], 0x4234);
    EXPECT_EQ(v[1], 0x4312);
    EXPECT_EQ(v[2], 0x4434);
    EXPECT_EQ(v[3], 0x4512);
    // The 8-bit level is the high byte of the 16-bit offset, with 0x80 below it.
    S::blackLevelValues(0x10, false, v);
    EXPECT_EQ(v[0], 0x4280);
    EXPECT_EQ(v[1], 0x4310);
    EXPECT_EQ(v[2], 0x4480);
    EXPECT_EQ(v[3], 0x4510);
}

TEST(VorkelAWindow, NormalisationCases)
{
    struct Case {
        const char* what;
        std::uint32_t mode;
        CamRect in, out;
    } cases[] = {
        {"empty is the full frame", 0, {0, 0, 0, 0}, {0, 0, 6224, 4168}},
        {"empty in mode 2", 2, {0, 0, 0, 0}, {0, 0, 2064, 1386}},
        {"small grows right and down", 0, {10, 3, 50, 20}, {0, 0, 96, 32}},
        {"corner grows left and up", 0, {6200, 4160, 6224, 4168}, {6128, 4136, 6224, 4168}},
        // Mode 2 has 1386 rows: rounding 1386 up to 1388 would pass the frame; the window ends
        // at the last row instead, and the minimum height is taken from an aligned top.
        {"bottom edge of mode 2", 2, {100, 1360, 300, 1386}, {96, 1352, 304, 1386}},
        {"full mode 2", 2, {0, 0, 2064, 1386}, {0, 0, 2064, 1386}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(S::adjustRoi(c.in, c.mode), c.out);
    }
}

// Every model and resolution of the table: a window made from any rectangle inside the frame
// lies inside the frame, is aligned, holds the rectangle, has the model's minimum size, and its
// frame (8-bit and wide, with the 68-byte trailer) fits the front buffer the instance allocates
// for that resolution: (height + 1) rows of the width plus 512 bytes, doubled for wide samples. The VorkelA models use
// their sensor's rule; models whose drivers are not here yet use the transport's (even edges).
TEST(ModelWindow, PropertyOverModelsAndResolutions)
{
    BuiltinModels::ensureRegistered();
    std::mt19937 rng(20261226);
    for (std::size_t i = 0; i < ModelTable::count(); ++i) {
        const ModelEntryInfo& m = ModelTable::at(i)->info;
        const bool vorkelA = std::string(m.key).rfind("VorkelA", 0) == 0;
        const std::int32_t colStep = vorkelA ? 16 : 2, rowStep = vorkelA ? 4 : 2;
        const std::int32_t minW = vorkelA ? 96 : 1, minH = vorkelA ? 32 : 1;
        std::uint8_t res = 0;
        CUsb transport(&res, 0x80000, 1, &m, nullptr, nullptr);
        for (std::uint32_t mode = 0; mode < m.previewCount; ++mode) {
            res = static_cast<std::uint8_t>(mode);
            const auto W = static_cast<std::int32_t>(m.resTable[mode].width);
            const auto H = static_cast<std::int32_t>(m.resTable[mode].height);
            for (int n = 0; n < 1000; ++n) {
                CamRect in;
                // A quarter of the cases touch the right or bottom edge.
                in.left = std::uniform_int_distribution<std::int32_t>(0, W - 1)(rng);
                in.top = std::uniform_int_distribution<std::int32_t>(0, H - 1)(rng);
                in.right = (n % 4 == 0) ? W : std::uniform_int_distribution<std::int32_t>(in.left + 1, W)(rng);
                in.bottom = (n % 4 == 1) ? H : std::uniform_int_distribution<std::int32_t>(in.top + 1, H)(rng);
                CamRect r;
                if (vorkelA)
                    r = S::adjustRoi(in, mode);
                else
                    transport.AdjustRoi(&r, &in);
                if (r.isEmpty())  // the full frame (a model without a hardware window)
                    r = CamRect{0, 0, W, H};
                SCOPED_TRACE(::testing::Message() << m.key << " mode " << mode << " {" << in.left << "," << in.top
                                                  << "," << in.right << "," << in.bottom << "}");
                ASSERT_GE(r.left, 0);
                ASSERT_GE(r.top, 0);
                ASSERT_LE(r.right, W);
                ASSERT_LE(r.bottom, H);
                ASSERT_EQ(r.left % colStep, 0);
                ASSERT_EQ(r.top % rowStep, 0);
                ASSERT_TRUE(r.right % colStep == 0 || r.right == W);
                ASSERT_TRUE(r.bottom % rowStep == 0 || r.bottom == H);
                ASSERT_GE(r.right - r.left, minW);
                ASSERT_GE(r.bottom - r.top, minH);
                ASSERT_LE(r.left, in.left);
                ASSERT_LE(r.top, in.top);
                ASSERT_GE(r.right, in.right);
                ASSERT_GE(r.bottom, in.bottom);
                const std::int64_t pixels = std::int64_t(r.right - r.left) * (r.bottom - r.top);
                const std::int64_t buffer8 = std::int64_t(H + 1) * W + 512;
                ASSERT_LE(pixels + 68, buffer8);
                ASSERT_LE(2 * pixels + 68, 2 * buffer8);
            }
        }
    }
}

TEST(VorkelAWindow, RowAndColumnValues)
{
    // R and X by mode for an origin of (x0, y0) = (64, 100).
    EXPECT_EQ(S::rowValue(0, 100), 125);
    EXPECT_EQ(S::rowValue(1, 100), 225);
    EXPECT_EQ(S::rowValue(2, 100), 327);
    EXPECT_EQ(S::columnValue(0, 64), 22);
    EXPECT_EQ(S::columnValue(1, 64), 24);
    EXPECT_EQ(S::columnValue(2, 64), 22);
    EXPECT_EQ(S::modeWord(0, true), 43);
    EXPECT_EQ(S::modeWord(0, false), 45);
    EXPECT_EQ(S::modeWord(2, true), 23);
}

TEST(VorkelAV4FrameMemory, DepthFromFrameBytes)
{
    // 6224 x 4168 wide: D = 2 x 25,941,632 + 4096 = 51,887,360; 512,000,000 / D = 9.87 -> 8.
    EXPECT_EQ(vorkelAV4FrameMemoryDepth(51887360), 8);
    // 3104 x 2084 8-bit: D = 6,472,832 -> 79 - 1.
    EXPECT_EQ(vorkelAV4FrameMemoryDepth(6472832), 78);
    // 96 x 32 8-bit: D = 7168 -> 71,427 frames, more than the register holds: the depth stays at
    // its largest value rather than wrapping to 5891.
    EXPECT_EQ(vorkelAV4FrameMemoryDepth(7168), 0xFFFF);
    // A frame as large as the memory leaves no buffered frame.
    EXPECT_EQ(vorkelAV4FrameMemoryDepth(512000000), 0);
}

using Table = VorkelAModeTables::Table;

std::size_t differences(const Table& a, const Table& b)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].page, b[i].page);
        EXPECT_EQ(a[i].reg, b[i].reg);
        n += a[i].value != b[i].value;
    }
    return n;
}

std::uint8_t valueOf(const Table& t, std::uint8_t page, std::uint8_t reg)
{
    for (const auto& w : t)
        if (w.page == page && w.reg == reg)
            return w.value;
    ADD_FAILURE() << "no entry " << int(page) << ":" << int(reg);
    return 0;
}

TEST(VorkelAModeTables, StructureAndDifferences)
{
    const Table& plain8 = VorkelAModeTables::fullResolution(false, false);
    const Table& noise8 = VorkelAModeTables::fullResolution(false, true);
    const Table& plainW = VorkelAModeTables::fullResolution(true, false);
    const Table& noiseW = VorkelAModeTables::fullResolution(true, true);
    // Registers the other operations own: window rows, shutter, gain, black level, standby and
    // the high-full-well register. No mode table may touch them.
    const std::set<std::pair<int, int>> owned = {{0, 0x00}, {0, 0x08}, {0, 0x09}, {0, 0x0A}, {0, 0x0B}, {0, 0x18},
                                                 {0, 0x19}, {0, 0x2F}, {0, 0x30}, {0, 0x31}, {0, 0x32}, {0, 0x33},
                                                 {0, 0x42}, {0, 0x43}, {0, 0x44}, {0, 0x45}, {0, 0x4F}, {6, 0x7F}};
    const std::set<int> pages = {0x00, 0x01, 0x02, 0x04, 0x05, 0x06, 0x07, 0x0A};
    for (const Table* t :
         {&plain8, &noise8, &plainW, &noiseW, &VorkelAModeTables::binned(1), &VorkelAModeTables::binned(2)}) {
        std::set<std::pair<int, int>> seen;
        for (const auto& w : *t) {
            EXPECT_TRUE(pages.count(w.page)) << int(w.page);
            EXPECT_FALSE(owned.count({w.page, w.reg})) << int(w.page) << ":" << int(w.reg);
            EXPECT_TRUE(seen.insert({w.page, w.reg}).second) << "twice " << int(w.page) << ":" << int(w.reg);
        }
        EXPECT_EQ((*t)[0].page, 0);
        EXPECT_EQ((*t)[0].reg, 0x01);
    }
    EXPECT_EQ(plain8[0].value, 0x00);
    EXPECT_EQ(noise8[0].value, 0x01);
    EXPECT_EQ(VorkelAModeTables::binned(1)[0].value, 0x05);
    EXPECT_EQ(VorkelAModeTables::binned(2)[0].value, 0x07);
    EXPECT_EQ(differences(plain8, noise8), 2u);
    EXPECT_EQ(differences(plainW, noiseW), 9u);
    EXPECT_EQ(differences(plain8, plainW), 48u);
    EXPECT_EQ(differences(noise8, noiseW), 48u);
    EXPECT_EQ(valueOf(plainW, 0, 0x02), 0x80);
    EXPECT_EQ(valueOf(plain8, 0, 0x02), 0x54);
    EXPECT_EQ(valueOf(noise8, 2, 0xD3), 0x01);
    EXPECT_EQ(valueOf(noiseW, 6, 0x77), 0x33);
    const std::uint8_t adcRegs[6] = {0x2F, 0x30, 0x31, 0x32, 0x36, 0x37};
    const std::uint8_t adcPlain[6] = {0x8F, 0x01, 0x8F, 0x01, 0x8F, 0x01};
    const std::uint8_t adcNoise[6] = {0x95, 0x00, 0x95, 0x00, 0x95, 0x00};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(valueOf(plainW, 0x0A, adcRegs[i]), adcPlain[i]);
        EXPECT_EQ(valueOf(noiseW, 0x0A, adcRegs[i]), adcNoise[i]);
    }
    // The first boards' form: the mode-2 table leads with the mode write (126 pairs).
    RegPair pairs[VorkelAModeTables::kSensorEntries + 1];
    EXPECT_EQ(VorkelAModeTables::asRegPairs(0, true, false, pairs), 125u);
    EXPECT_EQ(pairs[0].address, 0x1000);
    EXPECT_EQ(pairs[0].value, 0x0100);
    EXPECT_EQ(VorkelAModeTables::asRegPairs(2, false, false, pairs), 126u);
    EXPECT_EQ(pairs[0].address, 0x2000);
    EXPECT_EQ(pairs[0].value, 2);
    EXPECT_EQ(pairs[1].value, 0x0107);
}

TEST(FrameTrailerParse, SequenceAndTimeStamp)
{
    // 100 pixel bytes, then the 68-byte trailer: sequence 0x01020304 at 48, ticks 180,000,000 at 56.
    std::vector<std::uint8_t> t(168, 0xEE);
    const std::uint32_t seq = 0x01020304;
    const std::uint64_t ticks = 180000000;
    for (int i = 0; i < 4; ++i)
        t[100 + 48 + i] = static_cast<std::uint8_t>(seq >> (8 * i));
    for (int i = 0; i < 8; ++i)
        t[100 + 56 + i] = static_cast<std::uint8_t>(ticks >> (8 * i));
    std::uint32_t s = 0;
    std::uint64_t us = 0;
    parseFrameTrailer(t.data(), 168, kTrailer68, &s, &us);
    EXPECT_EQ(s, seq);
    EXPECT_EQ(us, 1000000u);
    // A trailer without fields leaves both alone.
    s = 7;
    us = 9;
    parseFrameTrailer(t.data(), 168, kTrailer4, &s, &us);
    EXPECT_EQ(s, 7u);
    EXPECT_EQ(us, 9u);
}

}  // namespace
}  // namespace halvec
