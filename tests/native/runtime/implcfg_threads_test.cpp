// The store used from several threads at once: host-thread setters, registry-caching getters
// and a frame-path writer, as the camera instance and the pipeline use it.
#include "runtime/implcfg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "os/registry.h"

namespace halvec {
namespace {

TEST(ImplcfgThreads, ConcurrentWritersReadersAndDumps)
{
    os::resetMemoryRegistry();
    {
        os::RegistryKey k;
        ASSERT_EQ(k.open(os::Hive::CurrentUser, "Software\\Threads", true), ERROR_SUCCESS);
        for (int i = 0; i < 64; ++i)
            k.setDword("reg" + std::to_string(i), static_cast<DWORD>(i));
    }
    Implcfg cfg(u"Cam", u"$id;registry=Software\\Threads");
    constexpr int kThreads = 4;
    constexpr int kRounds = 400;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&cfg, &wrong, t] {
            for (int i = 0; i < kRounds; ++i) {
                const std::string own = "t" + std::to_string(t) + "_" + std::to_string(i % 32);
                cfg.put_uint(own, static_cast<std::uint32_t>(i));
                if (cfg.get_uint(own, 0xFFFF, 0, 0xFFFFFFFFu) != static_cast<std::uint32_t>(i))
                    ++wrong;
                // Registry-cached reads write into the tree as well.
                const int r = i % 64;
                if (cfg.get_int("reg" + std::to_string(r), -1, -1, 1000) != r)
                    ++wrong;
                const std::uint16_t low[4] = {1, 2, 3, 4}, high[4] = {5, 6, 7, 8};
                cfg.put_level_range(1, low, high);
                cfg.bRaw = (i & 1) != 0;
                if (i % 100 == 0 && FAILED(cfg.dump(nullptr)))
                    ++wrong;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(cfg.dump(nullptr), S_OK);
    os::RegistryKey k;
    ASSERT_EQ(k.open(os::Hive::CurrentUser, "Software\\Threads", false), ERROR_SUCCESS);
    DWORD v = 0;
    EXPECT_EQ(k.queryDword("t3_31", v), ERROR_SUCCESS);
    EXPECT_EQ(v, 383u);  // the last round i < 400 with i % 32 == 31
    os::resetMemoryRegistry();
}

}  // namespace
}  // namespace halvec
