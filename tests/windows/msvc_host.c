/*
 * A host as a Visual C++ user builds it: compiled for the MSVC ABI, linked
 * by Microsoft's kind of linker with its default options (/SAFESEH on
 * 32-bit) against Quillfen.lib, and nothing from MinGW. There is no Windows
 * SDK and no C runtime here, so the few KERNEL32 functions it calls are
 * declared below and the program starts at mainCRTStartup itself.
 *
 * It replays the shared vector table through the linked entries (on 32-bit
 * Windows also at every 4-byte stack offset) and checks that the import
 * library bound them to the DLL's exports: by name, and on 32-bit Windows by
 * the ordinals 1 and 2.
 */
#include <stddef.h>
#include <stdint.h>

#include "quillfen.h"

#if defined(_M_IX86)
#define WINAPI __stdcall
#else
#define WINAPI
#endif

typedef void *HANDLE;
__declspec(dllimport) __declspec(noreturn) void WINAPI ExitProcess(unsigned int code);
__declspec(dllimport) HANDLE WINAPI GetModuleHandleA(const char *name);
__declspec(dllimport) void *WINAPI GetProcAddress(HANDLE module, const char *name);
__declspec(dllimport) HANDLE WINAPI GetStdHandle(unsigned long which);
__declspec(dllimport) int WINAPI
    WriteFile(HANDLE file, const void *data, unsigned long size, unsigned long *written, void *overlapped);
#define STD_OUTPUT_HANDLE ((unsigned long)-11)
#define STD_ERROR_HANDLE ((unsigned long)-12)

/* The compiler marks every object that uses floating point with a reference
 * to _fltused, which the C runtime would define. */
int _fltused = 0;

void *memcpy(void *to, const void *from, size_t size) {
    unsigned char *t = to;
    const unsigned char *f = from;
    while (size-- > 0) *t++ = *f++;
    return to;
}

static void put(unsigned long which, const char *text) {
    unsigned long size = 0, written;
    while (text[size] != '\0') ++size;
    WriteFile(GetStdHandle(which), text, size, &written, NULL);
}

static void put_hex(uint64_t bits) {
    char text[19] = "0x";
    int i;
    for (i = 0; i < 16; ++i) text[2 + i] = "0123456789abcdef"[(bits >> (60 - 4 * i)) & 0xf];
    text[18] = '\0';
    put(STD_ERROR_HANDLE, text);
}

static void put_number(int n) {
    char text[12];
    int i = (int)sizeof text - 1;
    text[i] = '\0';
    do text[--i] = (char)('0' + n % 10);
    while ((n /= 10) > 0 && i > 0);
    put(STD_ERROR_HANDLE, text + i);
}

#include "add_vectors.h"

static void report(const char *how, const char *path, int call, const QuillfenStep *step, double result);
#define QUILLFEN_REPLAY_REPORT report
#include "replay_vectors.h"

/* Without printf the doubles are reported by their bits, which is what the
 * comparison is about anyway. */
static void report(const char *how, const char *path, int call, const QuillfenStep *step, double result) {
    put(STD_ERROR_HANDLE, how);
    put(STD_ERROR_HANDLE, ", ");
    put(STD_ERROR_HANDLE, path);
    put(STD_ERROR_HANDLE, ", call ");
    put_number(call);
    put(STD_ERROR_HANDLE, ": add(");
    put_hex(quillfen_bits_of(step->x));
    put(STD_ERROR_HANDLE, ", ");
    put_hex(quillfen_bits_of(step->y));
    put(STD_ERROR_HANDLE, ") gave ");
    put_hex(quillfen_bits_of(result));
    put(STD_ERROR_HANDLE, ", expected ");
    put_hex(quillfen_bits_of(step->expected));
    put(STD_ERROR_HANDLE, "\n");
}

static int failures = 0;

static void check(int condition, int line, const char *what) {
    if (!condition) {
        put(STD_ERROR_HANDLE, __FILE__ ":");
        put_number(line);
        put(STD_ERROR_HANDLE, ": ");
        put(STD_ERROR_HANDLE, what);
        put(STD_ERROR_HANDLE, "\n");
        ++failures;
    }
}

static void *address_of_add(void) {
    quillfen_add_fn f = add;
    void *address;
    memcpy(&address, &f, sizeof address);
    return address;
}

