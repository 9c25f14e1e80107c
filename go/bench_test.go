package quillfen_test

import (
	"testing"

	"quillfen"
	"quillfen/internal/cloop"
)

// A falling level, 0.95 down to 0.05 over 200 samples 32 time units apart,
// refilled after each drain.
func drain() (x, y []float64) {
	for i := 0; i < 200; i++ {
		x = append(x, 1.7e9+32*float64(i))
		y = append(y, 0.95-0.9*float64(i)/199)
	}
	return x, y
}

// add() from C, every sample of the drain in one cgo call: the cost of the
// library itself.
func BenchmarkCLoop(b *testing.B) {
	x, y := drain()
	out := make([]float64, len(x))
	quillfen.Clear()
	b.ResetTimer()
	for done := 0; done < b.N; done += len(x) {
		n := len(x)
		if b.N-done < n {
			n = b.N - done
		}
		cloop.Add(x[:n], y[:n], out[:n])
	}
}

// Add: one cgo call and the lock per sample.
func BenchmarkAdd(b *testing.B) {
	x, y := drain()
	quillfen.Clear()
	b.ResetTimer()
	for i := 0; i < b.N; i++ {
		quillfen.Add(x[i%len(x)], y[i%len(x)])
	}
}

// Tanks, every sample the same tank's: what Add costs, and the map.
func BenchmarkTanksOneTank(b *testing.B) {
	x, y := drain()
	tanks := quillfen.NewTanks[string]()
	b.ResetTimer()
	for i := 0; i < b.N; i++ {
		tanks.Add("north", x[i%len(x)], y[i%len(x)])
	}
}

// Tanks, two tanks in turn: a clear and nine adds again before each sample.
func BenchmarkTanksInTurn(b *testing.B) {
	x, y := drain()
	tanks := quillfen.NewTanks[string]()
	keys := [2]string{"north", "south"}
	b.ResetTimer()
	for i := 0; i < b.N; i++ {
		tanks.Add(keys[i%2], x[(i/2)%len(x)], y[(i/2)%len(x)])
	}
}

// Tanks in turn from GOMAXPROCS goroutines at once, on the one lock.
func BenchmarkTanksInTurnParallel(b *testing.B) {
	x, y := drain()
	tanks := quillfen.NewTanks[int]()
	b.SetParallelism(1)
	b.RunParallel(func(pb *testing.PB) {
		for i := 0; pb.Next(); i++ {
			tanks.Add(i%2, x[(i/2)%len(x)], y[(i/2)%len(x)])
		}
	})
}
