#include "runtime/globals.h"

namespace halvec {

// The option bits start set so that code running without the DLL's start-up (the native tests)
// may use its vector kernels; start-up sets them itself.
std::uint32_t g_sdkFlags = OPT_IPP | OPT_SIMD;
std::uint32_t g_cpuCount = 0;
bool g_hasAVX2 = false;
bool g_hasSSE41 = false;
bool g_hasSSSE3 = false;
bool g_defectEnable = true;
bool g_pipelineWB = true;
bool g_pipelineMatrix = true;
bool g_ispWB = true;
bool g_ispMatrix = true;
bool g_ispGamma = true;
std::uint32_t g_frontEnd = 4;
std::uint32_t g_backEnd = 3;
std::uint32_t g_realTime = 0;
std::int32_t g_slowGrab = -1;
std::uint32_t g_cpuPolicy = 1;
std::int64_t g_qpcFrequency = 0;

std::mutex g_csCpuPolicy;
std::atomic<std::int32_t> g_cpuPolicyRefs{0};

void resetProcessGlobals()
{
    g_sdkFlags = OPT_IPP | OPT_SIMD;
    g_cpuCount = 0;
    g_hasAVX2 = g_hasSSE41 = g_hasSSSE3 = false;
    g_defectEnable = true;
    g_pipelineWB = g_pipelineMatrix = true;
    g_ispWB = g_ispMatrix = g_ispGamma = true;
    g_frontEnd = 4;
    g_backEnd = 3;
    g_realTime = 0;
    g_slowGrab = -1;
    g_cpuPolicy = 1;
    g_qpcFrequency = 0;
    g_cpuPolicyRefs = 0;
}

}  // namespace halvec
