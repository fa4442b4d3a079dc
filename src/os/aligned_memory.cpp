#include "os/aligned_memory.h"

#include <cstdlib>

#if defined(_WIN32)
#include <malloc.h>
#endif

namespace halvec::os {

void* alignedAlloc(std::size_t size)
{
    if (size == 0)
        size = 1;
#if defined(_WIN32)
    return _aligned_malloc(size, kBufferAlignment);
#else
    const std::size_t rounded = (size + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    return std::aligned_alloc(kBufferAlignment, rounded);
#endif
}

void alignedFree(void* p)
{
#if defined(_WIN32)
    _aligned_free(p);
#else
    std::free(p);
#endif
}

}  // namespace halvec::os
