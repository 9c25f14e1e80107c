/*
 * Replays every series of add_vectors.h through a pair of entries, for the C
 * hosts among the tests. Reports each result whose bits differ on stderr and
 * returns how many did.
 *
 * A host without a C library defines QUILLFEN_REPLAY_REPORT as the name of
 * its own function before including this file:
 *   void report(const char *how, const char *path, int call,
 *               const QuillfenStep *step, double result);
 */
#ifndef QUILLFEN_REPLAY_VECTORS_H
#define QUILLFEN_REPLAY_VECTORS_H

#include <stdint.h>
#include <string.h>

#include "add_vectors.h"
#include "quillfen.h"

static uint64_t quillfen_bits_of(double d) {
    uint64_t b;
    memcpy(&b, &d, sizeof b);
    return b;
}

#ifndef QUILLFEN_REPLAY_REPORT
#include <stdio.h>

static void quillfen_report_mismatch(const char *how, const char *path, int call, const QuillfenStep *step,
                                     double result) {
    fprintf(stderr, "%s, %s, call %d: add(%.17g, %.17g) gave %.17g (0x%016llx), expected %.17g\n", how, path,
            call, step->x, step->y, result, (unsigned long long)quillfen_bits_of(result), step->expected);
}
#define QUILLFEN_REPLAY_REPORT quillfen_report_mismatch
#endif

/* how says which way the entries were reached, for the report. */
static int quillfen_replay_vectors(quillfen_add_fn add_entry, quillfen_clear_fn clear_entry,
                                   const char *how) {
    int mismatches = 0;
    size_t s;
    for (s = 0; s < sizeof kQuillfenSeries / sizeof kQuillfenSeries[0]; ++s) {
        const QuillfenSeries *series = &kQuillfenSeries[s];
        const QuillfenStep *step;
        int call = 0;
        clear_entry();
        for (step = series->steps; step->op != QV_END; ++step, ++call) {
            double result = -1.0;
            switch (step->op) {
                case QV_ADD:
                    add_entry(step->x, step->y, &result);
                    if (quillfen_bits_of(result) != quillfen_bits_of(step->expected)) {
                        QUILLFEN_REPLAY_REPORT(how, series->path, call, step, result);
                        ++mismatches;
                    }
                    break;
                case QV_ADD_NULL:
                    add_entry(step->x, step->y, NULL);
                    break;
                case QV_CLEAR:
                    clear_entry();
                    break;
            }
        }
    }
    return mismatches;
}

#endif
