"""What intervals() takes: columns of real numbers as float64, and series
keys as integer codes from 0, by the rule of what is one series
(docs/hosts.md, "What is one series")."""

from __future__ import annotations

import datetime
import math
import numbers
import warnings
from typing import Any, Dict, List, Optional, Sequence, Tuple

import numpy

# Integer and floating dtypes; bool, complex, strings, dates and objects are not real numbers here.
_REAL_KINDS = "iuf"


def _one_dimensional(values: Any, name: str) -> numpy.ndarray:
    # pandas' nullable dtypes (Int64, Float64) hold pd.NA; as numbers they are NaN.
    if hasattr(values, "to_numpy") and hasattr(values, "dtype") and not isinstance(values, numpy.ndarray):
        dtype = values.dtype
        if getattr(dtype, "kind", "O") in _REAL_KINDS and not isinstance(dtype, numpy.dtype):
            values = values.to_numpy(dtype=numpy.float64, na_value=numpy.nan)
        else:
            values = values.to_numpy()
    array = numpy.asarray(values)
    if array.ndim != 1:
        raise ValueError(f"intervals(): {name} must be one-dimensional, but has shape {array.shape}")
    return array


def real_column(values: Any, name: str) -> numpy.ndarray:
    """values as a contiguous float64 array, or a TypeError naming them."""
    try:
        array = _one_dimensional(values, name)
    except ValueError as error:
        if str(error).startswith("intervals():"):
            raise
        raise ValueError(f"intervals(): {name} must be one-dimensional: {error}") from None
    except TypeError as error:
        raise TypeError(f"intervals(): {name} must be a sequence of real numbers: {error}") from None
    if array.dtype.kind == "O":
        # Numbers as Python objects: a column of mixed ints and floats, an int beyond 64 bits.
        values = array.tolist()
        for i, value in enumerate(values):
            if not isinstance(value, numbers.Real) or isinstance(value, (bool, numpy.bool_)):
                raise TypeError(f"intervals(): {name} must hold real numbers, but {name}[{i}] is {value!r}")
        return numpy.array([float(v) for v in values], dtype=numpy.float64)
    if array.dtype.kind not in _REAL_KINDS:
        raise TypeError(f"intervals(): {name} must hold real numbers (an integer or floating dtype), "
                        f"not {array.dtype}")
    # A copy of its own even where the array is float64 already: the loop runs
    # without the GIL, and another thread may write the caller's array meanwhile.
    return numpy.array(array, dtype=numpy.float64, order="C", copy=True)


def series_codes(series: Any) -> Tuple[int, Optional[numpy.ndarray]]:
    """The number of keys, and each sample's series as a code from 0 (not
    necessarily dense, but at most a few times the number of samples), or
    None for codes where every sample has one key.

    Two keys are one series when a dict finds them the same key (1, 1.0,
    True and numpy.int64(1) alike), except that every NaN is one series and
    that keys of different types that print alike (1 and "1") are refused
    with a ValueError. Integers are compared as integers, never through
    float64; None, pandas.NA and NaT are keys like any other; a categorical's
    keys are its values."""
    if isinstance(series, (list, tuple)):
        # A copy first: another thread may change the list while its keys are read.
        series = list(series)
        keys = _array_of_one_type(series)
        codes = _codes_of_objects(series) if keys is None else _codes_of_array(keys)
        return len(series), codes
    if hasattr(series, "to_numpy") and hasattr(series, "dtype") and not isinstance(series, numpy.ndarray):
        return len(series), _codes_of_pandas(series)
    keys = numpy.asarray(series)
    if keys.ndim != 1:
        raise ValueError(f"intervals(): series must be one-dimensional, but has shape {keys.shape}")
    return len(keys), _codes_of_array(keys)


def _array_of_one_type(series: Sequence[Any]) -> Optional[numpy.ndarray]:
    """A list of keys of one type that numpy holds exactly (int, float,
    bool) as an array; None for anything else: numpy would turn
    [2**53 + 1, 0.5] into floats, [1, "1"] into two equal strings and
    tuples into a second dimension."""
    types = set(map(type, series))
    if len(types) != 1:
        return None if types else numpy.empty(0, dtype=numpy.int64)
    kind = types.pop()
    if kind is int:
        # Chosen by the range: numpy would wrap -1 into uint64 with a warning.
        low, high = min(series), max(series)
        if -2**63 <= low and high < 2**63:
            return numpy.array(series, dtype=numpy.int64)
        if 0 <= low and high < 2**64:
            return numpy.array(series, dtype=numpy.uint64)
        return None  # beyond 64 bits: as Python ints
    if kind in (float, bool):
        return numpy.array(series, dtype=numpy.float64 if kind is float else numpy.bool_)
    return None  # strings among them: a dict numbers them faster than numpy.unique's sort


