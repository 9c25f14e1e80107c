// The npm module's allocation.
//
// The library takes its scratch storage on every add() (three blocks of at
// most 160 bytes, released before it returns), and in WebAssembly the C
// library's malloc and free were much of add()'s time
// (docs/benchmarks.md). Small
// blocks come from an arena of fixed blocks here instead, a freed one
// handed out again at once; anything larger, or beyond the arena, goes to
// the C library. The module is linked with malloc and free wrapped
// (--wrap), so that every caller, the library included, comes here; the
// library's objects are the same.
//
// operator new and delete are the module's own too: libc++abi's would
// bring its error printing, and with it imports of WASI's file calls, where
// the module must import nothing. Out of memory traps, as abort() does in
// WebAssembly; the host sees an exception.
#include <cstddef>
#include <cstdint>
#include <new>

extern "C" void* __real_malloc(std::size_t size);
extern "C" void __real_free(void* block);

namespace {

// Room for the library's three, the few objects of the series and more.
constexpr std::size_t kBlockSize = 256;
constexpr std::size_t kBlocks = 64;
alignas(16) unsigned char g_arena[kBlocks][kBlockSize];
// Blocks of the arena handed out at least once, from the first.
std::size_t g_arenaUsed = 0;
// Blocks freed since, each holding the next in its first bytes.
void* g_arenaFree = nullptr;

bool inArena(const void* block) {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    const auto first = reinterpret_cast<std::uintptr_t>(g_arena);
    return address >= first && address < first + sizeof g_arena;
}

}  // namespace

extern "C" {

// Exported as the module's malloc, with which a host takes the memory that
// add() writes its result to.
__attribute__((export_name("malloc"))) void* __wrap_malloc(std::size_t size) {
    if (size <= kBlockSize) {
        if (void* block = g_arenaFree) {
            g_arenaFree = *static_cast<void**>(block);
            return block;
        }
        if (g_arenaUsed < kBlocks) {
            return g_arena[g_arenaUsed++];
        }
    }
    return __real_malloc(size);
}

void __wrap_free(void* block) {
    if (inArena(block)) {
        *static_cast<void**>(block) = g_arenaFree;
        g_arenaFree = block;
    } else {
        __real_free(block);
    }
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
