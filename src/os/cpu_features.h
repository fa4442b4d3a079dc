#pragma once
// Processor facts: logical processor count and the vector features the kernels choose by.

#include <cstdint>

namespace halvec::os {

struct CpuFeatures {
    bool sse41 = false;
    bool ssse3 = false;
    bool avx2 = false;  // only when the OS also saves the AVX register state (XGETBV)
};

CpuFeatures probeCpuFeatures();
std::uint32_t logicalProcessorCount();

}  // namespace halvec::os
