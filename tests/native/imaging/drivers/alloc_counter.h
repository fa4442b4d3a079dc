#pragma once
// Every heap allocation of the process, counted by a malloc of this binary's own that forwards to
// the C library (operator new and the aligned buffers reach it alike). Linked into the allocation
// test and the imaging benchmarks; under the sanitizers, which own malloc, nothing is counted.

#include <cstddef>

namespace halvec::test {

struct AllocationCount {
    long count = 0;           // allocations since the last reset
    std::size_t largest = 0;  // bytes of the largest of them
};

// False in sanitizer builds: the counts then stay zero.
bool allocationsCounted();
void resetAllocations();
AllocationCount allocationsSinceReset();

}  // namespace halvec::test
