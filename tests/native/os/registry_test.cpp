/*
 * Exercises registry keys through their whole life: opening and creating, typed values,
 * enumeration and deletion. The fixture clears the test's subtree in both hives before each test,
 * so every test has to create the keys it reads. Results are compared as Windows error codes,
 * since callers tell a missing name from a wrong type by them.
 */
#include "os/registry.h"

#include <gtest/gtest.h>

namespace halvec::os {
namespace {

class Registry : public ::testing::Test {
protected:
    // Natively the in-memory registry starts empty; under Wine the test's own keys are removed
    // (its own subtree: other suites share the prefix's registry).
    void SetUp() override
    {
        resetMemoryRegistry();
        // The results are ignored because the subtree need not exist yet.
        RegistryKey::deleteTree(Hive::CurrentUser, "Software\\HalvecTest\\os");
        RegistryKey::deleteTree(Hive::LocalMachine, "Software\\HalvecTest\\os");
    }
};

TEST_F(Registry, OpenWithoutCreateFailsUntilCreated)
{
    RegistryKey key;
    // The same path is opened twice: without the create flag it must fail and leave nothing
    // behind, with it the missing parents A and os are made too.
    EXPECT_EQ(key.open(Hive::CurrentUser, "Software\\HalvecTest\\os\\A\\B", false), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.open(Hive::CurrentUser, "Software\\HalvecTest\\os\\A\\B", true), ERROR_SUCCESS);
    RegistryKey again;
    EXPECT_EQ(again.open(Hive::CurrentUser, "software\\halvectest\\os\\a\\b", false),
              ERROR_SUCCESS);  // names ignore case
    // The path now exists under the current user, so finding it here would mean that the hives
    // share their keys.
    RegistryKey otherHive;
    EXPECT_EQ(otherHive.open(Hive::LocalMachine, "Software\\HalvecTest\\os\\A\\B", false), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, TypedValuesRoundTripAndWrongTypesAreRefused)
{
    RegistryKey key;
    ASSERT_EQ(key.open(Hive::LocalMachine, "Software\\HalvecTest\\os\\SYSTEM", true), ERROR_SUCCESS);
    ASSERT_EQ(key.setDword("FrontEnd", 6), ERROR_SUCCESS);
    ASSERT_EQ(key.setString("Name", "cam"), ERROR_SUCCESS);
    const std::uint8_t bytes[] = {1, 2, 3};
    ASSERT_EQ(key.setBinary("Blob", bytes, 3), ERROR_SUCCESS);

    DWORD d = 0;
    EXPECT_EQ(key.queryDword("frontend", d), ERROR_SUCCESS);
    EXPECT_EQ(d, 6u);
    std::string s;
    EXPECT_EQ(key.queryString("Name", s), ERROR_SUCCESS);
    EXPECT_EQ(s, "cam");
    // The name exists but holds a string, so the answer differs from the one for a missing value
    // below.
    EXPECT_EQ(key.queryDword("Name", d), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.queryDword("Blob", d), ERROR_INVALID_PARAMETER);  // 3 bytes are no DWORD
    EXPECT_EQ(key.queryDword("Missing", d), ERROR_FILE_NOT_FOUND);
    RegValue v;
    EXPECT_EQ(key.queryValue("Blob", v), ERROR_SUCCESS);
    EXPECT_EQ(v.type, RegType::Binary);
    EXPECT_EQ(v.data, std::vector<std::uint8_t>({1, 2, 3}));
}

TEST_F(Registry, EnumerateDeleteValueAndTree)
{
    RegistryKey key;
    ASSERT_EQ(key.open(Hive::CurrentUser, "Software\\HalvecTest\\os\\Vendor\\dshow\\Cam", true), ERROR_SUCCESS);
    key.setDword("b", 1);
    key.setDword("a", 2);
    RegistryKey parent;
    ASSERT_EQ(parent.open(Hive::CurrentUser, "Software\\HalvecTest\\os\\Vendor", false), ERROR_SUCCESS);
    std::vector<std::string> names;
    EXPECT_EQ(key.enumValueNames(names), ERROR_SUCCESS);
    // Just the count is checked, so the test does not depend on the order in which names are
    // listed.
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(parent.enumSubkeys(names), ERROR_SUCCESS);
    // The vector still held the two value names, so the call must replace its content. Cam is
    // missing because it is a grandchild, not a direct subkey.
    EXPECT_EQ(names, std::vector<std::string>({"dshow"}));

    EXPECT_EQ(key.deleteValue("a"), ERROR_SUCCESS);
    EXPECT_EQ(key.deleteValue("a"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegistryKey::deleteTree(Hive::CurrentUser, "Software\\HalvecTest\\os\\Vendor\\dshow"), ERROR_SUCCESS);
    DWORD d;
    // The exact code is left open; what matters is that a handle opened before the deletion no
    // longer yields the value.
    EXPECT_NE(key.queryDword("b", d), ERROR_SUCCESS);  // the open key is gone with its tree
}

}  // namespace
}  // namespace halvec::os
