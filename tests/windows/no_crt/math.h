/* The two constants the vector table takes from <math.h>, for a host built
 * without any C library. */
#ifndef QUILLFEN_NO_CRT_MATH_H
#define QUILLFEN_NO_CRT_MATH_H
#define NAN (__builtin_nanf(""))
#define INFINITY (__builtin_inff())
#endif
