/*
 * Writes the shared table of add_vectors.h as plain text, for hosts in
 * languages that cannot include a C header. One step a line, doubles as the
 * 16 hex digits of their bits so that no decimal conversion stands between
 * the table and the comparison:
 *
 *   series <what it exercises>     a new series: the host calls clear()
 *   add <x> <y> <expected>         add(x, y, &r); r must have these bits
 *   null <x> <y>                   add(x, y, NULL)
 *   clear                          clear()
 *
 * With a second file name it also writes there the orders of
 * interleaved_table.h, in which the tests of the many-series helpers feed
 * several series to the library's one window: the table's series
 * interleaved with several seeds, and the long series. Each order starts
 * with a new helper, and each of its rows names the series (the key) it
 * belongs to, a number from 0 to KEYS - 1:
 *
 *   order <name> <keys>            a new order: a new helper, no series yet
 *   stray <x> <y>                  add(x, y, NULL) on the library itself: a
 *                                  sample of no series, left in its window
 *   add <key> <x> <y> <expected>   the helper's add for that series; the
 *                                  result must have these bits
 *   null <key> <x> <y>             the helper's add, its result unused
 *   clear <key>                    the helper's clear of that series
 *
 * Lines end in a line feed on every target, Windows included.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "add_vectors.h"
#include "interleaved_table.h"

static unsigned long long bits_of(double d) {
    uint64_t b;
    memcpy(&b, &d, sizeof b);
    return (unsigned long long)b;
}

/* The seeds of the table's orders. */
static const uint32_t kOrderSeeds[] = {0, 1, 2, 3};

/* A sample before each order, as a host's other code may leave one. */
static void write_stray(FILE *out) {
    fprintf(out, "stray %016llx %016llx\n", bits_of(0.0), bits_of(0.9));
}

static void write_orders(FILE *out) {
    /* Room for every step slot of the table, more than its steps. */
    static QuillfenRow rows[QUILLFEN_SERIES_COUNT * (sizeof kQuillfenSeries[0].steps / sizeof(QuillfenStep))];
    static size_t series[QUILLFEN_LONG_SERIES * QUILLFEN_LONG_SAMPLES],
        sample[sizeof series / sizeof series[0]];
    const size_t steps = quillfen_table_steps();
    size_t o, r;
    for (o = 0; o < sizeof kOrderSeeds / sizeof kOrderSeeds[0]; ++o) {
        fprintf(out, "order table-seed-%lu %d\n", (unsigned long)kOrderSeeds[o], (int)QUILLFEN_SERIES_COUNT);
        write_stray(out);
        quillfen_interleave(kOrderSeeds[o], rows);
        for (r = 0; r < steps; ++r) {
            const QuillfenStep *step = rows[r].step;
            const unsigned long key = (unsigned long)rows[r].series;
            switch (step->op) {
                case QV_ADD:
                    fprintf(out, "add %lu %016llx %016llx %016llx\n", key, bits_of(step->x), bits_of(step->y),
                            bits_of(step->expected));
                    break;
                case QV_ADD_NULL:
                    fprintf(out, "null %lu %016llx %016llx\n", key, bits_of(step->x), bits_of(step->y));
                    break;
                default:
                    fprintf(out, "clear %lu\n", key);
                    break;
            }
        }
    }
    fprintf(out, "order long %d\n", (int)QUILLFEN_LONG_SERIES);
    write_stray(out);
    quillfen_interleave_long(series, sample);
    for (r = 0; r < sizeof series / sizeof series[0]; ++r) {
        const QuillfenLongSample *row = &kQuillfenLongSeries[series[r]][sample[r]];
        fprintf(out, "add %lu %016llx %016llx %016llx\n", (unsigned long)series[r], bits_of(row->x),
                bits_of(row->y), bits_of(row->expected));
    }
}

static int finish(FILE *out, const char *name) {
    if (out != stdout ? fclose(out) != 0 : fflush(out) != 0) {
        perror(name);
        return 1;
    }
    return 0;
}

int main(int argc, char **argv) {
    FILE *out = stdout, *orders = NULL;
    size_t s;
    if (argc > 3) {
        fprintf(stderr, "usage: %s [OUTPUT [ORDERS]]\n", argv[0]);
        return 2;
    }
    if (argc >= 2 && (out = fopen(argv[1], "wb")) == NULL) {
        perror(argv[1]);
        return 1;
    }
    if (argc == 3 && (orders = fopen(argv[2], "wb")) == NULL) {
        perror(argv[2]);
        return 1;
    }
    for (s = 0; s < sizeof kQuillfenSeries / sizeof kQuillfenSeries[0]; ++s) {
        const QuillfenStep *step;
        fprintf(out, "series %s\n", kQuillfenSeries[s].path);
        for (step = kQuillfenSeries[s].steps; step->op != QV_END; ++step) {
            switch (step->op) {
                case QV_ADD:
                    fprintf(out, "add %016llx %016llx %016llx\n", bits_of(step->x), bits_of(step->y),
                            bits_of(step->expected));
                    break;
                case QV_ADD_NULL:
                    fprintf(out, "null %016llx %016llx\n", bits_of(step->x), bits_of(step->y));
                    break;
                default:
                    fprintf(out, "clear\n");
                    break;
            }
        }
    }
    if (orders != NULL) {
        write_orders(orders);
        if (finish(orders, argv[2]) != 0) {
            return 1;
        }
    }
    return finish(out, argc >= 2 ? argv[1] : "standard output");
}
