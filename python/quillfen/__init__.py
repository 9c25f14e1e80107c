"""Quillfen for Python: the interval until a falling level reaches 0.1.

``add`` and ``clear`` are the library's own, on its one window for the whole
process. ``intervals`` gives the interval of every sample of whole arrays or
pandas columns at once, each series with a window of its own. ``replay``
replays a recording as the replay program does, with its options, and gives
its results as numpy columns.
"""

from __future__ import annotations

from typing import TYPE_CHECKING, Any, Optional, Tuple

from . import _native
from ._replay import Column, Replay  # noqa: F401 (Column: replay()'s columns)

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


def intervals(x: Any, y: Any, series: Optional[Any] = None) -> numpy.ndarray:
    """The interval of every sample, in order, as if each were added in turn.

    x and y are one-dimensional sequences of real numbers of one length:
    numpy arrays of any integer or floating dtype, lists or pandas Series.
    NaN and infinite values go through as add() takes them. Each distinct
    value of series is a series of its own, with its own window from empty
    whatever the interleaving; series=None makes all samples one series.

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
    out = numpy.empty(len(xs), dtype=numpy.float64)
    _native._intervals(xs, ys, codes, out)
    return out


def replay(path: Any, **options: Any) -> Replay:
    """Replays the recording at path as quillfen-replay does, with its options,
    and returns its results as numpy columns (a Replay: series, x, y,
    interval, line, bad_lines).

    The options are the program's, as keywords with "_" for "-": a flag is
    True or False; columns a pair (x, y) and series one column, each a name
    from the header or a number counted from 1; a count an int; any other
    value a str as the command line writes it:

{options}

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
