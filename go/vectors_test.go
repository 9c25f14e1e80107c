package quillfen_test

import (
	"bufio"
	"fmt"
	"math"
	"os"
	"path/filepath"
	"regexp"
	"strconv"
	"strings"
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
		if strings.HasPrefix(text, "series ") {
			name := strings.TrimPrefix(text, "series ")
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

// bitsWrong says what differs, or "" when got has the expected bits.
func bitsWrong(got float64, expected uint64) string {
	if math.Float64bits(got) == expected {
		return ""
	}
	return fmt.Sprintf("%016x (%v), expected %016x (%v)", math.Float64bits(got), got, expected,
		math.Float64frombits(expected))
}

// One row of an order of interleaved.txt (tests/vectors/export_vectors.c):
// a stray sample of no series through the library's own add, or a helper's
// add, null or clear of one series.
type row struct {
	where    string
	op       string // "stray", "add", "null" or "clear"
	key      int
	x, y     float64
	expected uint64
}

type order struct {
	name string
	keys int
	rows []row
}

var orderLine = regexp.MustCompile(`^order (\S+) ([0-9]+)$`)
var rowLine = regexp.MustCompile(
	`^(?:stray ([0-9a-f]{16}) ([0-9a-f]{16})|(add|null) ([0-9]+) ([0-9a-f]{16}) ([0-9a-f]{16})(?: ([0-9a-f]{16}))?|clear ([0-9]+))$`)

// readOrders reads the interleaved orders, failing the test on any line
// that is not a row of one, or a key out of its order's range.
func readOrders(t testing.TB) []order {
	file := vectorsFile("interleaved.txt")
	f, err := os.Open(file)
	if err != nil {
		t.Fatalf("the interleaved orders: %v (set QUILLFEN_VECTORS_TEXT to build/<preset>/vectors/add_vectors.txt; "+
			"interleaved.txt is beside it)", err)
	}
	defer f.Close()
	var orders []order
	scanner := bufio.NewScanner(f)
	for line := 1; scanner.Scan(); line++ {
		text := scanner.Text()
		where := fmt.Sprintf("%s:%d", file, line)
		if m := orderLine.FindStringSubmatch(text); m != nil {
			keys, _ := strconv.Atoi(m[2])
			orders = append(orders, order{name: m[1], keys: keys})
			continue
		}
		m := rowLine.FindStringSubmatch(text)
		if len(orders) == 0 || m == nil || (m[3] == "add") != (m[7] != "") {
			t.Fatalf("%s: not a row of an order: %q", where, text)
		}
		r := row{where: where}
		key := m[4]
		switch {
		case m[1] != "":
			r.op = "stray"
			r.x = math.Float64frombits(fromHex(t, where, m[1]))
			r.y = math.Float64frombits(fromHex(t, where, m[2]))
		case m[3] != "":
			r.op = m[3]
			r.x = math.Float64frombits(fromHex(t, where, m[5]))
			r.y = math.Float64frombits(fromHex(t, where, m[6]))
			if r.op == "add" {
				r.expected = fromHex(t, where, m[7])
			}
		default:
			r.op, key = "clear", m[8]
		}
		last := &orders[len(orders)-1]
		if r.op != "stray" {
			if r.key, err = strconv.Atoi(key); err != nil || r.key >= last.keys {
				t.Fatalf("%s: key %s of an order of %d keys", where, key, last.keys)
			}
		}
		last.rows = append(last.rows, r)
	}
	if err := scanner.Err(); err != nil {
		t.Fatalf("%s: %v", file, err)
	}
	if len(orders) == 0 {
		t.Fatalf("%s: no order", file)
	}
	return orders
}
