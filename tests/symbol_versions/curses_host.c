/*
 * A host that links curses and Quillfen, as docs/hosts.md shows: its curses
 * half includes curses.h, its Quillfen half (quillfen_calls.c) quillfen.h,
 * and -lquillfen comes first on the link line. Run with libncursesw
 * preloaded, so that curses' clear is the first the loader meets, its calls
 * of clear must still reach Quillfen's: the shared table must replay bit for
 * bit.
 */
#include <curses.h>
#include <stdio.h>

int replay_through_quillfen(void);

int main(void) {
    const int mismatches = replay_through_quillfen();
    /* curses' own clear() is a macro, wclear(stdscr): it reaches curses, and
     * with no screen set up it returns ERR. */
    const int curses_clear = clear();
    printf("beside curses: %d results differ, curses' clear() gave %d\n", mismatches, curses_clear);
    return mismatches == 0 && curses_clear == ERR ? 0 : 1;
}