def _codes_of_array(keys: numpy.ndarray) -> Optional[numpy.ndarray]:
    kind = keys.dtype.kind
    if len(keys) == 0:
        return numpy.empty(0, dtype=numpy.intp)
    if kind in "mM":
        # Times as their integers: NaT is the smallest, so every NaT is one series.
        keys = keys.view(numpy.int64)
        kind = "i"
    if kind == "b":
        keys = keys.view(numpy.uint8)
        kind = "u"
    if kind in "iu":
        return _codes_of_integers(keys)
    if kind == "f":
        # Sorted codes rather than in order of appearance: any numbering will do.
        # NaNs are one key (equal_nan), -0.0 and 0.0 are one.
        return _sorted_codes(keys)
    return _codes_of_objects(keys.tolist())


def _sorted_codes(keys: numpy.ndarray) -> numpy.ndarray:
    """Each key's place among the distinct keys, sorted."""
    _, codes = numpy.unique(keys, return_inverse=True)
    return numpy.ascontiguousarray(codes.reshape(-1), dtype=numpy.intp)


def _codes_of_integers(keys: numpy.ndarray) -> Optional[numpy.ndarray]:
    """Integer keys as codes, in 64 bits of their signedness: the
    difference of two int8 keys could wrap in int8. Within a span not much
    wider than their number, each key's offset from the smallest (a
    counting sort's keys, without numpy.unique's sort); one key value
    is None."""
    low, high = keys.min(), keys.max()
    if low == high:
        return None
    wide = numpy.uint64 if keys.dtype.kind == "u" else numpy.int64
    low, high = wide(low), wide(high)
    if int(high) - int(low) > 4 * len(keys) + 1024:
        return _sorted_codes(keys.astype(wide, copy=False))
    # The offsets are at most the span, which the test above keeps far below 2**63.
    offsets = numpy.subtract(keys, low, dtype=wide, casting="unsafe")
    return offsets.astype(numpy.intp, copy=False)


def _codes_of_pandas(column: Any) -> Optional[numpy.ndarray]:
    """A pandas Series or array: a categorical by its values, a nullable
    column (Int64, UInt64, Float64, boolean) by its numbers, with every
    missing value one series of its own."""
    dtype = column.dtype
    categorical = column.cat if hasattr(column, "cat") else column
    if getattr(dtype, "name", None) == "category" and hasattr(categorical, "categories"):
        return _codes_of_categories(numpy.asarray(categorical.codes), list(categorical.categories))
    if not isinstance(dtype, numpy.dtype) and getattr(dtype, "kind", "O") in "iufb" and hasattr(column, "isna"):
        missing = numpy.asarray(column.isna(), dtype=bool)
        numbers = column.to_numpy(dtype=dtype.numpy_dtype, na_value=0)
        if numbers.ndim != 1:
            raise ValueError(f"intervals(): series must be one-dimensional, but has shape {numbers.shape}")
        if not missing.any():
            return _codes_of_array(numbers)
        codes = numpy.zeros(len(numbers), dtype=numpy.intp)
        present = ~missing
        if present.any():
            some = _codes_of_array(numbers[present])
            codes[present] = 0 if some is None else some
            codes[missing] = 1 if some is None else some.max() + 1
        return codes
    keys = column.to_numpy()
    if keys.ndim != 1:
        raise ValueError(f"intervals(): series must be one-dimensional, but has shape {keys.shape}")
    return _codes_of_array(keys)


