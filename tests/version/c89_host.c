/*
 * A host in C89, the oldest C a host may be written in: the header must
 * compile in it without warnings, its version macros must work in #if, and
 * they must be the version of project(), which the build passes in as
 * EXPECTED_MAJOR, EXPECTED_MINOR, EXPECTED_PATCH and EXPECTED_VERSION.
 */
#include <stdio.h>
#include <string.h>

#include "quillfen.h"

#if !defined(QUILLFEN_VERSION_MAJOR) || !defined(QUILLFEN_VERSION_MINOR) || !defined(QUILLFEN_VERSION_PATCH)
#error "quillfen.h does not define QUILLFEN_VERSION_MAJOR, _MINOR and _PATCH"
#endif
#if QUILLFEN_VERSION_MAJOR < 1
#error "QUILLFEN_VERSION_MAJOR is not a number #if can compare"
#endif

#define TEXT(x) #x
#define NUMBER_TEXT(x) TEXT(x)

static int failures = 0;

static void same_number(const char *name, long header, long project, int line) {
    if (header != project) {
        fprintf(stderr, "%s:%d: quillfen.h has %s %ld, project() %ld\n", __FILE__, line, name, header,
                project);
        ++failures;
    }
}

static void same_text(const char *what, const char *header, const char *expected, int line) {
    if (strcmp(header, expected) != 0) {
        fprintf(stderr, "%s:%d: %s is \"%s\", expected \"%s\"\n", __FILE__, line, what, header, expected);
        ++failures;
    }
}

int main(void) {
    same_number("QUILLFEN_VERSION_MAJOR", QUILLFEN_VERSION_MAJOR, EXPECTED_MAJOR, __LINE__);
    same_number("QUILLFEN_VERSION_MINOR", QUILLFEN_VERSION_MINOR, EXPECTED_MINOR, __LINE__);
    same_number("QUILLFEN_VERSION_PATCH", QUILLFEN_VERSION_PATCH, EXPECTED_PATCH, __LINE__);
    same_text("QUILLFEN_VERSION", QUILLFEN_VERSION, EXPECTED_VERSION, __LINE__);
    same_text("QUILLFEN_VERSION against the three numbers", QUILLFEN_VERSION,
              NUMBER_TEXT(QUILLFEN_VERSION_MAJOR) "." NUMBER_TEXT(QUILLFEN_VERSION_MINOR) "." NUMBER_TEXT(
                  QUILLFEN_VERSION_PATCH),
              __LINE__);
    if (failures != 0) return 1;
    printf("quillfen.h %s in C89\n", QUILLFEN_VERSION);
    return 0;
}
