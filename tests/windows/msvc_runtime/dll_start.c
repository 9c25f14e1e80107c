/*
 * Stand-in for the parts of a Visual C++ C runtime that Quillfen.dll uses,
 * for the Visual C++ presets only, where no such runtime exists (clang-cl
 * with Wine's headers). A Visual C++ build links the static runtime
 * instead. Nothing in src/ refers to this file.
 *
 * What the library's objects need: the DLL's entry point, malloc and free,
 * _fltused (the compiler marks every object that uses floating point with
 * it) and, under /GS, the stack cookie and its check. The memory comes from
 * the process heap, so the DLL imports from KERNEL32.dll alone, as one
 * linked with the static runtime does.
 */
#include <stddef.h>
#include <stdint.h>

#if defined(_M_IX86)
#define QUILLFEN_WINAPI __stdcall
#else
#define QUILLFEN_WINAPI
#endif

__declspec(dllimport) void *QUILLFEN_WINAPI GetProcessHeap(void);
__declspec(dllimport) void *QUILLFEN_WINAPI HeapAlloc(void *heap, unsigned long flags, size_t bytes);
__declspec(dllimport) int QUILLFEN_WINAPI HeapFree(void *heap, unsigned long flags, void *block);

int _fltused = 0;

/* Nothing to initialise: the library's one global is constant-initialised. */
int QUILLFEN_WINAPI _DllMainCRTStartup(void *instance, unsigned long reason, void *reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return 1;
}

void *malloc(size_t bytes) {
    return HeapAlloc(GetProcessHeap(), 0, bytes);
}

void free(void *block) {
    if (block != NULL) {
        HeapFree(GetProcessHeap(), 0, block);
    }
}

/* A fixed cookie: a real runtime draws one at load time. */
#if defined(_M_IX86)
uintptr_t __security_cookie = 0xBB40E64Eu;
#else
uintptr_t __security_cookie = 0x00002B992DDFA232u;
#endif

void __fastcall __security_check_cookie(uintptr_t cookie) {
    if (cookie != __security_cookie) {
        __fastfail(2); /* FAST_FAIL_STACK_COOKIE_CHECK_FAILURE */
    }
}
