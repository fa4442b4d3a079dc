// The defect-map reader on hand-built EEPROM images: the run encoding, every rejection (which
// leaves no table behind), the preparation for a frame size and the calibration stamp.

#include "controller/defect_map.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace halvec {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put16(Bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The EEPROM image of unpacked tables: length, '2', unpacked size, bzip2 stream, then the stamp.
Bytes image(const Bytes& tables, const std::string& stamp = "", char version = '2')
{
    std::vector<char> packed(tables.size() * 2 + 600);
    unsigned n = static_cast<unsigned>(packed.size());
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(packed.data(), &n,
                                       const_cast<char*>(reinterpret_cast<const char*>(tables.data())),
                                       static_cast<unsigned>(tables.size()), 9, 0, 0),
              BZ_OK);
    Bytes b;
    put32(b, 9 + n);
    b.push_back(static_cast<std::uint8_t>(version));
    put32(b, static_cast<std::uint32_t>(tables.size()));
    b.insert(b.end(), packed.begin(), packed.begin() + n);
    b.insert(b.end(), stamp.begin(), stamp.end());
    if (!stamp.empty())
        b.push_back(0);
    return b;
}

// Unpacked tables: '2', the table count, then per table its count and the runs given.
struct Run {
    std::uint8_t xHigh, yHigh;
    std::vector<std::uint8_t> yLow, xLow;
};
Bytes tables(const std::vector<std::pair<std::int32_t, std::vector<Run>>>& t, std::uint16_t count = 0)
{
    Bytes b{'2'};
    put16(b, count ? count : static_cast<std::uint16_t>(t.size()));
    for (const auto& [n, runs] : t) {
        put32(b, static_cast<std::uint32_t>(n));
        for (const Run& r : runs) {
            b.push_back(r.xHigh);
            b.push_back(r.yHigh);
            put16(b, static_cast<std::uint16_t>(r.yLow.size()));
            b.insert(b.end(), r.yLow.begin(), r.yLow.end());
            b.insert(b.end(), r.xLow.begin(), r.xLow.end());
        }
    }
    return b;
}

TEST(DefectMap, RunsGivePointsWithTheMultiplier255SortedByRowThenColumn)
{
    DefectMap m(2);
    // Row 0: one run {1, 2} with yLow 3, xLow 4 -> (259, 513); row 1: two points out of order.
    const Bytes img = image(tables({{1, {{1, 2, {3}, {4}}}}, {2, {{0, 0, {9, 5}, {7, 8}}}}}));
    ASSERT_TRUE(m.load(img.data(), static_cast<std::uint32_t>(img.size()), true));
    ASSERT_NE(m.points(0), nullptr);
    ASSERT_EQ(m.points(0)->size(), 1u);
    EXPECT_EQ((*m.points(0))[0].x, 259);
    EXPECT_EQ((*m.points(0))[0].y, 513);
    ASSERT_EQ(m.points(1)->size(), 2u);
    EXPECT_EQ((*m.points(1))[0].y, 5);  // (8, 5) before (7, 9)
    EXPECT_EQ((*m.points(1))[0].x, 8);
    EXPECT_EQ((*m.points(1))[1].y, 9);
}

