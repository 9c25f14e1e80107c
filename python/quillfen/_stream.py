"""quillfen.SeriesWindows: samples one at a time, each series in a window of
its own, for hosts written in Python (a message callback, an HMI)."""

from __future__ import annotations

import math
import threading
from typing import Any, Dict, Hashable, Optional

from . import _native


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
        self._printed: Dict[str, Any] = {}
        self._samples = 0
        self._lock = threading.Lock()

    def _number(self, key: Any, adding: bool) -> Optional[int]:
        if isinstance(key, float) and math.isnan(key):
            key = _NAN
        try:
            number = self._numbers.get(key)
        except TypeError:
            raise TypeError(f"SeriesWindows: {key!r} cannot be a series key (keys must be hashable)") from None
        if number is not None or not adding:
            return number
        text = "nan" if key is _NAN else str(key)
        other = self._printed.get(text)
        if other is not None and type(other) is not type(key):
            raise ValueError(f"series keys {other!r} ({type(other).__name__}) and {key!r} ({type(key).__name__}) "
                             f"print alike; at sample {self._samples}")
        number = len(self._numbers)
        self._numbers[key] = number
        self._printed.setdefault(text, key)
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
