package quillfen_test

import (
	"errors"
	"math"
	"testing"

	"quillfen"
)

// The interval of the second of two samples, each under its own key: under
// one series it has a line through both, under two it has none.
const (
	oneSeries  = 699.9999999999977
	twoSeries  = 7200.0
	refusedKey = -1.0
)

func second[K comparable](t *testing.T, first, next K) (float64, error) {
	tanks := quillfen.NewTanks[K]()
	if got := tanks.Add(first, 0, 0.9); got != 7200 {
		t.Fatalf("first sample: %v", got)
	}
	return tanks.TryAdd(next, 100, 0.8)
}

func secondAny(t *testing.T, first, next any) (float64, error) {
	tanks := quillfen.NewAnyTanks()
	if got := tanks.Add(first, 0, 0.9); got != 7200 {
		t.Fatalf("first sample: %v", got)
	}
	return tanks.TryAdd(next, 100, 0.8)
}

type pair struct {
	x float64
	s string
}

// What is one series: a Go map's keys, every NaN one series, and keys of
// different types that print alike refused.
func TestKeyRule(t *testing.T) {
	nan := math.NaN()
	otherNaN := math.Float64frombits(0xfff8000000000001) // another sign and payload
	cases := []struct {
		name string
		run  func() (float64, error)
		want float64
		text string // the error's, for a refused key
	}{
		{"one key", func() (float64, error) { return secondAny(t, 1, 1) }, oneSeries, ""},
		{"keys a map finds apart", func() (float64, error) { return secondAny(t, "north", "North") }, twoSeries, ""},
		{"1 and \"1\"", func() (float64, error) { return secondAny(t, 1, "1") }, refusedKey,
			`quillfen: series keys 1 (int) and "1" (string) print alike; at sample 1`},
		{"\"1\" and 1", func() (float64, error) { return secondAny(t, "1", 1) }, refusedKey,
			`quillfen: series keys "1" (string) and 1 (int) print alike; at sample 1`},
		{"int and int64", func() (float64, error) { return secondAny(t, 1, int64(1)) }, refusedKey, ""},
		{"float64 and int", func() (float64, error) { return secondAny(t, 2.0, 2) }, refusedKey, ""},
		{"integers past 2**53", func() (float64, error) { return secondAny(t, int64(1<<53), int64(1<<53+1)) }, twoSeries, ""},
		{"uint64 past 2**53", func() (float64, error) { return second[uint64](t, 1<<53, 1<<53+1) }, twoSeries, ""},
		{"nil", func() (float64, error) { return secondAny(t, nil, nil) }, oneSeries, ""},
		{"NaN as any", func() (float64, error) { return secondAny(t, nan, nan) }, oneSeries, ""},
		{"NaNs of other bits as any", func() (float64, error) { return secondAny(t, nan, otherNaN) }, oneSeries, ""},
		{"float32 and float64 NaN", func() (float64, error) { return secondAny(t, float32(nan), nan) }, refusedKey, ""},
		{"NaN as float64", func() (float64, error) { return second[float64](t, nan, otherNaN) }, oneSeries, ""},
		{"NaN as float32", func() (float64, error) { return second[float32](t, float32(nan), float32(otherNaN)) }, oneSeries, ""},
		{"0 and -0", func() (float64, error) { return second[float64](t, 0, math.Copysign(0, -1)) }, oneSeries, ""},
		{"NaN and a number", func() (float64, error) { return second[float64](t, nan, 1) }, twoSeries, ""},
		{"a struct with a NaN", func() (float64, error) { return second[pair](t, pair{nan, "a"}, pair{nan, "a"}) }, oneSeries, ""},
		{"structs with a NaN, apart", func() (float64, error) { return second[pair](t, pair{nan, "a"}, pair{nan, "b"}) }, twoSeries, ""},
		{"an array with a NaN as any", func() (float64, error) { return secondAny(t, [2]float64{nan, 1}, [2]float64{nan, 1}) }, oneSeries, ""},
	}
	for _, c := range cases {
		got, err := c.run()
		var clash *quillfen.KeyClashError
		switch {
		case c.want == refusedKey && !errors.As(err, &clash):
			t.Errorf("%s: not refused: %v, %v", c.name, got, err)
		case c.want == refusedKey && c.text != "" && err.Error() != c.text:
			t.Errorf("%s: error %q, expected %q", c.name, err, c.text)
		case c.want != refusedKey && err != nil:
			t.Errorf("%s: %v", c.name, err)
		case c.want != refusedKey && math.Float64bits(got) != math.Float64bits(c.want):
			t.Errorf("%s: %v, expected %v", c.name, got, c.want)
		}
	}
}

// A refused key records nothing, Add panics with the same error, and a
// cleared key no longer clashes; a cleared NaN key starts a new series.
func TestKeysAfterRefusalAndClear(t *testing.T) {
	tanks := quillfen.NewAnyTanks()
	tanks.Add(1, 0, 0.9)
	func() {
		defer func() {
			if _, ok := recover().(*quillfen.KeyClashError); !ok {
				t.Errorf("Add of a clashing key did not panic with a *KeyClashError")
			}
		}()
		tanks.Add("1", 100, 0.8)
	}()
	if got := tanks.Add(1, 100, 0.8); got != oneSeries {
		t.Errorf("after the refusal: %v, expected %v", got, oneSeries)
	}
	tanks.Clear(1)
	if got, err := tanks.TryAdd("1", 0, 0.9); err != nil || got != 7200 {
		t.Errorf(`"1" after clearing 1: %v, %v`, got, err)
	}
	nan := math.NaN()
	tanks.Add(nan, 0, 0.9)
	tanks.Clear(nan)
	if got := tanks.Add(nan, 100, 0.8); got != 7200 {
		t.Errorf("NaN after its clear: %v, expected 7200", got)
	}
	floats := quillfen.NewTanks[float64]()
	floats.Add(nan, 0, 0.9)
	floats.Clear(math.NaN())
	if got := floats.Add(nan, 100, 0.8); got != 7200 {
		t.Errorf("NaN of Tanks[float64] after its clear: %v, expected 7200", got)
	}
}

// Keys of one type that print alike are apart, never refused ([1 2 3] both
// below); a text stays taken while any key of it is held, and clearing a NaN
// key that is not held frees no text.
func TestKeysPrintedAlikeAndHeld(t *testing.T) {
	tanks := quillfen.NewAnyTanks()
	a, b := [2]string{"1 2", "3"}, [2]string{"1", "2 3"}
	tanks.Add(a, 0, 0.9)
	if got, err := tanks.TryAdd(b, 100, 0.8); err != nil || got != twoSeries {
		t.Errorf("a second key of the same type printed alike: %v, %v", got, err)
	}
	tanks.Clear(a)
	var clash *quillfen.KeyClashError
	if _, err := tanks.TryAdd([3]int{1, 2, 3}, 0, 0.9); !errors.As(err, &clash) {
		t.Errorf("[3]int{1, 2, 3} while [2]string{\"1\", \"2 3\"} is held: %v", err)
	}
	tanks.Add("NaN", 0, 0.9)
	tanks.Clear(math.NaN())
	if _, err := tanks.TryAdd(math.NaN(), 0, 0.9); !errors.As(err, &clash) {
		t.Errorf("NaN while \"NaN\" is held: %v", err)
	}
}
