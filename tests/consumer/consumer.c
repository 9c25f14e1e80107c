/*
 * A program outside the project that links the installed library at link
 * time and calls it through the installed header, as the CMake package and
 * the pkg-config file deliver them. It replays the shared table of series
 * and compares every result bit for bit; it exits 1 on any mismatch.
 */
#include <stdio.h>

#include "quillfen.h"
#include "replay_vectors.h"

int main(void) {
    const int mismatches = quillfen_replay_vectors(add, clear, "link time");
    if (mismatches != 0) {
        printf("%d results differ\n", mismatches);
        return 1;
    }
    printf("%d series, all bit for bit\n", (int)(sizeof kQuillfenSeries / sizeof kQuillfenSeries[0]));
    return 0;
}
