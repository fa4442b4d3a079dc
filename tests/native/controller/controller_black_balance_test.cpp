// Black offsets across pipeline re-creation on a model with an 8-bit and a 12-bit readout: they
// live on the scale of the pipeline's depth, are stored per pixel format, and follow a change of
// depth.

#include <gtest/gtest.h>

#include "pipeline/pipeline.h"
#include "controller/pl_base.h"
#include "pipeline/pl_codes.h"
#include "runtime/implcfg.h"
#include "scripted_controller.h"

namespace halvec {
namespace {

TEST(ControllerBlackBalance, OffsetsFollowTheDepthAndAreStoredPerFormat)
{
    ModelEntryInfo model = test::scriptedModel(MF_SENSOR0 | MF_RAW8 | MF_RAW12, 64, 48);
    model.previewCount = 2;
    model.res[1] = {32, 24};
    auto store = Implcfg::inMemory(u"ScriptedCam");
    test::ScriptedController pl(&model, store.get(), BAYER_RGGB);
    pl.PlbLoadCfg(0);
    ASSERT_TRUE(pl.PlbInit(PF_RAW12, false));
    ASSERT_NE(pl.pipe16, nullptr);
    const std::uint16_t deep[3] = {160, 320, 480};
    ASSERT_EQ(pl.PlbPutBlackBalance(deep), S_OK);
    EXPECT_FALSE(pl.PlbInit(PF_RAW12, false));  // nothing changed: the pipeline stays

    // Another resolution at the same depth keeps the 12-bit values.
    pl.resIndex = 1;
    ASSERT_TRUE(pl.PlbInit(PF_RAW12, false));
    std::uint16_t got[3] = {};
    ASSERT_EQ(pl.PlbGetBlackBalance(got), S_OK);
    EXPECT_EQ(got[0], 160);
    EXPECT_EQ(got[2], 480);

    // To 8 bits: divided by 16, and the 12-bit values kept under the keys of format 2.
    ASSERT_TRUE(pl.PlbInit(PF_RAW8, false));
    ASSERT_NE(pl.pipe8, nullptr);
    ASSERT_EQ(pl.PlbGetBlackBalance(got), S_OK);
    EXPECT_EQ(got[0], 10);
    EXPECT_EQ(got[1], 20);
    EXPECT_EQ(got[2], 30);
    EXPECT_EQ(store->get_ushort("BBR2", 0, 0, 0xFFFF), 160);
    EXPECT_EQ(store->get_ushort("BBG2", 0, 0, 0xFFFF), 320);
    EXPECT_EQ(store->get_ushort("BBB2", 0, 0, 0xFFFF), 480);

    // Back up: multiplied by 16.
    ASSERT_TRUE(pl.PlbInit(PF_RAW12, false));
    ASSERT_EQ(pl.PlbGetBlackBalance(got), S_OK);
    EXPECT_EQ(got[1], 320);
}

}  // namespace
}  // namespace halvec
