/*
 * Each allocation function defined here passes its requested size to note() before forwarding to
 * glibc, so between a reset and a read two atomics gather the requests of every thread.
 */
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HALVEC_COUNTS_ALLOCATIONS 0
#else
#define HALVEC_COUNTS_ALLOCATIONS 1
#endif

namespace {

std::atomic<long> g_allocations{0};
std::atomic<std::size_t> g_largest{0};

// Nothing calls this when the hooks below are compiled out, hence the attribute.
[[maybe_unused]] void note(std::size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once n is stored or a size at least as
    // large is there: over 500, 300 changes nothing and 800 replaces it.
    while (n > seen && !g_largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
}

}  // namespace

#if HALVEC_COUNTS_ALLOCATIONS
// glibc's own entry points; the process's allocations reach them through these.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n)
{
    note(n);
    return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n)
{
    note(count * n);
    return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n)
{
    // A resize counts as a new allocation of its full size: growing 100 bytes to 150 notes 150.
    note(n);
    return __libc_realloc(p, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n)
{
    note(n);
    return __libc_memalign(alignment, n);
}
void* memalign(std::size_t alignment, std::size_t n)
{
    note(n);
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n)
{
    note(n);
    *out = __libc_memalign(alignment, n);
    return *out ? 0 : 12;  // ENOMEM
}
// Frees leave the count alone, so it is a total, not the number of live blocks.
void free(void* p) { __libc_free(p); }
}
#endif

namespace halvec::test {

bool allocationsCounted() { return HALVEC_COUNTS_ALLOCATIONS != 0; }

void resetAllocations()
{
    g_allocations.store(0);
    g_largest.store(0);
}

AllocationCount allocationsSinceReset() { return {g_allocations.load(), g_largest.load()}; }

}  // namespace halvec::test
