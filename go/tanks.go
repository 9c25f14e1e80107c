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
// every NaN key is one series (a map never finds a NaN again). A key that is
// a struct or an array with a NaN inside is one series with every key of its
// type that prints as it does (%#v). For keys of an interface type, see
// AnyTanks: Go 1.19 takes no interface type for comparable. A module of Go
// 1.20 or later may write Tanks[any], which keeps AnyTanks' rule.
//
// Every method may be called from any goroutine: all Tanks and AnyTanks of
// the process, Add and Clear share one lock and one record of what the
// window holds.
type Tanks[K comparable] struct {
	tanks map[K]*C.struct_quillfen_tank
	keys  keys
}

// NewTanks returns an empty Tanks.
func NewTanks[K comparable]() *Tanks[K] {
	t := &Tanks[K]{tanks: map[K]*C.struct_quillfen_tank{}}
	t.keys.init(reflect.TypeOf((*K)(nil)).Elem().Kind() == reflect.Interface)
	return t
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

// TryAdd is Add that returns a refused key's error, with nothing recorded.
func (t *Tanks[K]) TryAdd(key K, x, y float64) (float64, error) {
	lock.Lock()
	defer lock.Unlock()
	// A key unequal to itself holds a NaN, which a map never finds again.
	nan := key != key
	tank, ok := t.tanks[key]
	if nan {
		tank, ok = t.keys.nans[nanKeyOf(key)]
	}
	if !ok {
		var err error
		if tank, err = t.keys.admit(key, nan); err != nil {
			return 0, err
		}
		if !nan {
			t.tanks[key] = tank
		}
	}
	t.keys.samples++
	return tankAdd(tank, x, y), nil
}

// Clear forgets the key's series; its next sample starts a new one.
func (t *Tanks[K]) Clear(key K) {
	lock.Lock()
	defer lock.Unlock()
	nan := key != key
	if _, held := t.tanks[key]; held || nan {
		delete(t.tanks, key)
		t.keys.forget(key, nan)
	}
}

// AnyTanks is Tanks for keys of any type that a map[any] takes, with the
// rule of Tanks and one more: keys of different types that fmt.Sprint
// prints alike (1 and "1", int(1) and int64(1), float32 and float64 NaN) are
// refused, as one series or two would each be a surprise.
type AnyTanks struct {
	tanks map[any]*C.struct_quillfen_tank
	keys  keys
}

// NewAnyTanks returns an empty AnyTanks.
func NewAnyTanks() *AnyTanks {
	t := &AnyTanks{tanks: map[any]*C.struct_quillfen_tank{}}
	t.keys.init(true)
	return t
}

// Add is Tanks.Add for a key of any type; it panics with a *KeyClashError
// where TryAdd would return one, and as a map does for a key a map cannot
// take (a slice, a map or a function).
func (t *AnyTanks) Add(key any, x, y float64) float64 {
	interval, err := t.TryAdd(key, x, y)
	if err != nil {
		panic(err)
	}
	return interval
}

// TryAdd is Add that returns a refused key's error, with nothing recorded.
func (t *AnyTanks) TryAdd(key any, x, y float64) (float64, error) {
	lock.Lock()
	defer lock.Unlock()
	nan := key != key
	tank, ok := t.tanks[key]
	if nan {
		tank, ok = t.keys.nans[nanKeyOf(key)]
	}
	if !ok {
		var err error
		if tank, err = t.keys.admit(key, nan); err != nil {
			return 0, err
		}
		if !nan {
			t.tanks[key] = tank
		}
	}
	t.keys.samples++
	return tankAdd(tank, x, y), nil
}

// Clear forgets the key's series; its next sample starts a new one.
func (t *AnyTanks) Clear(key any) {
	lock.Lock()
	defer lock.Unlock()
	nan := key != key
	if _, held := t.tanks[key]; held || nan {
		delete(t.tanks, key)
		t.keys.forget(key, nan)
	}
}

// KeyClashError is a key that prints as a key of another type does.
type KeyClashError struct {
	Key, Other any // the new key, and the one in use that prints alike
	Sample     int // the new key's sample, counted from 0 for each helper
}

func (e *KeyClashError) Error() string {
	return fmt.Sprintf("quillfen: series keys %#v (%T) and %#v (%T) print alike; at sample %d",
		e.Other, e.Other, e.Key, e.Key, e.Sample)
}

// keys is what both helpers keep beside their map: the series of NaN keys,
// and for interface keys what each key in use prints as.
type keys struct {
	nans    map[nanKey]*C.struct_quillfen_tank
	printed map[string]printedKeys // nil where keys are of one type
	samples int
}

// A key with a NaN inside, by its type and its text: math.NaN() as a
// float64 and as an any are both {float64, "NaN"}, whatever its bits.
type nanKey struct {
	typ  reflect.Type
	text string
}

func nanKeyOf(key any) nanKey {
	return nanKey{reflect.TypeOf(key), fmt.Sprintf("%#v", key)}
}

// The keys in use that print as one text: all of one type.
type printedKeys struct {
	first any
	count int
}

func (k *keys) init(interfaceKeys bool) {
	k.nans = map[nanKey]*C.struct_quillfen_tank{}
	if interfaceKeys {
		k.printed = map[string]printedKeys{}
	}
}

// admit makes the empty series of a new key, unless it prints as a key of
// another type in use; the caller keeps it in its map unless nan.
func (k *keys) admit(key any, nan bool) (*C.struct_quillfen_tank, error) {
	if k.printed != nil {
		text := fmt.Sprint(key)
		p, ok := k.printed[text]
		if ok && reflect.TypeOf(p.first) != reflect.TypeOf(key) {
			return nil, &KeyClashError{Key: key, Other: p.first, Sample: k.samples}
		}
		if !ok {
			p.first = key
		}
		p.count++
		k.printed[text] = p
	}
	// Go memory holding no Go pointer, which C may be given.
	tank := new(C.struct_quillfen_tank)
	if nan {
		k.nans[nanKeyOf(key)] = tank
	}
	return tank, nil
}

// forget drops what admit kept of a key whose series is cleared.
func (k *keys) forget(key any, nan bool) {
	if nan {
		nk := nanKeyOf(key)
		if _, held := k.nans[nk]; !held {
			return
		}
		delete(k.nans, nk)
	}
	if k.printed != nil {
		text := fmt.Sprint(key)
		if p := k.printed[text]; p.count > 1 {
			p.count--
			k.printed[text] = p
		} else {
			delete(k.printed, text)
		}
	}
}
