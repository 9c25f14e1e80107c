/*
 * Reads build/<preset>/vectors/interleaved.txt, the orders in which the
 * tests feed several series to a many-series helper (export_vectors.c
 * describes the text), one line at a time. C99 and C++, for the C host and
 * the C++ tests of tests/tanks.
 */
#ifndef QUILLFEN_TANKS_ORDERS_H
#define QUILLFEN_TANKS_ORDERS_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

enum { QO_ORDER, QO_STRAY, QO_ADD, QO_NULL, QO_CLEAR };

typedef struct {
    int op;
    char name[64];      /* QO_ORDER */
    unsigned long key;  /* the series: from 0 to keys - 1 */
    unsigned long keys; /* how many the current order has */
    double x, y;        /* QO_STRAY, QO_ADD, QO_NULL */
    uint64_t expected;  /* QO_ADD: the bits the result must have */
    unsigned long line; /* its line number */
} QuillfenOrderLine;

static inline double quillfen_orders_double(unsigned long long bits) {
    const uint64_t b = (uint64_t)bits;
    double d;
    memcpy(&d, &b, sizeof d);
    return d;
}

/* 1 for a line read into *out, 0 at the end of the file, -1 after printing
 * "PATH:LINE: ..." for a line that is not one of the text's. */
static inline int quillfen_orders_next(FILE *in, const char *path, QuillfenOrderLine *out) {
    char text[256], op[8];
    unsigned long long x, y, e;
    int used = 0;
    if (out->line == 0) {
        out->keys = 0; /* no order yet: no key is valid */
    }
    if (fgets(text, sizeof text, in) == NULL) {
        return 0;
    }
    ++out->line;
    if (sscanf(text, "%7s", op) == 1) {
        if (strcmp(op, "order") == 0 && sscanf(text, "order %63s %lu%n", out->name, &out->keys, &used) == 2) {
            out->op = QO_ORDER;
        } else if (strcmp(op, "stray") == 0 && sscanf(text, "stray %16llx %16llx%n", &x, &y, &used) == 2) {
            out->op = QO_STRAY;
        } else if (strcmp(op, "add") == 0 &&
                   sscanf(text, "add %lu %16llx %16llx %16llx%n", &out->key, &x, &y, &e, &used) == 4) {
            out->op = QO_ADD;
            out->expected = (uint64_t)e;
        } else if (strcmp(op, "null") == 0 &&
                   sscanf(text, "null %lu %16llx %16llx%n", &out->key, &x, &y, &used) == 3) {
            out->op = QO_NULL;
        } else if (strcmp(op, "clear") == 0 && sscanf(text, "clear %lu%n", &out->key, &used) == 1) {
            out->op = QO_CLEAR;
        }
    }
    if (used == 0 || strcmp(text + used, "\n") != 0) {
        fprintf(stderr, "%s:%lu: not a line of the orders: %s", path, out->line, text);
        return -1;
    }
    if ((out->op == QO_ADD || out->op == QO_NULL || out->op == QO_CLEAR) && out->key >= out->keys) {
        fprintf(stderr, "%s:%lu: key %lu outside its order's %lu\n", path, out->line, out->key, out->keys);
        return -1;
    }
    if (out->op == QO_STRAY || out->op == QO_ADD || out->op == QO_NULL) {
        out->x = quillfen_orders_double(x);
        out->y = quillfen_orders_double(y);
    }
    return 1;
}

#endif
