// Per-call scratch storage. Every allocation of the library goes through here
// so that tests can make any one of them fail; nothing of this is exported.
#ifndef QUILLFEN_SCRATCH_H
#define QUILLFEN_SCRATCH_H

#include <cstddef>

namespace quillfen {

using AllocateFn = void* (*)(std::size_t bytes);
using ReleaseFn = void (*)(void* block);

void* allocateScratch(std::size_t bytes);
void releaseScratch(void* block);

// Test seam: replaces malloc/free; null arguments restore them.
void setScratchAllocator(AllocateFn allocate, ReleaseFn release);

}  // namespace quillfen

#endif
