/* memcpy, for a host built without any C library; the host defines it. */
#ifndef QUILLFEN_NO_CRT_STRING_H
#define QUILLFEN_NO_CRT_STRING_H
#include <stddef.h>
void *memcpy(void *to, const void *from, size_t size);
#endif
