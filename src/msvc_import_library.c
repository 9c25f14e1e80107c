/*
 * Stand-ins for the two entries, compiled for the MSVC ABI only so that
 * lld-link can write Quillfen.lib, the import library Microsoft's linker
 * reads. The module lld-link links around them is thrown away: hosts run
 * the MinGW-built Quillfen.dll. Declaring them through quillfen.h gives the
 * import library exactly the symbols (and on 32-bit Windows the standard-call
 * decoration) that a host compiled against the header refers to.
 */
#include "quillfen.h"

/* The compiler marks code that passes doubles with a reference to _fltused,
 * which a C runtime would define; this module links none. */
int _fltused;

void QUILLFEN_CALL add(double x, double y, double *out) {
    (void)x;
    (void)y;
    (void)out;
}

void QUILLFEN_CALL clear(void) {}
