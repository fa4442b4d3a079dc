// CPU policy 2: one usage thread for all streaming cameras, joined at the last stop.
#include <gtest/gtest.h>

#include "runtime/cpu_policy.h"
#include "runtime/globals.h"
#include "runtime/runtime_platform.h"

namespace halvec {
namespace {

TEST(CpuUsageThread, StartedOnceAndJoinedAtTheLastStop)
{
    resetProcessGlobals();
    g_cpuPolicy = 2;
    g_cpuCount = 4;
    g_qpcFrequency = perfFrequency();
    cpu_policy(true, 0);
    EXPECT_TRUE(cpuUsageThreadRunning());
    cpu_policy(true, 0);
    EXPECT_EQ(g_cpuPolicyRefs.load(), 2);
    cpu_policy(false, 0);
    EXPECT_TRUE(cpuUsageThreadRunning());
    cpu_policy(false, 0);
    EXPECT_FALSE(cpuUsageThreadRunning());
    EXPECT_EQ(g_cpuPolicyRefs.load(), 0);
    // A new first start brings a new thread.
    cpu_policy(true, 0);
    EXPECT_TRUE(cpuUsageThreadRunning());
    cpu_policy(false, 0);
    EXPECT_FALSE(cpuUsageThreadRunning());
    resetProcessGlobals();
}

}  // namespace
}  // namespace halvec