def _codes_of_categories(codes: numpy.ndarray, categories: List[Any]) -> numpy.ndarray:
    """A categorical's codes (-1 for a missing value, which is NaN: one
    series) numbered by the values they stand for, which the rule may find
    clashing; a clash is named at the first sample that brings it."""
    if len(codes) == 0:
        return numpy.empty(0, dtype=numpy.intp)
    used, first = numpy.unique(codes, return_index=True)
    by_appearance = numpy.argsort(first, kind="stable")
    keys = [categories[c] if c >= 0 else math.nan for c in used[by_appearance].tolist()]
    numbered = _codes_of_objects(keys, first[by_appearance].tolist())
    lookup = numpy.zeros(len(categories) + 1, dtype=numpy.intp)
    lookup[used[by_appearance] + 1] = numbered
    return lookup[codes.astype(numpy.intp) + 1]


class _NanKey:
    """The one key that every NaN stands for."""

    def __repr__(self) -> str:
        return "nan"


_NAN = _NanKey()
_FLOATS = (float, numpy.floating)


def _shown(key: Any) -> str:
    try:
        return f"{key!r} ({type(key).__name__})"
    except Exception:  # a repr that raises: the type alone
        return f"a {type(key).__name__}"


def _codes_of_objects(keys: List[Any], positions: Optional[List[int]] = None) -> numpy.ndarray:
    """Keys taken one by one, in a dict; positions[i] is the sample of
    keys[i] for messages (i itself without it)."""
    numbering: Dict[Any, int] = {}
    first_type: List[type] = []  # by code, the type of the key that made it
    types: Dict[int, set] = {}  # by code, every type of key it met, when more than one
    # By text, each (key, type, code) registered: one for each series and type met.
    texts: Dict[str, List[Tuple[Any, type, int]]] = {}
    codes: List[int] = []
    get = numbering.get

    def register(i: int, key: Any, code: int) -> None:
        position = i if positions is None else positions[i]
        try:
            text = str(key)
        except Exception as error:
            raise TypeError(f"intervals(): series[{position}] is {_shown(key)}, which cannot be printed "
                            f"to be told from other keys: {type(error).__name__}: {error}") from None
        kind = type(key)
        found = texts.setdefault(text, [])
        for other, other_kind, other_code in found:
            if other_code != code and other_kind is not kind:
                raise ValueError(f"intervals(): series keys {_shown(other)} and {_shown(key)} print alike; "
                                 f"at series[{position}]")
        found.append((key, kind, code))

    for i, key in enumerate(keys):
        try:
            code = get(key)
            if code is None and isinstance(key, _FLOATS) and key != key:
                code = get(_NAN)
                if code is not None:
                    codes.append(code)
                    continue
                numbering[_NAN] = code = len(first_type)
                first_type.append(float)
                register(i, key, code)
                codes.append(code)
                continue
        except TypeError as error:
            position = i if positions is None else positions[i]
            raise TypeError(f"intervals(): series[{position}] is {_shown(key)}, which cannot be a series key "
                            f"(keys must be hashable): {error}") from None
        except Exception as error:
            position = i if positions is None else positions[i]
            raise ValueError(f"intervals(): series[{position}] is {_shown(key)}, whose hash or comparison "
                             f"failed: {type(error).__name__}: {error}") from error
        if code is None:
            code = len(first_type)
            try:
                numbering[key] = code
            except Exception as error:
                position = i if positions is None else positions[i]
                raise ValueError(f"intervals(): series[{position}] is {_shown(key)}, whose hash or comparison "
                                 f"failed: {type(error).__name__}: {error}") from error
            first_type.append(type(key))
            register(i, key, code)
        elif type(key) is not first_type[code]:
            # A key of another type the dict finds equal (1.0 after 1): the
            # same series, but its text too must not be another series'.
            met = types.setdefault(code, {first_type[code]})
            if type(key) not in met:
                met.add(type(key))
                register(i, key, code)
        codes.append(code)
    return numpy.array(codes, dtype=numpy.intp)


# Decimals of a second in each numpy time unit finer than a second.
_DECIMALS = {"s": 0, "ms": 3, "us": 6, "ns": 9, "ps": 12, "fs": 15, "as": 18}
_NAT = numpy.iinfo(numpy.int64).min


