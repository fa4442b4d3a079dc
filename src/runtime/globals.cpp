#include "runtime/globals.h"

namespace halvec {

std::uint32_t g_sdkFlags = OPT_IPP | OPT_SIMD;
std::uint32_t g_cpuCount = 1;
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
std::uint32_t g_backEnd = 0;
std::uint32_t g_realTime = 0;
std::uint32_t g_slowGrab = 0;
std::uint32_t g_cpuPolicy = 0;

}  // namespace halvec
