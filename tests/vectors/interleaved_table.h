/*
 * The shared table's series, and the long series, interleaved: the orders
 * in which the tests of many series on the library's one window feed them.
 * Each series must still get exactly the bits it gets alone. Written once,
 * in C: export_vectors.c writes these orders as text for the hosts in other
 * languages, and the C++ tests take them from here.
 */
#ifndef QUILLFEN_INTERLEAVED_TABLE_H
#define QUILLFEN_INTERLEAVED_TABLE_H

#include <stddef.h>
#include <stdint.h>

#include "add_vectors.h"
#include "long_series.h"

enum { QUILLFEN_SERIES_COUNT = sizeof kQuillfenSeries / sizeof kQuillfenSeries[0] };

/* std::mt19937, written out so that C gets the same numbers as C++. */
typedef struct {
    uint32_t state[624];
    size_t next;
} QuillfenTwister;

static inline void quillfen_twister_seed(QuillfenTwister *t, uint32_t seed) {
    size_t i;
    t->state[0] = seed;
    for (i = 1; i < 624; ++i) {
        const uint32_t p = t->state[i - 1];
        t->state[i] = (uint32_t)(1812433253u * (p ^ (p >> 30)) + (uint32_t)i);
    }
    t->next = 624;
}

static inline uint32_t quillfen_twister_next(QuillfenTwister *t) {
    uint32_t y;
    if (t->next == 624) {
        size_t i;
        for (i = 0; i < 624; ++i) {
            const uint32_t bits = (t->state[i] & 0x80000000u) | (t->state[(i + 1) % 624] & 0x7fffffffu);
            t->state[i] = t->state[(i + 397) % 624] ^ (bits >> 1) ^ ((bits & 1u) ? 0x9908b0dfu : 0u);
        }
        t->next = 0;
    }
    y = t->state[t->next++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    return y ^ (y >> 18);
}

typedef struct {
    size_t series;
    const QuillfenStep *step;
} QuillfenRow;

/* How many steps the table holds, and so the rows of each order. */
static inline size_t quillfen_table_steps(void) {
    size_t s, count = 0;
    for (s = 0; s < QUILLFEN_SERIES_COUNT; ++s) {
        const QuillfenStep *step;
        for (step = kQuillfenSeries[s].steps; step->op != QV_END; ++step) {
            ++count;
        }
    }
    return count;
}

/*
 * Every step of the table once into rows (quillfen_table_steps() of them),
 * each series' own steps in their order: one step of each open series in
 * turn (seed 0, a change of series on every row), or runs of random length
 * (seed > 0), which also leave a series' window in place between its
 * samples.
 */
static inline void quillfen_interleave(uint32_t seed, QuillfenRow *rows) {
    const QuillfenStep *next[QUILLFEN_SERIES_COUNT];
    size_t open[QUILLFEN_SERIES_COUNT];
    size_t s, count = QUILLFEN_SERIES_COUNT, cursor = 0;
    QuillfenTwister random;
    quillfen_twister_seed(&random, seed);
    for (s = 0; s < QUILLFEN_SERIES_COUNT; ++s) {
        next[s] = kQuillfenSeries[s].steps;
        open[s] = s;
    }
    while (count > 0) {
        const size_t pick = seed == 0 ? cursor % count : quillfen_twister_next(&random) % count;
        unsigned run = seed == 0 ? 1 : 1 + quillfen_twister_next(&random) % 3;
        s = open[pick];
        for (; run > 0 && next[s]->op != QV_END; --run) {
            rows->series = s;
            rows->step = next[s]++;
            ++rows;
        }
        if (next[s]->op == QV_END) {
            size_t i;
            for (--count, i = pick; i < count; ++i) {
                open[i] = open[i + 1];
            }
        } else {
            ++cursor;
        }
    }
}

/*
 * The long series interleaved: sample after sample in the pattern 0, 1, 2,
 * 0, 1, 2, 0 of series (the seventh row of each turn repeats one), so that
 * runs of one and of two samples alternate. Writes the series and sample
 * number of each of the QUILLFEN_LONG_SERIES * QUILLFEN_LONG_SAMPLES rows.
 */
static inline void quillfen_interleave_long(size_t *series, size_t *sample) {
    size_t taken[QUILLFEN_LONG_SERIES] = {0};
    size_t k, rows = 0;
    for (k = 0; rows < (size_t)QUILLFEN_LONG_SERIES * QUILLFEN_LONG_SAMPLES; ++k) {
        const size_t s = (k % 7) % QUILLFEN_LONG_SERIES;
        if (taken[s] < QUILLFEN_LONG_SAMPLES) {
            series[rows] = s;
            sample[rows] = taken[s]++;
            ++rows;
        }
    }
}

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr std::size_t kSeriesCount = QUILLFEN_SERIES_COUNT;

using Row = QuillfenRow;

inline std::vector<Row> interleaved(std::uint32_t seed) {
    std::vector<Row> rows(quillfen_table_steps());
    quillfen_interleave(seed, rows.data());
    return rows;
}
#endif

#endif
