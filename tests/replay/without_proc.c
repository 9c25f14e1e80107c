/* Preloaded into the replay program by its tests: /proc/self/exe cannot be
 * read, as in a container or chroot without /proc. With
 * QUILLFEN_TEST_NO_EXECFN set, the name the program was started by is
 * hidden too, so that it has no way at all to find its own path. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <unistd.h>

static int hidden(const char *path) {
    return path != NULL && strcmp(path, "/proc/self/exe") == 0;
}

ssize_t readlink(const char *path, char *buffer, size_t size) {
    if (hidden(path)) {
        errno = ENOENT;
        return -1;
    }
    ssize_t (*real)(const char *, char *, size_t) =
        (ssize_t(*)(const char *, char *, size_t))dlsym(RTLD_NEXT, "readlink");
    return real(path, buffer, size);
}

/* What a build with _FORTIFY_SOURCE calls instead. */
ssize_t __readlink_chk(const char *path, char *buffer, size_t size, size_t room) {
    (void)room;
    return readlink(path, buffer, size);
}

unsigned long getauxval(unsigned long type) {
    if (type == AT_EXECFN && getenv("QUILLFEN_TEST_NO_EXECFN") != NULL) {
        errno = ENOENT;
        return 0;
    }
    unsigned long (*real)(unsigned long) = (unsigned long (*)(unsigned long))dlsym(RTLD_NEXT, "getauxval");
    return real(type);
}
