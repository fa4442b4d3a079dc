// The cooler's target through the camera instance: kept in the store, so a camera opened in
// another process starts with it.

#include <gtest/gtest.h>

#include "property_camera.h"

namespace halvec::test {
namespace {

TEST(CoolingSettings, TargetSetWhileStoppedIsStoredAtOnceAndReadAtTheNextOpen)
{
    {
        ModelCamera c;
        ASSERT_NE(c.cam, nullptr);
        ASSERT_EQ(c->put_TECTarget(-125), S_OK);
        // Never started, so no stop flushes the settings: the store has it already.
        EXPECT_EQ(c.store->get_int("TECTarget", 0, -300, 400), -125);
        // A refused target leaves the stored one.
        EXPECT_EQ(c->put_TECTarget(-301), E_INVALIDARG);
        EXPECT_EQ(c.store->get_int("TECTarget", 0, -300, 400), -125);
    }
    ModelCamera reopened("VorkelAC", [](Implcfg& store) { store.put_int("TECTarget", -125); });
    ASSERT_NE(reopened.cam, nullptr);
    int target = 0;
    ASSERT_EQ(reopened->get_TECTarget(&target), S_OK);
    EXPECT_EQ(target, -125);
}

}  // namespace
}  // namespace halvec::test
