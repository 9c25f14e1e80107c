"""quillfen.SeriesWindows: samples one at a time, each series in a window of
its own, for hosts written in Python (a message callback, an HMI)."""

from __future__ import annotations

import threading
from typing import Any, Dict, Hashable, List, Optional, Set, Tuple

from . import _native
from ._arrays import _FLOATS


class _NanKey:
    """The one key that every NaN stands for."""


_NAN = _NanKey()


class SeriesWindows:
    """A window of its own for each series, on the library's one window.

    add(key, x, y) adds the sample to the series key and returns its
    interval, the bits quillfen.intervals() gives that series' samples;
    clear(key) starts that series anew. Keys are series as a dict finds
    them: 1, 1.0 and True are one series, every NaN is one, and keys of
    different kinds that print alike (1 and "1") are refused with
    ValueError. clear_on_rise=DELTA clears a series before a level more than
    DELTA above its last, as intervals(clear_on_rise=) does.

    Thread-safe: calls from any thread, and intervals() and replay() in
    between, take the process' one lock on the library's window; a series'
    samples are added again after anything else has used it.
    """

    def __init__(self, clear_on_rise: Optional[float] = None) -> None:
        from . import _rise_delta

        self._windows = _native._stream_new(_rise_delta(clear_on_rise, "SeriesWindows()"))
        self._numbers: Dict[Hashable, int] = {}
        # By number, every type of key met for it; by text, each (key, type,
        # number) met: the rule of intervals() (_arrays._codes_of_objects).
        self._kinds: List[Set[type]] = []
        self._printed: Dict[str, List[Tuple[Any, type, int]]] = {}
        self._samples = 0
        self._lock = threading.Lock()

    def _number(self, key: Any, adding: bool) -> Optional[int]:
        # numpy's float32 NaN too: every NaN is one series.
        found = _NAN if isinstance(key, _FLOATS) and key != key else key
        try:
            number = self._numbers.get(found)
        except TypeError:
            raise TypeError(f"SeriesWindows: {key!r} cannot be a series key (keys must be hashable)") from None
        if not adding or (number is not None and (found is _NAN or type(key) in self._kinds[number])):
            return number
        # A new key, or one of another type the dict finds equal (1.0 after
        # 1): its text must not be another series' key of another type.
        text = str(key)
        for other, other_kind, other_number in self._printed.get(text, ()):
            if other_number != number and other_kind is not type(key):
                raise ValueError(f"series keys {other!r} ({other_kind.__name__}) and {key!r} "
                                 f"({type(key).__name__}) print alike; at sample {self._samples}")
        if number is None:
            number = len(self._kinds)
            self._numbers[found] = number
            self._kinds.append(set())
        self._kinds[number].add(type(key))
        self._printed.setdefault(text, []).append((key, type(key), number))
        return number

    def add(self, key: Any, x: float, y: float) -> float:
        """Adds (x, y) to the series key and returns the interval."""
        for name, value in (("x", x), ("y", y)):
            if isinstance(value, bool):
                raise TypeError(f"SeriesWindows.add(): {name} must be a real number, not bool")
        with self._lock:
            number = self._number(key, True)
            self._samples += 1
            return _native._stream_add(self._windows, number, float(x), float(y))

    def clear(self, key: Any) -> None:
        """Forgets the samples of the series key; its next sample starts it anew."""
        with self._lock:
            number = self._number(key, False)
            if number is not None:
                _native._stream_clear(self._windows, number)