static void *address_of_clear(void) {
    quillfen_clear_fn f = clear;
    void *address;
    memcpy(&address, &f, sizeof address);
    return address;
}

#if defined(_M_IX86)
/* The 32-bit ABI keeps the stack 4-byte aligned and no more: a host may call
 * with it at any of the four 4-byte offsets from 16, and a DLL that assumed
 * 16 (an aligned SSE2 spill) would fault at three of them. The entries are
 * called from assembly with the stack moved down by stack_shift bytes, and
 * the stack pointer at each call is kept so that the test can tell it met
 * every offset. */
static unsigned long stack_shift;
static uintptr_t stack_at_call;
static int offsets_met[4];

static void QUILLFEN_CALL add_shifted(double x, double y, double *out) {
    uint32_t words[5]; /* as pushed for the standard call: x, y, out */
    unsigned long shift = stack_shift;
    const uint32_t *arguments = words;
    quillfen_add_fn entry = add;
    memcpy(&words[0], &x, sizeof x);
    memcpy(&words[2], &y, sizeof y);
    memcpy(&words[4], &out, sizeof out);
    /* Everything a call may change is declared changed; the callee removes
     * its 20 bytes of arguments. */
    __asm__ volatile(
        "subl %0, %%esp\n\t"
        "pushl 16(%1)\n\tpushl 12(%1)\n\tpushl 8(%1)\n\tpushl 4(%1)\n\tpushl (%1)\n\t"
        "movl %%esp, %3\n\t"
        "calll *%2\n\t"
        "addl %0, %%esp"
        : "+r"(shift), "+r"(arguments), "+r"(entry), "=m"(stack_at_call)
        :
        : "eax", "ecx", "edx", "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6",
          "xmm7");
    offsets_met[(stack_at_call & 15) / 4] = 1;
}

static void QUILLFEN_CALL clear_shifted(void) {
    unsigned long shift = stack_shift;
    quillfen_clear_fn entry = clear;
    __asm__ volatile("subl %0, %%esp\n\tcalll *%1\n\taddl %0, %%esp"
                     : "+r"(shift), "+r"(entry)
                     :
                     : "eax", "ecx", "edx", "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5",
                       "xmm6", "xmm7");
}

static const char *shift_names[] = {"stack moved down by 0 bytes", "stack moved down by 4 bytes",
                                    "stack moved down by 8 bytes", "stack moved down by 12 bytes"};
#endif

void mainCRTStartup(void) {
    HANDLE module = GetModuleHandleA("Quillfen.dll");

    failures += quillfen_replay_vectors(add, clear, "linked through Quillfen.lib");
#if defined(_M_IX86)
    for (stack_shift = 0; stack_shift < 16; stack_shift += 4) {
        failures += quillfen_replay_vectors(add_shifted, clear_shifted, shift_names[stack_shift / 4]);
    }
    check(offsets_met[0] && offsets_met[1] && offsets_met[2] && offsets_met[3], __LINE__,
          "add was not called at every 4-byte stack offset from 16");
#endif

    check(module != NULL, __LINE__,
          "the program is linked to Quillfen.dll but it is not loaded under that name");
    if (module != NULL) {
#if defined(_M_IX86)
        check(GetProcAddress(module, "_add@20") == address_of_add(), __LINE__,
              "add is not the export _add@20");
        check(GetProcAddress(module, "_clear@0") == address_of_clear(), __LINE__,
              "clear is not the export _clear@0");
        check(GetProcAddress(module, (const char *)1) == address_of_add(), __LINE__, "add is not ordinal 1");
        check(GetProcAddress(module, (const char *)2) == address_of_clear(), __LINE__,
              "clear is not ordinal 2");
#else
        check(GetProcAddress(module, "add") == address_of_add(), __LINE__, "add is not the export add");
        check(GetProcAddress(module, "clear") == address_of_clear(), __LINE__,
              "clear is not the export clear");
#endif
    }

    if (failures != 0) {
        put_number(failures);
        put(STD_ERROR_HANDLE, " check(s) failed\n");
        ExitProcess(1);
    }
    put(STD_OUTPUT_HANDLE, "all checks passed\n");
    ExitProcess(0);
}
