// CPU power policy 1 against a fake power-scheme table, and the policy's gating and counting.
#include "runtime/cpu_policy.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "runtime/globals.h"
#include "runtime/power_scheme_api.h"

namespace halvec {
namespace {

constexpr GUID kBalanced = {0x381B4222, 0xF694, 0x41F0, {0x96, 0x85, 0xFF, 0x5B, 0xB2, 0x60, 0xDF, 0x2E}};
constexpr GUID kSaver = {0xA1841308, 0x3541, 0x4FAB, {0xBC, 0x81, 0xF7, 0x15, 0x56, 0xF2, 0x0B, 0x4A}};
constexpr GUID kScaling = {0x6C2993B0, 0x8F48, 0x481F, {0xBC, 0xC6, 0x00, 0xDD, 0x27, 0x42, 0xAA, 0x06}};
constexpr GUID kDemote = {0x4B92D758, 0x5A24, 0x4851, {0xA4, 0x70, 0x81, 0x5D, 0x78, 0xAE, 0xE1, 0x19}};
constexpr GUID kPromote = {0x7B224883, 0xB3CC, 0x4D79, {0x81, 0x9F, 0x83, 0x74, 0x15, 0x2C, 0xBE, 0x7C}};

// GUID has no ordering of its own. Comparing raw bytes is not a numeric order, but it is
// consistent, and that is all the map needs.
bool less(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) < 0; }
struct GuidLess {
    // Compares scheme, then AC flag, then setting, moving on only when the earlier parts are
    // equal. It must stay a strict ordering, or lookups in the map would miss entries that exist.
    bool operator()(const std::tuple<GUID, bool, GUID>& a, const std::tuple<GUID, bool, GUID>& b) const
    {
        if (less(std::get<0>(a), std::get<0>(b)) || less(std::get<0>(b), std::get<0>(a)))
            return less(std::get<0>(a), std::get<0>(b));
        if (std::get<1>(a) != std::get<1>(b))
            return std::get<1>(a) < std::get<1>(b);
        return less(std::get<2>(a), std::get<2>(b));
    }
};

// Power schemes keyed by (scheme, AC, setting); records writes and activations.
class FakeSchemes : public PowerSchemeApi {
public:
    std::map<std::tuple<GUID, bool, GUID>, DWORD, GuidLess> values;
    GUID active = kBalanced;
    bool hasActive = true;
    int writes = 0, activations = 0;

