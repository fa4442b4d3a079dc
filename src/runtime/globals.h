#pragma once
// Process-wide option word and switches: written once while the DLL attaches to the process,
// before any other thread of the system exists, and read-only afterwards.

#include <atomic>
#include <cstdint>
#include <mutex>

namespace halvec {

// Bits of g_sdkFlags.
inline constexpr std::uint32_t LOG_ERROR = 0x100;
inline constexpr std::uint32_t LOG_DEBUG = 0x200;
inline constexpr std::uint32_t OPT_LOGLUT = 0x1000;
inline constexpr std::uint32_t OPT_IPP = 0x2000;
inline constexpr std::uint32_t OPT_SIMD = 0x4000;
inline constexpr std::uint32_t LOG_VERBOSE = 0x8000;
inline constexpr std::uint32_t LOG_TRACE = 0x10000;
inline constexpr std::uint32_t LOG_LOCALTIME = 0x20000;

extern std::uint32_t g_sdkFlags;
extern std::uint32_t g_cpuCount;
extern bool g_hasAVX2;
extern bool g_hasSSE41;
extern bool g_hasSSSE3;
extern bool g_defectEnable;
extern bool g_pipelineWB;
extern bool g_pipelineMatrix;
extern bool g_ispWB;
extern bool g_ispMatrix;
extern bool g_ispGamma;
extern std::uint32_t g_frontEnd;
extern std::uint32_t g_backEnd;
extern std::uint32_t g_realTime;
extern std::int32_t g_slowGrab;    // ms the grab loop sleeps before each bulk read; -1 none
extern std::uint32_t g_cpuPolicy;  // 0 none, 1 power settings, 2 usage thread
extern std::int64_t g_qpcFrequency;

// The CPU power policy's lock and its count of started cameras.
extern std::mutex g_csCpuPolicy;
extern std::atomic<std::int32_t> g_cpuPolicyRefs;

// Restores the values the globals have when the DLL is loaded (tests run start-up repeatedly).
void resetProcessGlobals();

}  // namespace halvec
