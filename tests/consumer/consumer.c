/*
 * A program outside the project that links the installed library at link
 * time and calls it through the installed header, as the CMake package and
 * the pkg-config file deliver them. It replays the shared table of series
 * and compares every result bit for bit, and two series interleaved through
 * the installed C helper quillfen_tanks.h; it exits 1 on any mismatch.
 */
#include <stdio.h>
#include <string.h>

#include "quillfen.h"
#include "quillfen_tanks.h"
#include "replay_vectors.h"

/* Two tanks interleaved: the bits each gives alone; 0 if all are right. */
static int tanks_mismatches(void) {
    static const double expected[] = {7200.0, 1800.0, 699.9999999999977, 190.00000000000068};
    struct quillfen_tanks window;
    struct quillfen_tank north, south;
    double got[4];
    int i, mismatches = 0;
    memset(&north, 0, sizeof north);
    memset(&south, 0, sizeof south);
    quillfen_tanks_init(&window, add, clear);
    got[0] = quillfen_tank_add(&window, &north, 0.0, 0.9);
    got[1] = quillfen_tank_add(&window, &south, 0.0, 0.3);
    got[2] = quillfen_tank_add(&window, &north, 100.0, 0.8);
    got[3] = quillfen_tank_add(&window, &south, 10.0, 0.29);
    for (i = 0; i < 4; ++i) {
        if (memcmp(&got[i], &expected[i], sizeof got[i]) != 0) {
            printf("quillfen_tanks.h, call %d: %.17g, expected %.17g\n", i + 1, got[i], expected[i]);
            ++mismatches;
        }
    }
    return mismatches;
}

int main(void) {
    const int mismatches = quillfen_replay_vectors(add, clear, "link time") + tanks_mismatches();
    if (mismatches != 0) {
        printf("%d results differ\n", mismatches);
        return 1;
    }
    printf("%d series, all bit for bit\n", (int)(sizeof kQuillfenSeries / sizeof kQuillfenSeries[0]));
    return 0;
}
