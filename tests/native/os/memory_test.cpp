/*
 * Checks that aligned blocks start on a 256-byte boundary and that the reported processor features
 * are consistent.
 */
#include "os/aligned_memory.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "os/cpu_features.h"

namespace halvec::os {
namespace {

TEST(AlignedMemory, EverySizeIsAlignedTo256)
{
    // 255, 256 and 257 lie around the alignment itself, where a rounding error would show.
    for (std::size_t size : {1u, 255u, 256u, 257u, 1000000u}) {
        auto p = makeAligned<std::uint8_t>(size);
        ASSERT_NE(p.get(), nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p.get()) % 256u, 0u) << size;
        p[size - 1] = 1;  // the whole size is usable (ASan checks)
    }
}

TEST(CpuFeatures, Avx2ImpliesTheOlderSets)
{
    const CpuFeatures f = probeCpuFeatures();
    // Without AVX2 there is nothing to compare, so the test also passes on older processors.
    if (f.avx2) {
        EXPECT_TRUE(f.sse41);
        EXPECT_TRUE(f.ssse3);
    }
    EXPECT_GE(logicalProcessorCount(), 1u);
}

}  // namespace
}  // namespace halvec::os
