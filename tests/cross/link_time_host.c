/*
 * A C host linked against Quillfen.dll's import library, as a Windows program
 * is: it declares the functions through quillfen.h alone and must reach the
 * right entries, with the right calling convention, by link-time binding.
 * It also resolves them at run time by name and, on 32-bit Windows, by the
 * ordinals 1 and 2, and checks that every way ends at the same function.
 */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "quillfen.h"
#include "replay_vectors.h"

static int failures = 0;

#define CHECK(condition, ...)                               \
    do {                                                    \
        if (!(condition)) {                                 \
            fprintf(stderr, "%s:%d: ", __FILE__, __LINE__); \
            fprintf(stderr, __VA_ARGS__);                   \
            fputc('\n', stderr);                            \
            ++failures;                                     \
        }                                                   \
    } while (0)

/* GetProcAddress returns FARPROC; the detour through void* keeps -Wpedantic
 * quiet about converting between unrelated function pointer types. */
static void *entry(HMODULE module, LPCSTR name) {
    void *address;
    FARPROC proc = GetProcAddress(module, name);
    memcpy(&address, &proc, sizeof address);
    return address;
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

int main(void) {
    HMODULE module = GetModuleHandleA("Quillfen.dll");
    double result = 0.0;

    failures += quillfen_replay_vectors(add, clear, "link time");

    /* A null result pointer is allowed and the sample still counts. */
    clear();
    add(0.0, 0.9, NULL);
    add(100.0, 0.8, &result);
    CHECK(quillfen_bits_of(result) == quillfen_bits_of(699.9999999999977), "null out: got %.17g", result);

    CHECK(module != NULL, "the program is linked to Quillfen.dll but it is not loaded under that name");
    if (module != NULL) {
#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
        const char *add_name = "_add@20";
        const char *clear_name = "_clear@0";
        void *add_by_ordinal = entry(module, MAKEINTRESOURCEA(1));
        void *clear_by_ordinal = entry(module, MAKEINTRESOURCEA(2));
        CHECK(add_by_ordinal == address_of_add(), "ordinal 1 is not add");
        CHECK(clear_by_ordinal == address_of_clear(), "ordinal 2 is not clear");
        CHECK(entry(module, MAKEINTRESOURCEA(3)) == NULL, "the export table has an ordinal 3");
        CHECK(entry(module, "add") == NULL && entry(module, "add@20") == NULL,
              "add is exported under an undecorated name too");
#else
        const char *add_name = "add";
        const char *clear_name = "clear";
#endif
        void *add_by_name = entry(module, add_name);
        void *clear_by_name = entry(module, clear_name);
        CHECK(add_by_name == address_of_add(), "GetProcAddress(\"%s\") is not the linked add", add_name);
        CHECK(clear_by_name == address_of_clear(), "GetProcAddress(\"%s\") is not the linked clear",
              clear_name);
        if (add_by_name != NULL && clear_by_name != NULL) {
            quillfen_add_fn add_entry;
            quillfen_clear_fn clear_entry;
            memcpy(&add_entry, &add_by_name, sizeof add_entry);
            memcpy(&clear_entry, &clear_by_name, sizeof clear_entry);
            failures += quillfen_replay_vectors(add_entry, clear_entry, "by name");
        }
    }

    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    printf("all checks passed\n");
    return 0;
}
