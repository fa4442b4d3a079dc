#include "imaging/raw_black_offset.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace halvec {
namespace {

// Colours (0 red, 1 green, 2 blue) of the 2x2 cell, row 0 then row 1, per Bayer order.
constexpr int kCell[4][4] = {{1, 0, 2, 1}, {0, 1, 1, 2}, {2, 1, 1, 0}, {1, 2, 0, 1}};

TEST(RawBlackOffset, SubtractsEachColorsOffsetAndStopsAtZero)
{
    // Order 1 (R G / G B), offsets (10, 20, 30): (100, 100 / 100, 100) -> (90, 80 / 80, 70).
    std::uint8_t cell[4] = {100, 100, 100, 100};
    const std::uint8_t off[3] = {10, 20, 30};
    BlackOffsetRaw8(1, off, 2, 2, cell);
    EXPECT_EQ((std::array<int, 4>{cell[0], cell[1], cell[2], cell[3]}), (std::array<int, 4>{90, 80, 80, 70}));

    // A red sample below its offset becomes 0.
    std::uint8_t low[4] = {5, 100, 100, 100};
    BlackOffsetRaw8(1, off, 2, 2, low);
    EXPECT_EQ(low[0], 0);

    // Order 0 (G R / B G): x = 1, y = 0 is red, x = 0, y = 1 blue.
    std::uint16_t wide[4] = {1000, 1000, 1000, 1000};
    const std::uint16_t off16[3] = {10, 20, 30};
    BlackOffsetRaw16(0, off16, 2, 2, wide);
    EXPECT_EQ(wide[1], 990);
    EXPECT_EQ(wide[2], 970);
    EXPECT_EQ(wide[0], 980);
}

TEST(RawBlackOffset, EqualsSubtractingAPerColorConstantImage)
{
    // Odd sizes, every order: the result is the saturating difference with an image built from
    // the cell geometry.
    constexpr int W = 7, H = 5;
    const std::uint16_t off[3] = {300, 7, 4000};
    for (std::uint8_t order = 0; order < 4; ++order) {
        SCOPED_TRACE(static_cast<int>(order));
        std::vector<std::uint16_t> m(W * H);
        for (int i = 0; i < W * H; ++i)
            m[i] = static_cast<std::uint16_t>(i * 131 % 4096);
        std::vector<std::uint16_t> expect(m);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::uint16_t o = off[kCell[order][(y & 1) * 2 + (x & 1)]];
                std::uint16_t& e = expect[y * W + x];
                e = e > o ? e - o : 0;
            }
        BlackOffsetRaw16(order, off, W, H, m.data());
        EXPECT_EQ(m, expect);
    }
}

TEST(RawBlackOffset, OrdersWithoutColorFilterChangeNothing)
{
    std::vector<std::uint8_t> m(12, 50);
    const std::uint8_t off[3] = {10, 10, 10};
    BlackOffsetRaw8(4, off, 4, 3, m.data());
    EXPECT_EQ(m, std::vector<std::uint8_t>(12, 50));
}

TEST(WbLutRaw, MapsEachSampleThroughItsColorsTable)
{
    std::vector<std::uint8_t> red(256), green(256), blue(256);
    for (int i = 0; i < 256; ++i) {
        red[i] = static_cast<std::uint8_t>(i / 2);
        green[i] = static_cast<std::uint8_t>(i);
        blue[i] = static_cast<std::uint8_t>(255 - i);
    }
    // Order 2 (B G / G R) on a 3 x 2 mosaic.
    std::uint8_t m[6] = {200, 200, 200, 200, 200, 200};
    WbLutRaw8(2, red.data(), green.data(), blue.data(), 3, 2, m);
    // Row 0: B G B; row 1: G R G.
    const std::uint8_t expect[6] = {55, 200, 55, 200, 100, 200};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m[i], expect[i]) << i;

    // Identity tables leave a 16-bit mosaic unchanged.
    std::vector<std::uint16_t> id(65536);
    for (int i = 0; i < 65536; ++i)
        id[i] = static_cast<std::uint16_t>(i);
    std::vector<std::uint16_t> m16 = {1, 65535, 4095, 0, 12, 77};
    const auto before = m16;
    WbLutRaw16(3, id.data(), id.data(), id.data(), 3, 2, m16.data());
    EXPECT_EQ(m16, before);
}

}  // namespace
}  // namespace halvec
