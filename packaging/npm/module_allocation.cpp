// operator new and delete of the npm module, on the C library's malloc and
// free. libc++abi's own would bring its error printing, and with it imports
// of WASI's file calls: the module must import nothing. Out of memory traps,
// as abort() does in WebAssembly; the host sees an exception.
#include <cstdlib>
#include <new>

void* operator new(std::size_t size) {
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    __builtin_trap();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
