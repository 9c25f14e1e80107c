"""A host in Python with nothing but the standard library.

usage: python3 examples/host.py build/default/bin/libquillfen.so.1
"""
import collections
import ctypes
import sys
import threading


def load(path):
    """The library at path, with the types of add and clear declared."""
    lib = ctypes.CDLL(path)
    lib.add.argtypes = [ctypes.c_double, ctypes.c_double, ctypes.POINTER(ctypes.c_double)]
    lib.add.restype = None
    lib.clear.argtypes = []
    lib.clear.restype = None
    return lib


class Tanks:
    """Many series, each with a window of its own, on the library's one.

    Each series (a tank) keeps its last nine samples; when the next sample
    is another series', the library's window is cleared and that series'
    nine are added again, so every result has the bits of the series alone.

    A key is anything a dict takes (a list is refused with TypeError), and
    two keys are one series when a dict finds them the same key: 1, 1.0 and
    True are one series, 2**53 and 2**53 + 1 two. Every NaN is one series.
    Keys of different types that print alike, such as 1 and "1", are
    refused with ValueError at the first sample that brings the clash. The
    process has one window: every Tanks shares one lock, so their calls
    never overlap, and nothing else may call lib.add or lib.clear meanwhile.
    """

    _lock = threading.Lock()
    _current = None  # the deque whose samples the library's window holds
    _NAN = float("nan")  # the one key of every NaN

    def __init__(self, lib):
        self._lib = lib
        self._tanks = {}
        self._keys = {}  # (type, key) -> the dict key of its series, once checked
        self._printed = {}  # str(key) -> a key of each type that prints so
        self._samples = 0  # given so far, to name the one that brings a clash

    def add(self, tank, x, y):
        """Adds the sample to the tank and returns the interval."""
        out = ctypes.c_double()
        with self._lock:
            key = self._key(tank)
            samples = self._tanks.setdefault(key, collections.deque(maxlen=9))
            if samples is not Tanks._current:
                self._lib.clear()
                for sx, sy in samples:
                    self._lib.add(sx, sy, None)
                Tanks._current = samples
            self._lib.add(x, y, ctypes.byref(out))
            samples.append((float(x), float(y)))
            self._samples += 1
        return out.value

    def clear(self, tank):
        """Forgets the tank; its next sample starts a new series."""
        with self._lock:
            self._tanks.pop(Tanks._NAN if tank != tank else tank, None)

    def _key(self, tank):
        try:
            return self._keys[type(tank), tank]
        except KeyError:
            pass
        nan = tank != tank
        printed = str(tank)
        alike = self._printed.setdefault(printed, [])
        for other in alike:
            if type(other) is not type(tank) and not (nan and other != other) and not other == tank:
                raise ValueError(f"series keys {other!r} ({type(other).__name__}) and {tank!r} "
                                 f"({type(tank).__name__}) print alike; at sample {self._samples}")
        if all(type(other) is not type(tank) for other in alike):
            alike.append(tank)
        if nan:
            return Tanks._NAN  # not remembered: each NaN object would be a new entry
        self._keys[type(tank), tank] = tank
        return tank


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print("usage: python3 examples/host.py LIBRARY, such as build/default/bin/libquillfen.so.1",
              file=sys.stderr)
        sys.exit(2)
    lib = load(sys.argv[1])
    out = ctypes.c_double()
    lib.clear()
    lib.add(0.0, 0.9, ctypes.byref(out))
    print(out.value)  # 7200.0
    lib.add(100.0, 0.8, ctypes.byref(out))
    print(out.value)  # 699.9999999999977
    lib.add(200.0, 0.7, None)  # recorded; nothing is written
    lib.add(300.0, 0.6, ctypes.byref(out))
    print(out.value)  # 499.9999999999993

    # Two tanks, their samples interleaved: each gets its own series' results.
    tanks = Tanks(lib)
    print(tanks.add("north", 0.0, 0.9))  # 7200.0
    print(tanks.add("south", 0.0, 0.3))  # 1800.0
    print(tanks.add("north", 100.0, 0.8))  # 699.9999999999977
    print(tanks.add("south", 10.0, 0.29))  # 190.00000000000068
