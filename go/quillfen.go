// Package quillfen calls the Quillfen library through cgo: Add and Clear on
// the library's one window, and Tanks, many series by key on that window.
//
// The library holds one window of the last ten samples for the whole
// process and takes no lock. Everything in this package takes one lock of
// its own around its calls and keeps one record of what the window holds, so
// Add, Clear and every Tanks may be called from any goroutine at once. Code
// outside this package must not call the library's add or clear itself
// while tanks are in use: the record would no longer say what the window
// holds.
//
// The headers come from the checkout this folder is in (include/quillfen.h,
// and examples/quillfen_tanks.h, whose method Tanks uses); the library is
// linked as -lquillfen (Quillfen.dll's import library on Windows), found
// where CGO_LDFLAGS or pkg-config's output says, or where the linker looks.
package quillfen

/*
#cgo CFLAGS: -I${SRCDIR}/../include -I${SRCDIR}/../examples
#cgo !windows LDFLAGS: -lquillfen
#cgo windows LDFLAGS: -lQuillfen
#include <stddef.h>
#include "quillfen_tanks.h"

// What the library's window holds, for every Tanks of the process.
static struct quillfen_tanks quillfen_go_window;

static void quillfen_go_init(void) {
	quillfen_tanks_init(&quillfen_go_window, add, clear);
}

// The window no longer holds any tank's samples.
static void quillfen_go_forget(void) {
	quillfen_go_window.window_add = NULL;
}

static double quillfen_go_add(double x, double y) {
	double interval = 0.0;
	quillfen_go_forget();
	add(x, y, &interval);
	return interval;
}

static void quillfen_go_clear(void) {
	quillfen_go_forget();
	clear();
}

static double quillfen_go_tank_add(struct quillfen_tank *tank, double x, double y) {
	return quillfen_tank_add(&quillfen_go_window, tank, x, y);
}
*/
import "C"

import "sync"

// lock is held around every call that touches the library's window, by
// Add, Clear and every Tanks alike.
var lock sync.Mutex

func init() {
	C.quillfen_go_init()
}

// Add records the sample (x, y) in the library's window and returns the
// interval until the next check, in the unit of x.
func Add(x, y float64) float64 {
	lock.Lock()
	defer lock.Unlock()
	return float64(C.quillfen_go_add(C.double(x), C.double(y)))
}

// Clear forgets every sample of the library's window; the next Add starts a
// new series. It leaves the series of every Tanks as they are.
func Clear() {
	lock.Lock()
	defer lock.Unlock()
	C.quillfen_go_clear()
}

// tankAdd adds the sample to the tank, through the record of the window;
// the caller holds lock.
func tankAdd(tank *C.struct_quillfen_tank, x, y float64) float64 {
	return float64(C.quillfen_go_tank_add(tank, C.double(x), C.double(y)))
}
