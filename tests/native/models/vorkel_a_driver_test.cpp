// The VorkelA model classes on their simulated boards.

#include "vorkel_a_rig.h"

namespace halvec::test {
namespace {

TEST(VorkelAOpen, FirstBoardOpensAtTheFirstReadAndWritesModeOne)
{
    VorkelARig<CVorkelAC> rig;
    EXPECT_EQ(rig.open(), S_OK);
    EXPECT_EQ(rig.writesTo(0x0400), std::vector<std::uint16_t>{1});
    EXPECT_TRUE(rig.rejections().empty());
}

}  // namespace
}  // namespace halvec::test