def _seconds_of_times(array: numpy.ndarray) -> numpy.ndarray:
    """datetime64 of any unit as Unix seconds, by the replay program's rule
    for ISO 8601 times: the double nearest the instant (the whole seconds
    and the decimal fraction rounded once); NaT as NaN."""
    unit, count = numpy.datetime_data(array.dtype)
    if unit == "generic":
        raise TypeError("intervals(): x holds datetime64 without a unit")
    ticks = numpy.ascontiguousarray(array).view(numpy.int64)
    nat = ticks == _NAT
    digits = _DECIMALS.get(unit)
    if digits is None:
        # Years to minutes are whole seconds; numpy's own conversion is exact.
        seconds = numpy.ascontiguousarray(array.astype("datetime64[s]").view(numpy.int64))
        fraction = numpy.zeros(len(ticks), dtype=numpy.int64)
        digits = 0
    else:
        scaled = ticks * numpy.int64(count) if count != 1 else ticks
        seconds, fraction = numpy.divmod(scaled, numpy.int64(10**digits))
        seconds = numpy.ascontiguousarray(seconds, dtype=numpy.int64)
        fraction = numpy.ascontiguousarray(fraction, dtype=numpy.int64)
        seconds[nat] = _NAT
        fraction[nat] = 0
    out = numpy.empty(len(ticks), dtype=numpy.float64)
    from . import _native

    _native._unix_seconds(seconds, fraction, digits, out)
    return out


def _is_time(value: Any) -> bool:
    return isinstance(value, (datetime.datetime, numpy.datetime64))


_EPOCH = datetime.datetime(1970, 1, 1)
_EPOCH_UTC = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)


def _nanoseconds(value: Any, i: int) -> int:
    """A Timestamp, datetime or datetime64 as nanoseconds since the epoch,
    exactly; a naive one is taken as UTC."""
    if isinstance(value, numpy.datetime64):
        if numpy.isnat(value):
            return _NAT
        return int(value.astype("datetime64[ns]").astype(numpy.int64))
    if not isinstance(value, datetime.datetime):
        raise TypeError(f"intervals(): x[0] is a date and time, but x[{i}] is {value!r}")
    # pandas' Timestamp (and NaT) carries its nanoseconds, UTC where it has a zone.
    nanoseconds = getattr(value, "value", None)
    if isinstance(nanoseconds, int):
        return nanoseconds
    delta = value - (_EPOCH_UTC if value.utcoffset() is not None else _EPOCH)
    return (delta.days * 86400 + delta.seconds) * 10**9 + delta.microseconds * 1000


def time_column(values: Any) -> Optional[numpy.ndarray]:
    """x as Unix seconds where it holds times, or None where it does not."""
    dtype = getattr(values, "dtype", None)
    if dtype is not None and not isinstance(dtype, numpy.dtype) and getattr(dtype, "kind", None) == "M":
        # A pandas column with a zone: its ticks are UTC already.
        unit = getattr(dtype, "unit", "ns")
        return _seconds_of_times(numpy.asarray(values.array.asi8, dtype=numpy.int64).view(f"datetime64[{unit}]"))
    if isinstance(dtype, numpy.dtype) and dtype.kind == "M":
        array = numpy.asarray(values.to_numpy() if hasattr(values, "to_numpy") else values)
    elif isinstance(dtype, numpy.dtype) and dtype.kind == "O":
        array = numpy.asarray(values.to_numpy() if hasattr(values, "to_numpy") else values)
    elif isinstance(values, (list, tuple)) and len(values) > 0 and _is_time(values[0]):
        array = numpy.empty(len(values), dtype=object)
        array[:] = list(values)
    else:
        return None
    if array.ndim != 1:
        return None
    if array.dtype.kind == "M":
        return _seconds_of_times(array)
    if len(array) == 0 or not _is_time(array[0]):
        return None
    ticks = numpy.array([_nanoseconds(v, i) for i, v in enumerate(array)],
                        dtype=numpy.int64)
    return _seconds_of_times(ticks.view("datetime64[ns]"))


def warn_of_percent(levels: numpy.ndarray) -> None:
    """One UserWarning for a call whose levels reach above 1.5: the bands
    and the target are fractions of full, and percentages pass silently."""
    above = numpy.flatnonzero((levels > 1.5) & numpy.isfinite(levels))
    if len(above) != 0:
        i = int(above[0])
        warnings.warn(f"intervals(): level {float(levels[i])!r} (y[{i}]) is above 1.5; levels are fractions of "
                      "full (the target is 0.1): for percent, read the recording with "
                      "quillfen.replay(path, percent=True)", UserWarning, stacklevel=3)
