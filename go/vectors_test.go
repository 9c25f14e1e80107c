package quillfen_test

import (
	"bufio"
	"fmt"
	"math"
	"os"
	"path/filepath"
	"regexp"
	"strconv"
	"testing"
)

// One step of the shared table (tests/vectors/export_vectors.c): an add
// whose result must have the bits of expected, an add with a null result
// pointer (null), or a clear.
type step struct {
	where    string // file:line
	op       string // "add", "null" or "clear"
	x, y     float64
	expected uint64
}

type series struct {
	name  string
	steps []step
}

var stepLine = regexp.MustCompile(`^(?:(add|null) ([0-9a-f]{16}) ([0-9a-f]{16})(?: ([0-9a-f]{16}))?|clear)$`)

// vectorsFile is the table the build writes: QUILLFEN_VECTORS_TEXT, or the
// default preset's build tree of this checkout.
func vectorsFile(name string) string {
	if file := os.Getenv("QUILLFEN_VECTORS_TEXT"); file != "" {
		return filepath.Join(filepath.Dir(file), name)
	}
	return filepath.Join("..", "build", "default", "vectors", name)
}

func fromHex(t testing.TB, where, hex string) uint64 {
	bits, err := strconv.ParseUint(hex, 16, 64)
	if err != nil {
		t.Fatalf("%s: %v", where, err)
	}
	return bits
}

// readVectors reads the table of series, failing the test on any line that
// is not a step of it.
func readVectors(t testing.TB) []series {
	file := vectorsFile("add_vectors.txt")
	f, err := os.Open(file)
	if err != nil {
		t.Fatalf("the shared table: %v (set QUILLFEN_VECTORS_TEXT to build/<preset>/vectors/add_vectors.txt)", err)
	}
	defer f.Close()
	var table []series
	scanner := bufio.NewScanner(f)
	for line := 1; scanner.Scan(); line++ {
		text := scanner.Text()
		where := fmt.Sprintf("%s:%d", file, line)
		if name, ok := cutPrefix(text, "series "); ok {
			table = append(table, series{name: name})
			continue
		}
		m := stepLine.FindStringSubmatch(text)
		if len(table) == 0 || m == nil || (m[1] == "add") != (m[4] != "") {
			t.Fatalf("%s: not a step of the table: %q", where, text)
		}
		s := step{where: where, op: m[1]}
		if s.op == "" {
			s.op = "clear"
		} else {
			s.x = math.Float64frombits(fromHex(t, where, m[2]))
			s.y = math.Float64frombits(fromHex(t, where, m[3]))
			if s.op == "add" {
				s.expected = fromHex(t, where, m[4])
			}
		}
		last := &table[len(table)-1]
		last.steps = append(last.steps, s)
	}
	if err := scanner.Err(); err != nil {
		t.Fatalf("%s: %v", file, err)
	}
	if len(table) == 0 {
		t.Fatalf("%s: no series", file)
	}
	return table
}

func cutPrefix(s, prefix string) (string, bool) {
	if len(s) >= len(prefix) && s[:len(prefix)] == prefix {
		return s[len(prefix):], true
	}
	return s, false
}

// bitsWrong says what differs, or "" when got has the expected bits.
func bitsWrong(got float64, expected uint64) string {
	if math.Float64bits(got) == expected {
		return ""
	}
	return fmt.Sprintf("%016x (%v), expected %016x (%v)", math.Float64bits(got), got, expected,
		math.Float64frombits(expected))
}
