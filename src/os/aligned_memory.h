#pragma once
// Buffers aligned to 256 bytes, the alignment of every frame buffer and pipeline table.

#include <cstddef>
#include <memory>

namespace halvec::os {

inline constexpr std::size_t kBufferAlignment = 256;

// Null when memory runs out; release with alignedFree.
void* alignedAlloc(std::size_t size);
void alignedFree(void* p);

struct AlignedDeleter {
    void operator()(void* p) const { alignedFree(p); }
};
template <typename T>
using AlignedPtr = std::unique_ptr<T[], AlignedDeleter>;

template <typename T>
AlignedPtr<T> makeAligned(std::size_t count)
{
    return AlignedPtr<T>(static_cast<T*>(alignedAlloc(count * sizeof(T))));
}

}  // namespace halvec::os
