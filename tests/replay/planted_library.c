/* A stranger's library under the real one's file name, for the tests that
 * plant it where the replay program must not look. Its answer, -1, is one
 * the real library never gives. */
#include "quillfen.h"

void QUILLFEN_CALL add(double x, double y, double *out) {
    (void)x;
    (void)y;
    if (out) {
        *out = -1.0;
    }
}

void QUILLFEN_CALL clear(void) {}
