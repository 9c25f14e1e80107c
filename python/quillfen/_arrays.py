"""What intervals() takes: columns of real numbers as float64, and series
keys as dense integer codes."""

from __future__ import annotations

import math
import numbers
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
