/*
 * quillfen_tanks.h - many tanks, each with a window of its own, on the
 * library's one window. Header only, C99 and C++; a helper beside the
 * contract in quillfen.h, not part of it.
 *
 * The library keeps one window of the last ten samples for the whole
 * process. Each tank here keeps its own last nine; when a tank's sample
 * follows what the library's window holds for another, the window is
 * cleared and that tank's nine are added again with a null out, so the
 * new sample's interval has exactly the bits the tank's series alone
 * gives. A change of tank costs one clear() and up to nine add() calls;
 * another sample of the same tank costs nothing extra.
 *
 * The window is recognised by its samples, not by the tank's address: a
 * tank copied, moved, or freed and its memory reused for another tank still
 * gets its own series' bits. What the window holds is recorded in the
 * struct quillfen_tanks: keep one for each loaded library, shared by every
 * tank on it (the C++ Tanks of quillfen_tanks.hpp does that itself).
 *
 *     static struct quillfen_tanks tanks;
 *     struct quillfen_tank north = {0}, south = {0};   zero is an empty tank
 *     quillfen_tanks_init(&tanks, add, clear);
 *     double next = quillfen_tank_add(&tanks, &north, 0.0, 0.9);
 *
 * Threads: the process has one window, so no two calls here or of add()
 * and clear() may overlap, from however many threads; a program calling
 * from several takes one lock around them. Nothing but these functions may
 * call add() or clear() once tanks are in use, or the window no longer
 * holds what tanks.window says.
 */
#ifndef QUILLFEN_TANKS_H
#define QUILLFEN_TANKS_H

#include <string.h>

#include "quillfen.h"

/* Nine samples are what the library's window holds besides the new one. */
#define QUILLFEN_TANK_KEPT 9

/* One tank's last samples; all zero is an empty tank. */
struct quillfen_tank {
    double x[QUILLFEN_TANK_KEPT];
    double y[QUILLFEN_TANK_KEPT];
    int held;   /* 0 to QUILLFEN_TANK_KEPT */
    int oldest; /* slot of the oldest, once QUILLFEN_TANK_KEPT are held */
};

struct quillfen_tanks {
    quillfen_add_fn add;
    quillfen_clear_fn clear;
    /* The add() whose window holds the samples of `window`, as that tank was
     * after its last sample; null until the first call. */
    quillfen_add_fn window_add;
    struct quillfen_tank window;
};

/* The library's window may hold anything before the first call here. */
static inline void quillfen_tanks_init(struct quillfen_tanks *tanks, quillfen_add_fn add,
                                       quillfen_clear_fn clear) {
    memset(tanks, 0, sizeof *tanks);
    tanks->add = add;
    tanks->clear = clear;
}

/* Adds the sample to the tank and returns the interval add() wrote. */
static inline double quillfen_tank_add(struct quillfen_tanks *tanks, struct quillfen_tank *tank, double x,
                                       double y) {
    double interval = 0.0;
    /* Compared as bytes: a NaN sample is equal to itself, -0.0 differs
     * from 0.0, exactly as the library's window sees them. */
    if (tanks->window_add != tanks->add || memcmp(&tanks->window, tank, sizeof *tank) != 0) {
        int i;
        tanks->clear();
        for (i = 0; i < tank->held; ++i) {
            const int slot = (tank->oldest + i) % QUILLFEN_TANK_KEPT;
            tanks->add(tank->x[slot], tank->y[slot], NULL);
        }
    }
    tanks->add(x, y, &interval);
    if (tank->held < QUILLFEN_TANK_KEPT) {
        tank->x[tank->held] = x;
        tank->y[tank->held] = y;
        ++tank->held;
    } else {
        tank->x[tank->oldest] = x;
        tank->y[tank->oldest] = y;
        tank->oldest = (tank->oldest + 1) % QUILLFEN_TANK_KEPT;
    }
    memcpy(&tanks->window, tank, sizeof *tank);
    tanks->window_add = tanks->add;
    return interval;
}

/* Forgets the tank's samples; its next sample starts a new series. An
 * empty tank never matches the window, so nothing else needs telling. */
static inline void quillfen_tank_clear(struct quillfen_tank *tank) {
    memset(tank, 0, sizeof *tank);
}

#endif
