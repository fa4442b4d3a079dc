// Log line formats, cuts and line classes, against hand-written expected lines.
#include "runtime/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "os/debug_output.h"
#include "os/thread.h"
#include "os/tick.h"
#include "runtime/globals.h"

namespace halvec {
namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedFlags_ = g_sdkFlags;
        os::setDebugOutputSink([this](std::string_view s) { debugLines_.emplace_back(s); });
        tid_ = std::to_string(os::currentThreadId());
    }
    void TearDown() override
    {
        if (g_logFile)
            std::fclose(g_logFile);
        g_logFile = nullptr;
        g_sdkFlags = savedFlags_;
        os::setDebugOutputSink({});
        os::setTickSource({});
        setLocalTimeSource({});
    }
    void useFile() { g_logFile = std::tmpfile(); }
    std::string fileText()
    {
        std::fflush(g_logFile);
        std::rewind(g_logFile);
        std::string text;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, g_logFile)) > 0)
            text.append(buf, n);
        return text;
    }
    void fixTick(std::uint32_t t)
    {
        os::setTickSource([t] { return t; });
    }

    std::uint32_t savedFlags_ = 0;
    std::vector<std::string> debugLines_;
    std::string tid_;
};

TEST_F(LogTest, TickStampsInFileAndDebuggerForms)
{
    struct Case {
        std::uint32_t tick;
        const char* stamp;
    };
    // Hours count from system start and are not wrapped at 24; the 32-bit tick wraps after
    // 4294967295 ms = 1193 h 2 min 47.295 s.
    const Case cases[] = {
        {0, "[0:00:00.000]"},
        {3723004, "[1:02:03.004]"},     // 1 h + 2 min + 3 s + 4 ms
        {108000000, "[30:00:00.000]"},  // 30 hours of uptime
        {0xFFFFFFFFu, "[1193:02:47.295]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        fixTick(c.tick);
        debugLines_.clear();
        g_logFile = nullptr;
        g_sdkFlags = 0;
        log_print("%s: busy", "OpenInternalHandle");
        ASSERT_EQ(debugLines_.size(), 1u);
        EXPECT_EQ(debugLines_[0], std::string("#:") + c.stamp + "[" + tid_ + "]OpenInternalHandle: busy\n");

        useFile();
        log_print("seq = %u, ts = %llu", 7u, 123456789012ull);
        EXPECT_EQ(fileText(), std::string(c.stamp) + "[" + tid_ + "]seq = 7, ts = 123456789012\n");
        EXPECT_TRUE(debugLines_.size() == 1u) << "a line with a file open must not reach the debugger";
        std::fclose(g_logFile);
        g_logFile = nullptr;
    }
}

TEST_F(LogTest, CalendarStampOnlyInTheFile)
{
    setLocalTimeSource([] { return LogLocalTime{3, 7, 9, 5, 2, 45}; });
    fixTick(3723004);
    g_sdkFlags = LOG_ERROR | LOG_LOCALTIME;
    useFile();
    log_print("%s: failed", "HrOpen");
    EXPECT_EQ(fileText(), "[0307T09:05:02.045][" + tid_ + "]HrOpen: failed\n");

    // Without a file the debugger form keeps the tick stamp, whatever the calendar bit says.
    std::fclose(g_logFile);
    g_logFile = nullptr;
    log_print("%s: failed", "HrOpen");
    ASSERT_EQ(debugLines_.size(), 1u);
    EXPECT_EQ(debugLines_[0], "#:[1:02:03.004][" + tid_ + "]HrOpen: failed\n");
}

TEST_F(LogTest, OverlongMessagesAreCut)
{
    fixTick(0);
    const std::string longText(3000, 'a');
    useFile();
    log_print("%s", longText.c_str());
    const std::string prefix = "[0:00:00.000][" + tid_ + "]";
    EXPECT_EQ(fileText(), prefix + std::string(2047, 'a') + "\n");

    std::fclose(g_logFile);
    g_logFile = nullptr;
    log_print("%s", longText.c_str());
    ASSERT_EQ(debugLines_.size(), 1u);
    // The whole debugger line, stamp included, fits 2048 bytes with its terminator.
    const std::string dbgPrefix = "#:[0:00:00.000][" + tid_ + "]";
    EXPECT_EQ(debugLines_[0], dbgPrefix + std::string(2047 - dbgPrefix.size(), 'a'));
}

TEST_F(LogTest, ApiLines)
{
    fixTick(0);
    useFile();
    log_api("Ferrux_Open", "%s", "$usb#1;registry=");
    log_api("Ferrux_put_HZ", "%d, %d", 5, 2);
    log_api("NoUnderscore", "%d", 1);
    const std::string p = "[0:00:00.000][" + tid_ + "]";
    EXPECT_EQ(fileText(), p + "Ferrux_Open: arg = ($usb#1;registry=)\n" + p + "Ferrux_put_HZ: arg = (5, 2)\n");
}

TEST(LogClasses, FlagWordsDecideWhichClassesWrite)
{
    struct Case {
        std::uint32_t flags;
        bool error, debug, verbose, trace, traceError;
    };
    const Case cases[] = {
        {0, false, false, false, false, false},
        {LOG_ERROR, true, false, false, false, false},
        {LOG_DEBUG, true, true, false, false, false},
        {LOG_VERBOSE, true, true, true, false, false},
        {LOG_TRACE, false, false, false, false, false},            // trace alone needs a level
        {LOG_TRACE | LOG_ERROR, true, false, false, false, true},  // no trace line at the error level
        {LOG_TRACE | LOG_DEBUG, true, true, false, true, true},
        {LOG_TRACE | LOG_VERBOSE, true, true, true, true, true},
        {OPT_LOGLUT | OPT_IPP | OPT_SIMD | LOG_LOCALTIME, false, false, false, false, false},
    };
    const std::uint32_t saved = g_sdkFlags;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        g_sdkFlags = c.flags;
        EXPECT_EQ(logErrorOn(), c.error);
        EXPECT_EQ(logDebugOn(), c.debug);
        EXPECT_EQ(logVerboseOn(), c.verbose);
        EXPECT_EQ(logTraceOn(), c.trace);
        EXPECT_EQ(logTraceErrorOn(), c.traceError);
    }
    g_sdkFlags = saved;
}

}  // namespace
}  // namespace halvec
