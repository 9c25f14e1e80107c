"""Quillfen for Python: the interval until a falling level reaches 0.1.

``add`` and ``clear`` are the library's own, on its one window for the whole
process. ``intervals`` gives the interval of every sample of whole arrays or
pandas columns at once, each series with a window of its own. ``replay``
replays a recording as the replay program does, with its options, and gives
its results as numpy columns.
"""

from __future__ import annotations

import math
import numbers
from typing import TYPE_CHECKING, Any, Optional, Tuple

from . import _native
from ._replay import Column, Replay

if TYPE_CHECKING:
    import numpy

__all__ = ["add", "clear", "intervals", "replay", "Replay", "__version__"]
__version__: str = _native.library_version


def add(x: float, y: float) -> float:
    """Records the sample (x, y) in the process-wide window and returns the
    interval until the next check, in the unit of x."""
    return _native.add(x, y)


def clear() -> None:
    """Empties the process-wide window: the next add() starts a new series."""
    _native.clear()


def intervals(x: Any, y: Any, series: Optional[Any] = None, clear_on_rise: Optional[float] = None) -> numpy.ndarray:
    """The interval of every sample, in order, as if each were added in turn.

    x and y are one-dimensional sequences of real numbers of one length:
    numpy arrays of any integer or floating dtype, lists or pandas Series.
    NaN and infinite values go through as add() takes them. Each distinct
    value of series is a series of its own, with its own window from empty
    whatever the interleaving; series=None makes all samples one series.

    clear_on_rise=DELTA marks refills: a level more than DELTA above the
    previous level of its series (y - previous > DELTA in doubles, previous
    being that series' last level since it was cleared; a NaN compares
    false) clears that series before the sample is added, as
    quillfen-replay --clear-on-rise DELTA does.

    Returns a new float64 array. The process-wide window is empty when this
    returns, whatever it held before.
    """
    from ._arrays import real_column, series_codes

    import numpy

    xs = real_column(x, "x")
    ys = real_column(y, "y")
    if len(ys) != len(xs):
        raise ValueError(f"intervals(): x has {len(xs)} values but y has {len(ys)}")
    codes = None
    if series is not None:
        codes = series_codes(series)
        if len(codes) != len(xs):
            raise ValueError(f"intervals(): x has {len(xs)} values but series has {len(codes)}")
    rise = _rise_delta(clear_on_rise, "intervals()")
    out = numpy.empty(len(xs), dtype=numpy.float64)
    _native._intervals(xs, ys, codes, out, rise)
    return out


def _rise_delta(delta: Any, caller: str) -> float:
    """clear_on_rise as the engine takes it: a number of at least 0, or NaN for none."""
    if delta is None:
        return math.nan
    if isinstance(delta, bool) or not isinstance(delta, numbers.Real):
        raise TypeError(f"{caller}: clear_on_rise must be a real number, not {delta!r}")
    value = float(delta)
    if not value >= 0.0:
        raise ValueError(f"{caller}: clear_on_rise must be at least 0, not {delta!r}")
    return value


def replay(path: Any, *, columns: Optional[Tuple[Column, Column]] = None, series: Optional[Column] = None,
           delimiter: Optional[str] = None, decimal_comma: bool = False, keep_going: bool = False,
           max_series: Optional[int] = None) -> Replay:
    """Replays the recording at path as quillfen-replay does, with its options,
    and returns its results as numpy columns (a Replay: series, x, y,
    interval, line, bad_lines).

    columns is the pair (x, y) of --columns, series the column of --series,
    each a name from the header or a number counted from 1; delimiter is
    that of --delimiter (';', 'tab', 'space', ...; a comma by default);
    decimal_comma, keep_going and max_series (10000 by default) are
    --decimal-comma, --keep-going and --max-series.

    A bad line raises ValueError with the program's message
    ("FILE:LINE: ..."), unless keep_going, where it is skipped and listed in
    bad_lines. A usage error (the options, a header without a named column,
    more series than max_series) raises ValueError; a file that cannot be
    read, OSError. The file is read piece by piece with the GIL released,
    and the process-wide window is empty when this returns.
    """
    from ._replay import run

    return run(path, columns, series, delimiter, decimal_comma, keep_going, max_series)
