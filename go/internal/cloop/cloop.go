// Package cloop is the C loop that the benchmarks measure the Go calls
// against: add() over whole arrays in one cgo call.
package cloop

/*
#cgo CFLAGS: -I${SRCDIR}/../../../include
#cgo !windows LDFLAGS: -lquillfen
#cgo windows LDFLAGS: -lQuillfen
#include <stddef.h>
#include "quillfen.h"

static void quillfen_c_loop(const double *x, const double *y, double *out, size_t n) {
	size_t i;
	for (i = 0; i < n; ++i) {
		add(x[i], y[i], &out[i]);
	}
}
*/
import "C"

import "unsafe"

// Add calls add() for each sample in turn, from C, writing each interval to
// out, which is as long as x and y.
func Add(x, y, out []float64) {
	if len(x) == 0 {
		return
	}
	C.quillfen_c_loop((*C.double)(unsafe.Pointer(&x[0])), (*C.double)(unsafe.Pointer(&y[0])),
		(*C.double)(unsafe.Pointer(&out[0])), C.size_t(len(x)))
}
