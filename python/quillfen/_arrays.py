"""What intervals() takes: columns of real numbers as float64, and series
keys as dense integer codes."""

from __future__ import annotations

import datetime
import math
import numbers
import warnings
from typing import Any, Dict, Hashable, Optional, Sequence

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
    return numpy.ascontiguousarray(array, dtype=numpy.float64)


def series_codes(series: Any) -> numpy.ndarray:
    """Each sample's series as a code from 0, one code per distinct key.

    Keys that are equal in Python are one series (1, 1.0 and numpy.int64(1)
    alike; "1" is another); every NaN key is one series of its own, and
    None another."""
    if isinstance(series, (list, tuple)):
        # Numbers alone are taken as an array. Anything else is taken key by
        # key: numpy would turn [1, "1"] into two equal strings, and tuples
        # into a second dimension.
        try:
            keys = numpy.asarray(series)
        except ValueError:
            keys = None
        if keys is None or keys.ndim != 1 or keys.dtype.kind not in _REAL_KINDS + "b":
            return _codes_of_objects(series)
    else:
        keys = _one_dimensional(series, "series")
    if keys.dtype.kind in "iu" and len(keys) > 0:
        codes = _codes_of_integers(keys)
        if codes is not None:
            return codes
    if keys.dtype.kind in _REAL_KINDS:
        # Sorted codes rather than in order of appearance: any dense numbering will do.
        # NaNs are one key (equal_nan), -0.0 and 0.0 are one.
        _, codes = numpy.unique(keys, return_inverse=True)
        return numpy.ascontiguousarray(codes.reshape(-1), dtype=numpy.intp)
    if keys.dtype.kind == "b":
        return numpy.ascontiguousarray(keys, dtype=numpy.intp)
    return _codes_of_objects(keys)


def _codes_of_integers(keys: numpy.ndarray) -> Optional[numpy.ndarray]:
    """Integer keys within a span not much wider than their number, without
    the sort of numpy.unique: each key's offset from the smallest, with the
    offsets no key has taken out."""
    low, high = int(keys.min()), int(keys.max())
    if high - low > 4 * len(keys) + 1024:
        return None
    # In 64 bits of the keys' signedness, where the difference cannot wrap as it could in int8.
    wide = numpy.uint64 if keys.dtype.kind == "u" else numpy.int64
    offsets = (keys.astype(wide) - wide(low)).astype(numpy.intp)
    taken = numpy.zeros(high - low + 1, dtype=bool)
    taken[offsets] = True
    return numpy.ascontiguousarray(numpy.cumsum(taken, dtype=numpy.intp)[offsets] - 1)


class _NanKey:
    """The one key that every NaN stands for."""


_NAN = _NanKey()


def _codes_of_objects(keys: Sequence[Any]) -> numpy.ndarray:
    numbering: Dict[Hashable, int] = {}
    codes = numpy.empty(len(keys), dtype=numpy.intp)
    for i, key in enumerate(keys.tolist() if isinstance(keys, numpy.ndarray) else keys):
        if isinstance(key, float) and math.isnan(key):
            key = _NAN
        try:
            codes[i] = numbering.setdefault(key, len(numbering))
        except TypeError:
            raise TypeError(f"intervals(): series[{i}] is {key!r}, which cannot be a series key "
                            "(keys must be hashable)") from None
    return codes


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
