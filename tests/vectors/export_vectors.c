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
 * Lines end in a line feed on every target, Windows included.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "add_vectors.h"

static unsigned long long bits_of(double d) {
    uint64_t b;
    memcpy(&b, &d, sizeof b);
    return (unsigned long long)b;
}

int main(int argc, char **argv) {
    FILE *out = stdout;
    size_t s;
    if (argc > 2) {
        fprintf(stderr, "usage: %s [OUTPUT]\n", argv[0]);
        return 2;
    }
    if (argc == 2 && (out = fopen(argv[1], "wb")) == NULL) {
        perror(argv[1]);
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
    if (out != stdout ? fclose(out) != 0 : fflush(out) != 0) {
        perror(argc == 2 ? argv[1] : "standard output");
        return 1;
    }
    return 0;
}
