/*
 * The Quillfen half of a host that uses curses too: it includes quillfen.h
 * and not curses.h, whose clear() macro and int clear(void) would clash with
 * Quillfen's declarations.
 */
#include "quillfen.h"
#include "replay_vectors.h"

int replay_through_quillfen(void) {
    return quillfen_replay_vectors(add, clear, "beside curses");
}
