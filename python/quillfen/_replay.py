"""What replay() takes and gives: the replay program's options as keyword
arguments, and its results as numpy columns."""

from __future__ import annotations

import math
import os
import warnings
from typing import TYPE_CHECKING, Any, List, NamedTuple, Optional, Tuple, Union

from . import _native

if TYPE_CHECKING:
    import numpy

Column = Union[str, int]


class Replay(NamedTuple):
    """The results of quillfen.replay(), one item per sample replayed, in the
    order of the recording."""

    #: The series column's values (str, numpy object array), or None without series.
    series: Optional[numpy.ndarray]
    #: x and y as read (float64).
    x: numpy.ndarray
    y: numpy.ndarray
    #: What add() wrote for the sample, in its series' own window (float64).
    interval: numpy.ndarray
    #: The sample's line in the file, counted from 1 (int64).
    line: numpy.ndarray
    #: With keep_going, each bad line skipped: (line, message).
    bad_lines: List[Tuple[int, str]]


def _column(value: Any, name: str) -> str:
    # The engine reads a column as the command line writes it: digits are a
    # number counted from 1, anything else a name.
    if isinstance(value, bool) or not isinstance(value, (str, int)):
        raise TypeError(f"replay(): {name} must be a column name (str) or number (int), not {value!r}")
    if isinstance(value, int) and value < 1:
        raise ValueError(f"replay(): {name}: there is no column {value}; columns are counted from 1")
    return str(value)


def run(path: Any, columns: Optional[Tuple[Column, Column]], series: Optional[Column], delimiter: Optional[str],
        decimal_comma: bool, keep_going: bool, max_series: Optional[int], percent: bool = False,
        missing: Optional[str] = None, rise: float = math.nan) -> Replay:
    import numpy

    try:
        file = os.fsencode(path)
    except TypeError:
        raise TypeError(f"replay(): path must be a str, bytes or os.PathLike, not {path!r}") from None
    if b"\0" in file:
        raise ValueError(f"replay(): path has a NUL character: {path!r}")
    pair = None
    if columns is not None:
        if isinstance(columns, (str, bytes)) or not hasattr(columns, "__len__") or len(columns) != 2:
            raise TypeError(f"replay(): columns must be a pair (x, y) of column names or numbers, not {columns!r}")
        pair = (_column(columns[0], "columns"), _column(columns[1], "columns"))
    series_column = None if series is None else _column(series, "series")
    if delimiter is not None and not isinstance(delimiter, str):
        raise TypeError(f"replay(): delimiter must be a str such as ';', 'tab' or 'space', not {delimiter!r}")
    limit = 0
    if max_series is not None:
        if isinstance(max_series, bool) or not isinstance(max_series, int):
            raise TypeError(f"replay(): max_series must be an int, not {max_series!r}")
        if max_series < 1:
            raise ValueError(f"replay(): max_series must be at least 1, not {max_series}")
        limit = max_series
    if missing is not None and not isinstance(missing, str):
        raise TypeError(f"replay(): missing must be 'skip' or 'nan', not {missing!r}")
    # OSError names the file as the caller gave it, as open() does.
    x, y, interval, line, codes, names, bad_lines, reports = _native._replay(
        file, path, pair, series_column, delimiter, bool(decimal_comma), bool(keep_going), limit, bool(percent),
        missing, rise)
    for message in reports:
        # The program's warnings name a line (FILE:LINE: ...); its counts at the end do not.
        where, _, rest = message[len(os.fsdecode(file)):].partition(": ")
        if where[:1] == ":" and where[1:].isdigit():
            warnings.warn(message, UserWarning, stacklevel=3)

    def column(data: bytearray, dtype: Any) -> numpy.ndarray:
        return numpy.frombuffer(data, dtype=dtype)

    values = None
    if codes is not None:
        table = numpy.empty(len(names), dtype=object)
        table[:] = names
        values = table[column(codes, numpy.intp)]
    return Replay(values, column(x, numpy.float64), column(y, numpy.float64), column(interval, numpy.float64),
                  column(line, numpy.int64), bad_lines)
