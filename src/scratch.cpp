/*
 * Allocation and release go through two replaceable process-wide pointers, so swapping them while
 * a block is outstanding hands that block to a different release function.
 */
#include "scratch.h"

#include <cstdlib>

namespace quillfen {

namespace {
AllocateFn g_allocate = std::malloc;
ReleaseFn g_release = std::free;
}  // namespace

void* allocateScratch(std::size_t bytes) {
    return g_allocate(bytes);
}

void releaseScratch(void* block) {
    g_release(block);
}

void setScratchAllocator(AllocateFn allocate, ReleaseFn release) {
    g_allocate = allocate != nullptr ? allocate : std::malloc;
    g_release = release != nullptr ? release : std::free;
}

}  // namespace quillfen
