package quillfen

// #include "quillfen_tanks.h"
import "C"

import (
	"fmt"
	"reflect"
)

// Tanks is many series, one for each key, on the library's one window: each
// sample's interval has the bits its series alone gives, whatever samples of
// other series came between. Each series keeps its last nine samples; when a
// sample is another series' than the window holds, the window is cleared and
// that series' nine are added again first (one cgo call either way).
//
// Two keys are one series when a Go map finds them the same key, except that
// every NaN key (a float NaN, or an interface holding one) is one series, and
// keys of different types that fmt.Sprint prints alike (1 and "1", int(1)
// and int64(1)) are refused: Add panics with a *KeyClashError and TryAdd
// returns it. A key that is a struct or an array with a NaN inside is one
// series with every key of its type that prints as it does (%#v).
//
// Every method may be called from any goroutine: all Tanks of the process,
// Add and Clear share one lock and one record of what the window holds.
type Tanks[K comparable] struct {
	tanks   map[K]*C.struct_quillfen_tank
	nans    map[nanKey]*C.struct_quillfen_tank // keys that are not equal to themselves
	printed map[string]printedKeys             // only for interface keys
	samples int
}

// NewTanks returns an empty Tanks.
func NewTanks[K comparable]() *Tanks[K] {
	t := &Tanks[K]{tanks: map[K]*C.struct_quillfen_tank{}, nans: map[nanKey]*C.struct_quillfen_tank{}}
	if reflect.TypeOf((*K)(nil)).Elem().Kind() == reflect.Interface {
		t.printed = map[string]printedKeys{}
	}
	return t
}

// A key with a NaN inside, by its dynamic type and its text: math.NaN() as
// a float64 and as an any are both {float64, "NaN"}.
type nanKey struct {
	typ  reflect.Type
	text string
}

// The keys a text stands for: all of one type, and how many there are.
type printedKeys struct {
	typ   reflect.Type
	count int
	first any
}

// KeyClashError is a key that prints as a key of another type does.
type KeyClashError struct {
	Key, Other any // the new key, and the one already in use
	Sample     int // the new key's sample, counted from 0 for each Tanks
}

func (e *KeyClashError) Error() string {
	return fmt.Sprintf("quillfen: series keys %#v (%T) and %#v (%T) print alike; at sample %d",
		e.Other, e.Other, e.Key, e.Key, e.Sample)
}

// Add adds the sample (x, y) to the key's series (a new key starts an empty
// one) and returns its interval. It panics with a *KeyClashError where
// TryAdd would return one.
func (t *Tanks[K]) Add(key K, x, y float64) float64 {
	interval, err := t.TryAdd(key, x, y)
	if err != nil {
		panic(err)
	}
	return interval
}

// TryAdd is Add that returns a key refused by the key rule as an error,
// with nothing recorded.
func (t *Tanks[K]) TryAdd(key K, x, y float64) (float64, error) {
	lock.Lock()
	defer lock.Unlock()
	tank, err := t.tank(key)
	if err != nil {
		return 0, err
	}
	t.samples++
	return tankAdd(tank, x, y), nil
}

// Clear forgets the key's series; its next sample starts a new one.
func (t *Tanks[K]) Clear(key K) {
	lock.Lock()
	defer lock.Unlock()
	if key != key {
		delete(t.nans, nanKeyOf(key))
	} else if _, held := t.tanks[key]; held {
		delete(t.tanks, key)
	} else {
		return
	}
	if t.printed != nil {
		text := fmt.Sprint(key)
		if p := t.printed[text]; p.count > 1 {
			p.count--
			t.printed[text] = p
		} else {
			delete(t.printed, text)
		}
	}
}

func nanKeyOf(key any) nanKey {
	return nanKey{reflect.TypeOf(key), fmt.Sprintf("%#v", key)}
}

// The key's series, a new empty one for a new key.
func (t *Tanks[K]) tank(key K) (*C.struct_quillfen_tank, error) {
	// A key unequal to itself holds a NaN, and a map would never find it again.
	nan := key != key
	if nan {
		if tank, ok := t.nans[nanKeyOf(key)]; ok {
			return tank, nil
		}
	} else if tank, ok := t.tanks[key]; ok {
		return tank, nil
	}
	if t.printed != nil {
		text := fmt.Sprint(key)
		p, ok := t.printed[text]
		if ok && p.typ != reflect.TypeOf(key) {
			return nil, &KeyClashError{Key: key, Other: p.first, Sample: t.samples}
		}
		if !ok {
			p = printedKeys{typ: reflect.TypeOf(key), first: key}
		}
		p.count++
		t.printed[text] = p
	}
	// Go memory holding no Go pointer, which C may be given.
	tank := new(C.struct_quillfen_tank)
	if nan {
		t.nans[nanKeyOf(key)] = tank
	} else {
		t.tanks[key] = tank
	}
	return tank, nil
}