TEST(DefectMap, DamagedImagesAreRejectedAndLeaveNoTable)
{
    const Bytes good = tables({{1, {{0, 0, {3}, {4}}}}, {0, {}}});  // loads but for the fault of each case
    struct Case {
        const char* what;
        Bytes img;
    };
    std::vector<Case> cases;
    {
        Bytes b = image(good);
        b[0] = 8;  // L below the header
        b[1] = b[2] = b[3] = 0;
        cases.push_back({"length 8", b});
    }
    cases.push_back({"version 1", image(good, "", '1')});
    {
        Bytes b = image(good);
        b.resize(b.size() - 3);  // the block runs past the bytes read
        cases.push_back({"block beyond the bytes read", b});
    }
    cases.push_back({"three tables for two rows", image(tables({{0, {}}, {0, {}}, {0, {}}}))});
    cases.push_back({"a run of no points", image(tables({{1, {{0, 0, {}, {}}}}, {0, {}}}))});
    cases.push_back({"a run past the count", image(tables({{1, {{0, 0, {1, 2}, {3, 4}}}}, {0, {}}}))});
    cases.push_back({"a count of 32768", image(tables({{32768, {}}, {0, {}}}))});
    cases.push_back({"a negative count", image(tables({{-1, {}}, {0, {}}}))});
    {
        // The count promises a point whose run is cut off at the end of the unpacked data.
        Bytes t = tables({{1, {{0, 0, {3}, {4}}}}, {0, {}}});
        t.resize(t.size() - 6);
        cases.push_back({"runs beyond the unpacked data", image(t)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DefectMap m(2);
        // A good image first, so a rejection must also clear what was loaded.
        const Bytes ok = image(tables({{1, {{0, 0, {3}, {4}}}}, {0, {}}}));
        ASSERT_TRUE(m.load(ok.data(), static_cast<std::uint32_t>(ok.size()), false));
        EXPECT_FALSE(m.load(c.img.data(), static_cast<std::uint32_t>(c.img.size()), false));
        EXPECT_EQ(m.points(0), nullptr);
        EXPECT_EQ(m.points(1), nullptr);
    }
}

TEST(DefectMap, PreparationDropsEdgePointsAndMarksInteriorOnes)
{
    constexpr std::int32_t kW = 100, kH = 80;
    DefectMap m(1);
    // (1, 40) border, (98, 40) border, (99, 40) last column, (50, 79) last row, (50, 40) interior.
    const Bytes img = image(tables({{5, {{0, 0, {40, 40, 40, 79, 40}, {1, 98, 99, 50, 50}}}}}));
    ASSERT_TRUE(m.load(img.data(), static_cast<std::uint32_t>(img.size()), false));
    m.prepare(0, kW, kH);
    const auto& p = *m.points(0);
    ASSERT_EQ(p.size(), 3u);  // the last-column and last-row points are gone, nothing moved to 0
    for (const DefectPoint& d : p) {
        EXPECT_NE(d.x, 0);
        EXPECT_NE(d.y, 0);
        EXPECT_EQ(d.interior != 0, d.x == 50) << d.x;
    }
}

TEST(DefectMap, CalibrationStampRules)
{
    struct Case {
        const char* stamp;
        bool valid;
    };
    const Case cases[] = {
        {"AB230101120000"
         "0123456789ABCDEFG",
         true},
        {"AB230101120000"
         "0123456789ABCDEFg",
         false},  // lower case in the tail
        {"AB231301120000"
         "0123456789ABCDEFG",
         false},  // month 13
        {"aB230101120000"
         "0123456789ABCDEFG",
         false},
        {"AB100101120000"
         "0123456789ABCDEFG",
         false},  // year 10
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        char s[32] = {};
        std::memcpy(s, c.stamp, 31);
        EXPECT_EQ(DefectMap::stampIsValid(s), c.valid);
        DefectMap m(1);
        const Bytes img = image(tables({{0, {}}}), c.stamp);
        ASSERT_TRUE(m.load(img.data(), static_cast<std::uint32_t>(img.size()), true));
        EXPECT_EQ(m.stampValid, c.valid);
    }
    // Without room for a stamp behind the block the previous stamp stays.
    DefectMap m(1);
    const Bytes with = image(tables({{0, {}}}), cases[0].stamp);
    ASSERT_TRUE(m.load(with.data(), static_cast<std::uint32_t>(with.size()), true));
    const Bytes without = image(tables({{0, {}}}));
    ASSERT_TRUE(m.load(without.data(), static_cast<std::uint32_t>(without.size()), true));
    EXPECT_TRUE(m.stampValid);
}

}  // namespace
}  // namespace halvec
