#include "os/cpu_features.h"

#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace halvec::os {

CpuFeatures probeCpuFeatures()
{
    CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return f;
    f.ssse3 = (ecx >> 9) & 1u;
    f.sse41 = (ecx >> 19) & 1u;
    const bool osxsave = (ecx >> 27) & 1u;
    const bool avx = (ecx >> 28) & 1u;
    bool osSavesAvx = false;
    if (osxsave && avx) {
        // XCR0 bits 1 (SSE) and 2 (AVX): the OS saves the 256-bit register state on a switch.
        unsigned lo = 0, hi = 0;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        osSavesAvx = (lo & 0x6u) == 0x6u;
    }
    if (osSavesAvx && __get_cpuid_max(0, nullptr) >= 7) {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        f.avx2 = (ebx >> 5) & 1u;
    }
#endif
    return f;
}

std::uint32_t logicalProcessorCount()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1u;
}

}  // namespace halvec::os
