"""What replay() takes and gives: the replay program's options as keyword
arguments, made from the engine's table of options, and its results as numpy
columns."""

from __future__ import annotations

import inspect
import os
import warnings
from typing import TYPE_CHECKING, Any, Dict, List, NamedTuple, Optional, Tuple, Union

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


class Option(NamedTuple):
    """One row of the engine's table of options (engine/option_table.h)."""

    #: As on the command line without "--", such as "max-series".
    name: str
    #: "flag", "text", "column", "columns", "count" or "number".
    kind: str
    #: The value's name in the program's help, such as "N".
    value: str
    #: The value taken when not given, as text ("" where there is none).
    default: str
    #: Values offered, separated by spaces, or "".
    choices: str
    #: The program's help of the option.
    help: str


#: The options of replay(), by keyword: the program's, with "_" for "-".
OPTIONS = {row[0].replace("-", "_"): Option(*row) for row in _native._replay_options()}


def _column(value: Any, name: str) -> str:
    # The engine reads a column as the command line writes it: digits are a
    # number counted from 1, anything else a name.
    if isinstance(value, bool) or not isinstance(value, (str, int)):
        raise TypeError(f"replay(): {name} must be a column name (str) or number (int), not {value!r}")
    if isinstance(value, int) and value < 1:
        raise ValueError(f"replay(): {name}: there is no column {value}; columns are counted from 1")
    return str(value)


def _field(text: str) -> str:
    # A CSV field, quoted, as --columns X,Y reads each of its two.
    return '"' + text.replace('"', '""') + '"'


def _text(keyword: str, option: Option, value: Any) -> Optional[str]:
    """The value of a keyword argument as the command line writes it, or
    None where the option is not given; by the option's kind."""
    if option.kind == "flag":
        return "" if value else None
    if value is None:
        return None
    if option.kind == "text":
        if not isinstance(value, str):
            offered = f" such as {', '.join(repr(c) for c in option.choices.split())}" if option.choices else ""
            raise TypeError(f"replay(): {keyword} must be a str{offered}, not {value!r}")
        return value
    if option.kind == "column":
        return _column(value, keyword)
    if option.kind == "columns":
        if isinstance(value, (str, bytes)) or not hasattr(value, "__len__") or len(value) != 2:
            raise TypeError(f"replay(): {keyword} must be a pair (x, y) of column names or numbers, not {value!r}")
        return ",".join(_field(_column(v, keyword)) for v in value)
    if option.kind == "count":
        if isinstance(value, bool) or not isinstance(value, int):
            raise TypeError(f"replay(): {keyword} must be an int, not {value!r}")
        if value < 1:
            raise ValueError(f"replay(): {keyword} must be at least 1, not {value}")
        return str(value)
    if option.kind == "number":
        if isinstance(value, bool) or not isinstance(value, (int, float)):
            raise TypeError(f"replay(): {keyword} must be a number (int or float), not {value!r}")
        # repr: the shortest text that reads back to the same double.
        return repr(float(value)) if isinstance(value, float) else str(value)
    raise AssertionError(f"replay(): the option {option.name} is of a kind not known here: {option.kind}")


def run(path: Any, options: Dict[str, Any]) -> Replay:
    import numpy

    try:
        file = os.fsencode(path)
    except TypeError:
        raise TypeError(f"replay(): path must be a str, bytes or os.PathLike, not {path!r}") from None
    if b"\0" in file:
        raise ValueError(f"replay(): path has a NUL character: {path!r}")
    given = []
    for keyword, value in options.items():
        option = OPTIONS.get(keyword)
        if option is None:
            raise TypeError(f"replay() got an unexpected keyword argument {keyword!r}")
        text = _text(keyword, option, value)
        if text is not None:
            given.append((option.name, text))
    # OSError names the file as the caller gave it, as open() does.
    x, y, interval, line, codes, names, bad_lines, reports = _native._replay(file, path, given)
    for message in reports:
        # The program's warnings name a line (FILE:LINE: ...); its counts at the end do not.
        where, _, _ = message[len(os.fsdecode(file)):].partition(": ")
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


def signature() -> inspect.Signature:
    """replay()'s signature as help() shows it: path, then each option as a
    keyword, None by default (False for a flag)."""
    parameters = [inspect.Parameter("path", inspect.Parameter.POSITIONAL_OR_KEYWORD)]
    for keyword, option in OPTIONS.items():
        parameters.append(inspect.Parameter(keyword, inspect.Parameter.KEYWORD_ONLY,
                                            default=False if option.kind == "flag" else None))
    return inspect.Signature(parameters)


def options_doc() -> str:
    """The options for replay()'s docstring, from the program's help."""
    lines = []
    for keyword, option in OPTIONS.items():
        shown = f"--{option.name}" + (f" {option.value}" if option.value else "")
        default = f", default {option.default!r}" if option.default else ""
        lines.append(f"    {keyword} ({option.kind}, {shown}{default}):")
        lines.extend("        " + line for line in option.help.splitlines())
    return "\n".join(lines)
