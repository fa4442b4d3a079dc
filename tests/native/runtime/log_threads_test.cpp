// Log lines written from several threads at once stay whole, one per line.
#include "runtime/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/globals.h"

namespace halvec {
namespace {

TEST(LogThreads, ConcurrentLinesStayWhole)
{
    const std::uint32_t saved = g_sdkFlags;
    g_sdkFlags = LOG_DEBUG;
    g_logFile = std::tmpfile();
    ASSERT_NE(g_logFile, nullptr);
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                log_print("%s: thread %d line %d %s", "worker", t, i, std::string(100, 'a' + t).c_str());
        });
    for (auto& th : threads)
        th.join();
    std::rewind(g_logFile);
    std::string text;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, g_logFile)) > 0;)
        text.append(buf, n);
    std::fclose(g_logFile);
    g_logFile = nullptr;
    g_sdkFlags = saved;

    const std::regex line(R"(\[\d+:\d\d:\d\d\.\d\d\d\]\[\d+\]worker: thread (\d) line (\d+) ([a-d])\3{99})");
    std::istringstream in(text);
    int count = 0;
    for (std::string l; std::getline(in, l); ++count) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        EXPECT_EQ(m[3].str()[0], 'a' + std::stoi(m[1].str())) << "a line mixed with another thread's";
    }
    EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
}  // namespace halvec
