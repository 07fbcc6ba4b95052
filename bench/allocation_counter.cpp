/*
 * Replaces the program's global operator new and delete with malloc and free, adding to one atomic
 * total while the allocating thread has its own flag on.
 */
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

thread_local bool counting_here = false;
std::atomic<int> counted{0};

}  // namespace

void CountAllocationsOnThisThread(bool counting) { counting_here = counting; }
bool CountingAllocationsOnThisThread() { return counting_here; }
int CountedAllocations() { return counted.load(); }
void ResetCountedAllocations() { counted.store(0); }

void* operator new(std::size_t size) {
    if (counting_here) {
        ++counted;
    }
    // Even a request for zero bytes must yield a non-null pointer, so it takes one byte.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
