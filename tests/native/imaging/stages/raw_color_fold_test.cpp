#include "imaging/raw_color_fold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace halvec {
namespace {

// 12-bit samples; red offset 100, green 10; red doubled by its white-balance table, the others
// kept; a linear table adding 1. Worked by hand: the offset saturates before the tables, the
// tables follow in their order, and a sample above the depth takes the tables at its own value.
TEST(RawColorFold, ComposesOffsetsBalanceAndLinearTableInOrder)
{
    std::vector<std::uint16_t> red(65536), same(65536), linear(65536);
    for (int v = 0; v < 65536; ++v) {
        red[v] = static_cast<std::uint16_t>(std::min(2 * v, 65535));
        same[v] = static_cast<std::uint16_t>(v);
        linear[v] = static_cast<std::uint16_t>(std::min(v + 1, 65535));
    }
    RawColorFold<std::uint16_t> fold(4095);
    const std::uint16_t offsets[3] = {100, 10, 0};
    fold.setBlackOffsets(offsets);
    fold.setWhiteBalance(red.data(), same.data(), same.data());
    fold.setLinear(linear.data());
    EXPECT_EQ(fold.count(), 3);
    std::vector<std::uint16_t> store;
    fold.compose(store);
    EXPECT_EQ(store.size(), 3u * 4096);
    EXPECT_EQ(fold(0, 150), 101);  // 150 - 100 = 50, doubled 100, plus 1
    EXPECT_EQ(fold(0, 60), 1);     // below the offset: 0, then 0, then 1
    EXPECT_EQ(fold(1, 60), 51);
    EXPECT_EQ(fold(2, 4095), 4096);
    EXPECT_EQ(fold(0, 5000), 9801);  // above 4095: 4900, 9800, 9801
    // The mosaic: order 1 is R G / G B.
    std::uint16_t cell[4] = {150, 150, 150, 150};
    fold.applyMosaic(1, 2, 2, cell);
    EXPECT_EQ(cell[0], 101);
    EXPECT_EQ(cell[1], 141);
    EXPECT_EQ(cell[2], 141);
    EXPECT_EQ(cell[3], 151);
}

}  // namespace
}  // namespace halvec
