package quillfen_test

import (
	"fmt"
	"math"
	"strconv"
	"sync"
	"testing"

	"quillfen"
)

// Every series of the shared table through Add and Clear.
func TestVectorsAlone(t *testing.T) {
	for _, s := range readVectors(t) {
		quillfen.Clear()
		for _, st := range s.steps {
			switch st.op {
			case "clear":
				quillfen.Clear()
			case "null":
				quillfen.Add(st.x, st.y)
			default:
				if wrong := bitsWrong(quillfen.Add(st.x, st.y), st.expected); wrong != "" {
					t.Errorf("%s: %s: %s", st.where, s.name, wrong)
				}
			}
		}
	}
}

// replay feeds one series of the table to its tank, checking every result.
func replay(t *testing.T, tanks *quillfen.Tanks[string], key string, s series, how string) {
	for _, st := range s.steps {
		if st.op == "clear" {
			tanks.Clear(key)
			continue
		}
		got := tanks.Add(key, st.x, st.y)
		if st.op == "add" {
			if wrong := bitsWrong(got, st.expected); wrong != "" {
				t.Errorf("%s: %s, %s: %s", st.where, s.name, how, wrong)
			}
		}
	}
}

// Each series of the table in a goroutine of its own, each its own tank,
// all at once: on one shared Tanks, on a Tanks for each goroutine, while
// other goroutines call Add and Clear on the window itself. Every result
// must have the bits of the series alone.
func TestTanksFromManyGoroutines(t *testing.T) {
	table := readVectors(t)
	shared := quillfen.NewTanks[string]()
	stop := make(chan struct{})
	var noise sync.WaitGroup
	for g := 0; g < 2; g++ {
		noise.Add(1)
		go func() {
			defer noise.Done()
			for {
				select {
				case <-stop:
					return
				default:
					quillfen.Add(5, 0.3)
					quillfen.Clear()
				}
			}
		}()
	}
	var wg sync.WaitGroup
	for round := 0; round < 20; round++ {
		for _, s := range table {
			wg.Add(2)
			key := fmt.Sprint(round, s.name)
			go func(s series) {
				defer wg.Done()
				replay(t, shared, key, s, "one Tanks for every goroutine")
			}(s)
			go func(s series) {
				defer wg.Done()
				replay(t, quillfen.NewTanks[string](), s.name, s, "a Tanks of its own")
			}(s)
		}
	}
	wg.Wait()
	close(stop)
	noise.Wait()
}

// Two Tanks on the one window, and Add and Clear between their calls: none
// may take the window to hold what it left there.
func TestTanksSideBySide(t *testing.T) {
	first, second := quillfen.NewTanks[string](), quillfen.NewTanks[int]()
	cases := []struct {
		add      func() float64
		expected float64
	}{
		{func() float64 { return first.Add("north", 0, 0.9) }, 7200},
		{func() float64 { return second.Add(1, 0, 0.3) }, 1800},
		{func() float64 { return first.Add("north", 100, 0.8) }, 699.9999999999977},
		// The window then holds north's two and this one.
		{func() float64 { return quillfen.Add(100, 0.8) }, 700},
		{func() float64 { return first.Add("north", 200, 0.7) }, 599.9999999999986},
		{func() float64 { quillfen.Clear(); return first.Add("north", 300, 0.6) }, 499.9999999999993},
		{func() float64 { return second.Add(1, 10, 0.29) }, 190.00000000000068},
	}
	for i, c := range cases {
		if wrong := bitsWrong(c.add(), math.Float64bits(c.expected)); wrong != "" {
			t.Errorf("call %d: %s", i, wrong)
		}
	}
}

// helper is what Tanks[int], Tanks[string] and AnyTanks have in common, for
// replaying an order through each.
type helper[K comparable] interface {
	Add(key K, x, y float64) float64
	Clear(key K)
}

// replayOrder feeds the order's rows to a new helper, each key its series,
// checking every result; it returns how many it checked.
func replayOrder[K comparable](t *testing.T, tanks helper[K], key func(int) K, o order, how string) int {
	checked := 0
	for _, r := range o.rows {
		switch r.op {
		case "stray":
			quillfen.Add(r.x, r.y)
		case "clear":
			tanks.Clear(key(r.key))
		default:
			got := tanks.Add(key(r.key), r.x, r.y)
			if r.op == "add" {
				checked++
				if wrong := bitsWrong(got, r.expected); wrong != "" {
					t.Errorf("%s: order %s, %s: %s", r.where, o.name, how, wrong)
				}
			}
		}
	}
	return checked
}

type anyHelper struct{ *quillfen.AnyTanks }

func (h anyHelper) Add(key string, x, y float64) float64 { return h.AnyTanks.Add(key, x, y) }
func (h anyHelper) Clear(key string)                     { h.AnyTanks.Clear(key) }

// Every interleaved order of the shared tables through each helper, one
// after another, then all at once from goroutines of their own, each with
// a helper of its own.
func TestInterleavedOrders(t *testing.T) {
	orders := readOrders(t)
	byNumber := func(k int) int { return k }
	byText := func(k int) string { return strconv.Itoa(k) }
	for _, o := range orders {
		if replayOrder[int](t, quillfen.NewTanks[int](), byNumber, o, "Tanks[int]") == 0 {
			t.Errorf("order %s: no add row", o.name)
		}
		replayOrder[string](t, quillfen.NewTanks[string](), byText, o, "Tanks[string]")
		replayOrder[string](t, anyHelper{quillfen.NewAnyTanks()}, byText, o, "AnyTanks")
	}
	var wg sync.WaitGroup
	for round := 0; round < 10; round++ {
		for _, o := range orders {
			wg.Add(2)
			go func(o order) {
				defer wg.Done()
				replayOrder[int](t, quillfen.NewTanks[int](), byNumber, o, "Tanks[int], goroutines at once")
			}(o)
			go func(o order) {
				defer wg.Done()
				replayOrder[string](t, anyHelper{quillfen.NewAnyTanks()}, byText, o, "AnyTanks, goroutines at once")
			}(o)
		}
	}
	wg.Wait()
}
