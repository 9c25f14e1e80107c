/*
 * A C host of examples/quillfen_tanks.h, linked with the library: the
 * orders of build/<preset>/vectors/interleaved.txt, each series a tank of
 * its own and each order a new struct quillfen_tanks. Each result must have
 * the bits its series gives alone. Built as C99 with every warning an
 * error, which the header must pass.
 *
 * usage: quillfen_tanks_c_host INTERLEAVED_TEXT
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orders.h"
#include "quillfen_tanks.h"

static uint64_t bits_of(double d) {
    uint64_t b;
    memcpy(&b, &d, sizeof b);
    return b;
}

int main(int argc, char **argv) {
    struct quillfen_tanks window;
    struct quillfen_tank *tanks = NULL;
    QuillfenOrderLine row;
    FILE *in;
    int orders = 0, adds = 0, wrong = 0, got;
    if (argc != 2) {
        fprintf(stderr, "usage: %s INTERLEAVED_TEXT\n", argv[0]);
        return 2;
    }
    if ((in = fopen(argv[1], "r")) == NULL) {
        perror(argv[1]);
        return 1;
    }
    memset(&row, 0, sizeof row);
    while ((got = quillfen_orders_next(in, argv[1], &row)) == 1) {
        double interval;
        switch (row.op) {
            case QO_ORDER:
                ++orders;
                free(tanks);
                /* Zero is an empty tank. */
                if ((tanks = calloc(row.keys + 1, sizeof *tanks)) == NULL) {
                    perror("calloc");
                    return 1;
                }
                quillfen_tanks_init(&window, add, clear);
                break;
            case QO_STRAY:
                add(row.x, row.y, NULL);
                break;
            case QO_CLEAR:
                quillfen_tank_clear(&tanks[row.key]);
                break;
            default:
                interval = quillfen_tank_add(&window, &tanks[row.key], row.x, row.y);
                if (row.op == QO_ADD) {
                    ++adds;
                    if (bits_of(interval) != row.expected) {
                        ++wrong;
                        fprintf(stderr,
                                "%s:%lu: order %s, key %lu: add(%.17g, %.17g) gave %.17g (%016llx), expected "
                                "%016llx\n",
                                argv[1], row.line, row.name, row.key, row.x, row.y, interval,
                                (unsigned long long)bits_of(interval), (unsigned long long)row.expected);
                    }
                }
                break;
        }
    }
    free(tanks);
    fclose(in);
    printf("%d orders, %d results, %d wrong\n", orders, adds, wrong);
    return got == 0 && adds > 0 && wrong == 0 ? 0 : 1;
}
