// A host in Go: a few calls of the library, then two tanks interleaved.
//
// usage, in this folder, ROOT being the root of a built checkout:
//
//	CGO_LDFLAGS="-L$ROOT/build/default/bin -Wl,-rpath,$ROOT/build/default/bin" GOFLAGS=-mod=mod go run .
package main

import (
	"fmt"

	"quillfen"
)

func main() {
	quillfen.Clear()
	fmt.Println(quillfen.Add(0, 0.9))   // 7200
	fmt.Println(quillfen.Add(100, 0.8)) // 699.9999999999977

	// Two tanks, their samples interleaved: each gets its own series' results.
	tanks := quillfen.NewTanks[string]()
	fmt.Println(tanks.Add("north", 0, 0.9))   // 7200
	fmt.Println(tanks.Add("south", 0, 0.3))   // 1800
	fmt.Println(tanks.Add("north", 100, 0.8)) // 699.9999999999977
	fmt.Println(tanks.Add("south", 10, 0.29)) // 190.00000000000068
}
