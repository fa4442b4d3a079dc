#include "runtime/cpu_policy.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "os/guid.h"
#include "os/thread.h"
#include "runtime/globals.h"
#include "runtime/log.h"
#include "runtime/power_scheme_api.h"
#include "runtime/runtime_platform.h"

namespace halvec {

namespace {

// The processor subgroup and its three idle settings.
constexpr GUID kProcessorSubgroup = {0x54533251, 0x82BE, 0x4824, {0x96, 0xC1, 0x47, 0xB6, 0x0B, 0x74, 0x0D, 0x00}};
constexpr GUID kIdleScaling = {0x6C2993B0, 0x8F48, 0x481F, {0xBC, 0xC6, 0x00, 0xDD, 0x27, 0x42, 0xAA, 0x06}};
constexpr GUID kIdleDemote = {0x4B92D758, 0x5A24, 0x4851, {0xA4, 0x70, 0x81, 0x5D, 0x78, 0xAE, 0xE1, 0x19}};
constexpr GUID kIdlePromote = {0x7B224883, 0xB3CC, 0x4D79, {0x81, 0x9F, 0x83, 0x74, 0x15, 0x2C, 0xBE, 0x7C}};

struct PowerSetting {
    bool ac;
    const GUID* setting;
    DWORD whileStreaming;  // scaling 0: never scale idle; thresholds 100: never demote or promote
};
constexpr std::array<PowerSetting, 6> kPowerSettings = {{
    {true, &kIdleScaling, 0},
    {true, &kIdleDemote, 100},
    {true, &kIdlePromote, 100},
    {false, &kIdleScaling, 0},
    {false, &kIdleDemote, 100},
    {false, &kIdlePromote, 100},
}};

// Samples of the usage thread's window (about 50 ms at one per slice).
constexpr std::size_t kUsageSamples = 50;
// At this load or more the machine is busy anyway, and the spinner yields.
constexpr int kBusyLoadPercent = 20;
// Priority of the usage thread: idle, so it only takes time nothing else wants.
constexpr int kIdlePriority = -15;

struct PowerSaved {
    bool changed = false;
    DWORD saved = 0;
};

std::array<PowerSaved, 6> g_powerSaved;
GUID g_savedScheme{};
std::unique_ptr<os::Thread> g_cpuUsageThread;
std::atomic<PowerSchemeApi*> g_powerApi{nullptr};

bool anyChanged()
{
    for (const PowerSaved& p : g_powerSaved)
        if (p.changed)
            return true;
    return false;
}

struct TimesSample {
    std::uint64_t idle = 0, kernel = 0, user = 0;
};

}  // namespace

void setPowerSchemeApi(PowerSchemeApi* api) { g_powerApi.store(api); }
PowerSchemeApi* powerSchemeApi() { return g_powerApi.load(); }

int cpuUsageLoad(std::uint64_t idleDiff, std::uint64_t kernelDiff, std::uint64_t userDiff)
{
    const auto total = static_cast<std::int64_t>(kernelDiff + userDiff);
    if (total <= 0)
        return 100;
    return static_cast<int>((total - static_cast<std::int64_t>(idleDiff)) * 100 / total);
}

void start_cpu_powrprof()
{
    if (logTraceOn())
        log_print("%s", "start_cpu_powrprof");
    for (PowerSaved& p : g_powerSaved)
        p.changed = false;
    PowerSchemeApi* api = powerSchemeApi();
    GUID scheme;
    if (!api || !api->getActiveScheme(scheme))
        return;
    for (std::size_t i = 0; i < kPowerSettings.size(); ++i) {
        const PowerSetting& s = kPowerSettings[i];
        DWORD v = 0;
        if (api->readValue(s.ac, scheme, kProcessorSubgroup, *s.setting, v) && v != s.whileStreaming)
            g_powerSaved[i] = PowerSaved{true, v};
    }
    if (!anyChanged())
        return;
    for (std::size_t i = 0; i < kPowerSettings.size(); ++i)
        if (g_powerSaved[i].changed)
            api->writeValueIndex(kPowerSettings[i].ac, scheme, kProcessorSubgroup, *kPowerSettings[i].setting,
                                 kPowerSettings[i].whileStreaming);
    api->setActiveScheme(scheme);  // the written values take effect on activation
    g_savedScheme = scheme;
}

void stop_cpu_powrprof()
{
    if (logTraceOn())
        log_print("%s", "stop_cpu_powrprof");
    PowerSchemeApi* api = powerSchemeApi();
    if (!api || !anyChanged())
        return;
    for (std::size_t i = 0; i < kPowerSettings.size(); ++i)
        if (g_powerSaved[i].changed)
            api->writeValueIndex(kPowerSettings[i].ac, g_savedScheme, kProcessorSubgroup, *kPowerSettings[i].setting,
                                 g_powerSaved[i].saved);
    for (PowerSaved& p : g_powerSaved)
        p.changed = false;
    // Re-activate only when the user did not switch schemes meanwhile.
    GUID active;
    if (api->getActiveScheme(active) && active == g_savedScheme)
        api->setActiveScheme(g_savedScheme);
}

void spin_1ms(bool yield)
{
    const std::int64_t start = perfCounter();
    const std::int64_t slice = g_qpcFrequency / 1000;
    for (;;) {
        if (yield)
            yieldSlice();
        if (perfCounter() - start > slice)
            return;
    }
}

void thread_cpu_usage()
{
    if (logTraceOn())
        log_print("%s: <--", "thread_cpu_usage");
    std::array<TimesSample, kUsageSamples> ring{};
    std::size_t taken = 0;
    while (g_cpuPolicyRefs.load() != 0) {
        TimesSample& newest = ring[taken % kUsageSamples];
        systemTimes(newest.idle, newest.kernel, newest.user);
        ++taken;
        if (taken < kUsageSamples) {
            spin_1ms(false);
            continue;
        }
        // The oldest sample in the ring is the one after the newest.
        const TimesSample& oldest = ring[taken % kUsageSamples];
        const int load = cpuUsageLoad(newest.idle - oldest.idle, newest.kernel - oldest.kernel,
                                      newest.user - oldest.user);
        spin_1ms(load >= kBusyLoadPercent);
    }
    if (logTraceOn())
        log_print("%s: -->", "thread_cpu_usage");
}

void cleanup_cpu_usage()
{
    if (logTraceOn())
        log_print("%s", "cleanup_cpu_usage");
    if (!g_cpuUsageThread)
        return;
    g_cpuUsageThread->join();
    g_cpuUsageThread.reset();
    unpinModule();
}

void cpu_policy(bool start, std::uint64_t modelFlags)
{
    if (modelFlags & kCpuPolicyDdrFlag)
        return;
    if (g_cpuPolicy == 1) {
        std::lock_guard<std::mutex> guard(g_csCpuPolicy);
        if (start) {
            if (++g_cpuPolicyRefs == 1)
                start_cpu_powrprof();
        } else if (g_cpuPolicyRefs.load() > 0) {  // an unmatched stop must not drive the count below 0
            if (g_cpuPolicyRefs-- == 1)
                stop_cpu_powrprof();
        }
    } else if (g_cpuPolicy == 2) {
        if (g_cpuCount < 2 || (modelFlags & kCpuPolicyNoUsageFlag))
            return;
        std::lock_guard<std::mutex> guard(g_csCpuPolicy);
        if (start) {
            if (++g_cpuPolicyRefs == 1) {
                // The thread keeps the module loaded until it was joined.
                pinModule();
                auto thread = std::make_unique<os::Thread>();
                if (thread->start([] { thread_cpu_usage(); })) {
                    thread->setPriority(kIdlePriority);
                    g_cpuUsageThread = std::move(thread);
                } else {
                    unpinModule();
                }
            }
        } else if (g_cpuPolicyRefs.load() > 0) {
            if (g_cpuPolicyRefs-- == 1)
                cleanup_cpu_usage();
        }
    }
}

void cpu_policy_unload()
{
    // Never block under the loader lock: a lock held now belongs to a thread that is starting or
    // stopping a camera, or to one that died with the process.
    std::unique_lock<std::mutex> guard(g_csCpuPolicy, std::try_to_lock);
    if (!guard.owns_lock())
        return;
    if (g_cpuPolicy == 2) {
        g_cpuPolicyRefs = 0;
        // A thread still here at detach means the process is ending (it keeps the module loaded
        // otherwise): its handle is abandoned, not waited for.
        (void)g_cpuUsageThread.release();
    } else if (g_cpuPolicy == 1 && anyChanged()) {
        g_cpuPolicyRefs = 0;
        stop_cpu_powrprof();
    }
}

bool cpuUsageThreadRunning()
{
    std::lock_guard<std::mutex> guard(g_csCpuPolicy);
    return g_cpuUsageThread != nullptr;
}

bool cpuPowerSettingsChanged()
{
    std::lock_guard<std::mutex> guard(g_csCpuPolicy);
    return anyChanged();
}

}  // namespace halvec
