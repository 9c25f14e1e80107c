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
from ._replay import Column, Replay  # noqa: F401 (Column: replay()'s columns)
from ._stream import SeriesWindows

if TYPE_CHECKING:
    import numpy

__all__ = ["add", "clear", "intervals", "replay", "Replay", "SeriesWindows", "__version__"]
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

    x may also hold times: numpy.datetime64 of any unit, a pandas datetime
    column (naive taken as UTC, or with a zone) or Timestamp and datetime
    objects, each as Unix seconds by the replay program's rule for ISO 8601
    times (the double nearest the instant); NaT is NaN. A level above 1.5
    gives one UserWarning a call: levels are fractions of full.

    Returns a new float64 array. The process-wide window is empty when this
    returns, whatever it held before.
    """
    from ._arrays import real_column, series_codes, time_column, warn_of_percent

    import numpy

    xs = time_column(x)
    if xs is None:
        xs = real_column(x, "x")
    ys = real_column(y, "y")
    warn_of_percent(ys)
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


def replay(path: Any, **options: Any) -> Replay:
    """Replays the recording at path as quillfen-replay does, with its options,
    and returns its results as numpy columns (a Replay: series, x, y,
    interval, line, bad_lines).

    The options are the program's, as keywords with "_" for "-": a flag is
    True or False; columns a pair (x, y) and series one column, each a name
    from the header or a number counted from 1; a count an int; any other
    value a str as the command line writes it:

{options}

    ISO 8601 times in the time column are read as the program reads them,
    as Unix seconds in x. The program's warning of a level above 1.5
    without percent is a UserWarning.

    A bad line raises ValueError with the program's message
    ("FILE:LINE: ..."), unless keep_going, where it is skipped and listed in
    bad_lines. A usage error (the options, a header without a named column,
    more series than max_series) raises ValueError; a file that cannot be
    read, OSError. The file is read piece by piece with the GIL released,
    and the process-wide window is empty when this returns.
    """
    from ._replay import run

    return run(path, options)


def _describe_replay() -> None:
    # The keywords and their help, from the engine's table of options.
    from ._replay import options_doc, signature

    replay.__signature__ = signature()  # type: ignore[attr-defined]
    replay.__doc__ = (replay.__doc__ or "").replace("{options}", options_doc())


_describe_replay()
