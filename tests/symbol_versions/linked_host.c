/*
 * A C host linked against libquillfen.so.1 at link time. It is built twice:
 * against the library, and against a stand-in linked without the version
 * node, as hosts built before the node were. Both are run against the
 * library itself and must reach its add and clear in the node QUILLFEN_1.0,
 * and replay the shared table bit for bit through them.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "quillfen.h"
#include "replay_vectors.h"

static int failures = 0;

static void check_bound(const char *name, const void *bound) {
    const void *versioned = dlvsym(RTLD_DEFAULT, name, "QUILLFEN_1.0");
    Dl_info info;
    if (versioned == NULL) {
        fprintf(stderr, "%s:%d: no %s@QUILLFEN_1.0 in the loaded library: %s\n", __FILE__, __LINE__, name,
                dlerror());
        ++failures;
    } else if (versioned != bound) {
        const char *file = dladdr(bound, &info) != 0 ? info.dli_fname : "an unknown module";
        fprintf(stderr, "%s:%d: %s is bound to %s, not to %s@QUILLFEN_1.0\n", __FILE__, __LINE__, name, file,
                name);
        ++failures;
    }
}

int main(void) {
    quillfen_add_fn add_entry = add;
    quillfen_clear_fn clear_entry = clear;
    void *address;

    memcpy(&address, &add_entry, sizeof address);
    check_bound("add", address);
    memcpy(&address, &clear_entry, sizeof address);
    check_bound("clear", address);

    failures += quillfen_replay_vectors(add, clear, "link time");
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    printf("add and clear bound to QUILLFEN_1.0, the shared table bit for bit\n");
    return 0;
}