    // The scheme is filled in even when hasActive is false, so callers have to go by the return
    // value.
    bool getActiveScheme(GUID& s) override
    {
        s = active;
        return hasActive;
    }
    void setActiveScheme(const GUID& s) override
    {
        ++activations;
        active = s;
    }
    // The subgroup GUID is ignored, because the setting GUID is enough to tell the entries apart.
    // A missing entry returns false and leaves v unchanged.
    bool readValue(bool ac, const GUID& scheme, const GUID&, const GUID& setting, DWORD& v) override
    {
        const auto it = values.find({scheme, ac, setting});
        if (it == values.end())
            return false;
        v = it->second;
        return true;
    }
    // Counts every call, including one that stores the value already there, so redundant writes by
    // the policy become visible.
    void writeValueIndex(bool ac, const GUID& scheme, const GUID&, const GUID& setting, DWORD v) override
    {
        ++writes;
        values[{scheme, ac, setting}] = v;
    }
    // Sets the same three values for AC and DC directly in the map, leaving the write counter at
    // 0.
    void fill(const GUID& scheme, DWORD scaling, DWORD demote, DWORD promote)
    {
        for (bool ac : {true, false}) {
            values[{scheme, ac, kScaling}] = scaling;
            values[{scheme, ac, kDemote}] = demote;
            values[{scheme, ac, kPromote}] = promote;
        }
    }
    // The lookup inserts a 0 for a missing entry, so a check against 0 means something only for a
    // scheme that was filled first.
    DWORD at(const GUID& scheme, bool ac, const GUID& setting) { return values[{scheme, ac, setting}]; }
};

class CpuPolicyTest : public ::testing::Test {
protected:
    // The reset has to come first, since it would undo the policy and processor count set after
    // it. Four processors stand for an ordinary machine.
    void SetUp() override
    {
        resetProcessGlobals();
        g_cpuPolicy = 1;
        g_cpuCount = 4;
        setPowerSchemeApi(&fake_);
    }
    void TearDown() override
    {
        // The fake is detached before the fixture, which owns it, is destroyed; otherwise the
        // global pointer would outlive its object.
        setPowerSchemeApi(nullptr);
        resetProcessGlobals();
    }
    FakeSchemes fake_;
};

TEST_F(CpuPolicyTest, SettingsHeldWhileAnyCameraStreams)
{
    fake_.fill(kBalanced, 50, 40, 60);
    cpu_policy(true, 0);
    EXPECT_EQ(fake_.at(kBalanced, true, kScaling), 0u);
    EXPECT_EQ(fake_.at(kBalanced, false, kDemote), 100u);
    EXPECT_EQ(fake_.at(kBalanced, true, kPromote), 100u);
    // All the changed values take effect through a single activation of the scheme.
    EXPECT_EQ(fake_.activations, 1);
    cpu_policy(true, 0);  // a second camera
    // The count goes from 2 to 1 here, and the old values return only when it reaches 0.
    cpu_policy(false, 0);
    EXPECT_EQ(fake_.at(kBalanced, true, kScaling), 0u) << "one camera still streams";
    cpu_policy(false, 0);
    EXPECT_EQ(fake_.at(kBalanced, true, kScaling), 50u);
    EXPECT_EQ(fake_.at(kBalanced, false, kDemote), 40u);
    EXPECT_EQ(fake_.at(kBalanced, false, kPromote), 60u);
    EXPECT_EQ(g_cpuPolicyRefs.load(), 0);
}

TEST_F(CpuPolicyTest, OnlyChangedEntriesAreWrittenAndRestored)
{
    fake_.fill(kBalanced, 0, 100, 100);
    cpu_policy(true, 0);
    cpu_policy(false, 0);
    EXPECT_EQ(fake_.writes, 0) << "already at the streaming values";
    EXPECT_EQ(fake_.activations, 0);

    // One entry is off its streaming value, so the start writes once (30 to 100) and the stop
    // writes once more (back to 30), for a total of 2.
    fake_.values[{kBalanced, false, kDemote}] = 30;  // only DC demote differs
    cpu_policy(true, 0);
    EXPECT_EQ(fake_.writes, 1);
    cpu_policy(false, 0);
    EXPECT_EQ(fake_.writes, 2);
    EXPECT_EQ(fake_.at(kBalanced, false, kDemote), 30u);
}

TEST_F(CpuPolicyTest, SchemeSwitchedWhileStreaming)
{
    fake_.fill(kBalanced, 50, 40, 60);
    fake_.fill(kSaver, 70, 20, 20);
    cpu_policy(true, 0);
    fake_.active = kSaver;  // the user picks another scheme
    const int activations = fake_.activations;
    // The stop must restore the scheme it changed, not the one active now. It also must not
    // activate the old scheme, as that would undo the user's choice.
    cpu_policy(false, 0);
    EXPECT_EQ(fake_.at(kBalanced, true, kScaling), 50u) << "the old scheme gets its values back";
    EXPECT_TRUE(fake_.active == kSaver) << "the new scheme stays active";
    EXPECT_EQ(fake_.activations, activations);
    EXPECT_EQ(fake_.at(kSaver, true, kScaling), 70u);
}

TEST_F(CpuPolicyTest, NoActiveSchemeChangesNothing)
{
    fake_.fill(kBalanced, 50, 40, 60);
    // Without an active scheme there is nothing to save or restore, so the start and the stop must
    // both leave the table alone.
    fake_.hasActive = false;
    cpu_policy(true, 0);
    cpu_policy(false, 0);
    EXPECT_EQ(fake_.writes, 0);
}

TEST_F(CpuPolicyTest, GatingByPolicyAndModelFlags)
{
    struct Case {
        std::uint32_t policy;
        std::uint64_t flags;
        bool changes;
    };
    const Case cases[] = {
        {1, 0, true},
        {1, kCpuPolicyDdrFlag, false},     // frames wait in the camera: never touched
        {1, kCpuPolicyNoUsageFlag, true},  // only policy 2 looks at this flag
        {0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        // Each case has its own fake, so its write counter starts at 0.
        FakeSchemes fake;
        fake.fill(kBalanced, 50, 40, 60);
        setPowerSchemeApi(&fake);
        g_cpuPolicy = c.policy;
        cpu_policy(true, c.flags);
        EXPECT_EQ(fake.writes > 0, c.changes);
        // A start that is gated off must not be counted either, and the matching stop with the
        // same flags must then leave the count at 0.
        EXPECT_EQ(g_cpuPolicyRefs.load(), c.changes ? 1 : 0);
        cpu_policy(false, c.flags);
        EXPECT_EQ(g_cpuPolicyRefs.load(), 0);
        // The local fake dies at the end of this pass, so the global pointer goes back to the
        // fixture's one first.
        setPowerSchemeApi(&fake_);
    }
}

TEST_F(CpuPolicyTest, UnmatchedStopKeepsTheCountAtZero)
{
    fake_.fill(kBalanced, 50, 40, 60);
    // If the count fell to -1 here, the next start would only bring it to 0 and would not be
    // treated as the first one.
    cpu_policy(false, 0);
    EXPECT_EQ(g_cpuPolicyRefs.load(), 0);
    cpu_policy(true, 0);
    EXPECT_EQ(fake_.at(kBalanced, true, kScaling), 0u) << "the next start still switches the policy on";
    cpu_policy(false, 0);
}

TEST_F(CpuPolicyTest, UnloadRestoresWhatAStreamingCameraChanged)
{
    fake_.fill(kBalanced, 50, 40, 60);
    cpu_policy(true, 0);
    // Unloading does not wait for the missing stop: it restores the values, clears the count and
    // forgets the saved state.
    cpu_policy_unload();
    EXPECT_EQ(fake_.at(kBalanced, true, kScaling), 50u);
    EXPECT_EQ(fake_.at(kBalanced, false, kPromote), 60u);
    EXPECT_EQ(g_cpuPolicyRefs.load(), 0);
    EXPECT_FALSE(cpuPowerSettingsChanged());
}

TEST(CpuUsageLoad, PercentOfBusyTime)
{
    struct Case {
        std::uint64_t idle, kernel, user;
        int load;
    };
    // Kernel time includes idle time, so busy time is kernel + user - idle out of kernel + user.
    // The last case has a total of 0, which must be answered without dividing.
    const Case cases[] = {
        {50, 80, 20, 50},  // (80 + 20 - 50) * 100 / 100
        {100, 100, 0, 0},  // idle all along
        {0, 30, 70, 100},
        {0, 0, 0, 100},  // no time passed: reads as busy, the spinner yields
    };
    for (const Case& c : cases)
        EXPECT_EQ(cpuUsageLoad(c.idle, c.kernel, c.user), c.load);
}

TEST(CpuPolicyPolicy2, SingleProcessorAndOptedOutModelsStartNoThread)
{
    // This test does not use the fixture, so it resets the globals itself, both here and at the
    // end.
    resetProcessGlobals();
    g_cpuPolicy = 2;
    g_cpuCount = 1;
    cpu_policy(true, 0);
    EXPECT_FALSE(cpuUsageThreadRunning());
    EXPECT_EQ(g_cpuPolicyRefs.load(), 0);
    // With four processors the first obstacle is gone, so in the next two calls only the model
    // flag can keep the thread from starting.
    g_cpuCount = 4;
    cpu_policy(true, kCpuPolicyNoUsageFlag);
    EXPECT_FALSE(cpuUsageThreadRunning());
    cpu_policy(true, kCpuPolicyDdrFlag);
    EXPECT_FALSE(cpuUsageThreadRunning());
    resetProcessGlobals();
}

}  // namespace
}  // namespace halvec
