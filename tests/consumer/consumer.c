/*
 * A program outside the project that links the installed library at link
 * time and calls it through the installed header, as the CMake package and
 * the pkg-config file deliver them. It replays the shared table of series
 * and compares every result bit for bit; it exits 1 on the first mismatch.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "add_vectors.h"
#include "quillfen.h"

static uint64_t bits_of(double d) {
    uint64_t b;
    memcpy(&b, &d, sizeof b);
    return b;
}

int main(void) {
    const size_t count = sizeof kQuillfenSeries / sizeof kQuillfenSeries[0];
    size_t series, calls = 0;
    for (series = 0; series < count; ++series) {
        const QuillfenStep *step = kQuillfenSeries[series].steps;
        clear();
        for (; step->op != QV_END; ++step, ++calls) {
            double result = -1.0;
            if (step->op == QV_CLEAR) {
                clear();
            } else if (step->op == QV_ADD_NULL) {
                add(step->x, step->y, NULL);
            } else {
                add(step->x, step->y, &result);
                if (bits_of(result) != bits_of(step->expected)) {
                    printf("%s, call %d: add(%.17g, %.17g) wrote %.17g, expected %.17g\n",
                           kQuillfenSeries[series].path, (int)(step - kQuillfenSeries[series].steps), step->x,
                           step->y, result, step->expected);
                    return 1;
                }
            }
        }
    }
    printf("%d series, %d calls, all bit for bit\n", (int)count, (int)calls);
    return 0;
}
