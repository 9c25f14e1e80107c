// The npm module's allocation.
//
// The library takes its scratch storage on every add() (three blocks of at
// most 160 bytes, released before it returns), and in WebAssembly the C
// library's malloc and free take about a third of add()'s time. Freed small
// blocks are kept here by size and handed out again at once; anything
// larger goes to the C library. The module is linked with malloc and free
// wrapped (--wrap), so that every caller, the library included, comes here;
// the library's objects are the same.
//
// operator new and delete are the module's own too: libc++abi's would
// bring its error printing, and with it imports of WASI's file calls, where
// the module must import nothing. Out of memory traps, as abort() does in
// WebAssembly; the host sees an exception.
#include <malloc.h>

#include <cstddef>
#include <new>

extern "C" void* __real_malloc(std::size_t size);
extern "C" void __real_free(void* block);

namespace {

// The C library's alignment, and so the step between the sizes kept.
constexpr std::size_t kGrain = 16;
// Blocks of up to 16 grains (256 bytes) are kept.
constexpr std::size_t kClasses = 17;
// For each class c, freed blocks of at least c grains, each holding the
// next in its first bytes.
void* g_kept[kClasses];

}  // namespace

extern "C" {

// Exported as the module's malloc, with which a host takes the memory that
// add() writes its result to.
__attribute__((export_name("malloc"))) void* __wrap_malloc(std::size_t size) {
    const std::size_t grains = size == 0 ? 1 : (size + kGrain - 1) / kGrain;
    if (grains >= kClasses) {
        return __real_malloc(size);
    }
    if (void* block = g_kept[grains]) {
        g_kept[grains] = *static_cast<void**>(block);
        return block;
    }
    // The whole class, so that the block can serve any size of it later.
    return __real_malloc(grains * kGrain);
}

void __wrap_free(void* block) {
    if (block == nullptr) {
        return;
    }
    // Rounded down: a class only gets blocks that hold all of its sizes.
    const std::size_t grains = malloc_usable_size(block) / kGrain;
    if (grains == 0 || grains >= kClasses) {
        __real_free(block);
        return;
    }
    *static_cast<void**>(block) = g_kept[grains];
    g_kept[grains] = block;
}

}  // extern "C"

void* operator new(std::size_t size) {
    if (void* block = __wrap_malloc(size)) {
        return block;
    }
    __builtin_trap();
}

void operator delete(void* block) noexcept {
    __wrap_free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    __wrap_free(block);
}
