/*
 * A C host of examples/quillfen_tanks.h, linked with the library: every
 * series of the shared table as a tank of its own, one step of each in
 * turn, so that the tank changes on every row. Each result must have the
 * bits of its series replayed alone. Built as C99 with every warning an
 * error, which the header must pass.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "add_vectors.h"
#include "quillfen_tanks.h"

enum { kSeriesCount = sizeof kQuillfenSeries / sizeof kQuillfenSeries[0] };

static uint64_t bits_of(double d) {
    uint64_t b;
    memcpy(&b, &d, sizeof b);
    return b;
}

int main(void) {
    struct quillfen_tanks window;
    struct quillfen_tank tanks[kSeriesCount];
    const QuillfenStep *next[kSeriesCount];
    int open = kSeriesCount, adds = 0, wrong = 0, s;

    /* A sample left in the library's window belongs to no tank. */
    add(0.0, 0.9, NULL);
    quillfen_tanks_init(&window, add, clear);
    memset(tanks, 0, sizeof tanks);
    for (s = 0; s < kSeriesCount; ++s) {
        next[s] = kQuillfenSeries[s].steps;
    }
    while (open > 0) {
        for (s = 0; s < kSeriesCount; ++s) {
            const QuillfenStep *step = next[s];
            double interval;
            if (step->op == QV_END) {
                continue;
            }
            next[s] = step + 1;
            if (next[s]->op == QV_END) {
                --open;
            }
            if (step->op == QV_CLEAR) {
                quillfen_tank_clear(&tanks[s]);
                continue;
            }
            interval = quillfen_tank_add(&window, &tanks[s], step->x, step->y);
            if (step->op == QV_ADD) {
                ++adds;
                if (bits_of(interval) != bits_of(step->expected)) {
                    ++wrong;
                    fprintf(stderr, "%s: add(%.17g, %.17g) gave %.17g (0x%016llx), expected %.17g\n",
                            kQuillfenSeries[s].path, step->x, step->y, interval,
                            (unsigned long long)bits_of(interval), step->expected);
                }
            }
        }
    }
    printf("%d tanks interleaved, %d results, %d wrong\n", (int)kSeriesCount, adds, wrong);
    return adds > 0 && wrong == 0 ? 0 : 1;
}
