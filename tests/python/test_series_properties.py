"""Property tests of what is one series (docs/hosts.md): for random keys of
every kind quillfen.intervals accepts, its results are those of a plain loop
that groups the samples by a dict of the documented rule and feeds each
group alone to add(); and interleaving the samples otherwise never changes a
series' results. Seeded, with a fixed number of examples and no deadline."""

import math
import re

import pytest
from conftest import bits

import quillfen

numpy = pytest.importorskip("numpy", reason="needs numpy: install python3-numpy")
pandas = pytest.importorskip("pandas", reason="needs pandas: install python3-pandas")
hypothesis = pytest.importorskip("hypothesis", reason="needs hypothesis: install python3-hypothesis")
from hypothesis import given, settings, strategies as st  # noqa: E402

EXAMPLES = settings(max_examples=150, derandomize=True, deadline=None, database=None, print_blob=False)


class _Nan:
    """The documented rule's one key for every NaN."""


NAN_KEY = _Nan()


def rule_key(key):
    if isinstance(key, (float, numpy.floating)) and math.isnan(key):
        return NAN_KEY
    return key


def expected(xs, ys, keys):
    """The documented rule by hand: a dict of the keys (every NaN one key),
    a clash where a text is printed by keys of two types in two groups (at
    the first sample that brings it), each group fed alone to add()."""
    groups = {}
    texts = {}
    for i, key in enumerate(keys):
        group = groups.setdefault(rule_key(key), len(groups))
        for other_type, other_group in texts.setdefault(str(key), set()):
            if other_type is not type(key) and other_group != group:
                return f"at series[{i}]"
        texts[str(key)].add((type(key), group))
    members = {}
    for i, key in enumerate(keys):
        members.setdefault(groups[rule_key(key)], []).append(i)
    out = [None] * len(keys)
    for rows in members.values():
        quillfen.clear()
        for i in rows:
            out[i] = bits(quillfen.add(xs[i], ys[i]))
    quillfen.clear()
    return out


def outcome(xs, ys, series):
    try:
        return [bits(float(v)) for v in quillfen.intervals(xs, ys, series=series)]
    except ValueError as error:
        found = re.search(r"print alike; (at series\[\d+\])$", str(error))
        assert found, str(error)
        return found.group(1)


INT_DTYPES = ["int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64"]
FLOAT_DTYPES = ["float16", "float32", "float64"]


@st.composite
def pooled(draw, pool_strategy, size=st.integers(1, 40)):
    """A list of keys drawn from a few distinct values, so that keys repeat."""
    pool = draw(st.lists(pool_strategy, min_size=1, max_size=8))
    n = draw(size)
    return [pool[draw(st.integers(0, len(pool) - 1))] for _ in range(n)]


def ints_of(dtype):
    info = numpy.iinfo(dtype)
    edges = [int(info.min), int(info.max), 0, 1, -1 if info.min < 0 else 2]
    return st.one_of(st.sampled_from(edges), st.integers(int(info.min), int(info.max)))


floats = st.one_of(st.sampled_from([math.nan, 0.0, -0.0, math.inf, -math.inf, 1.0, 2.0**53]),
                   st.floats(allow_nan=True, width=64))
# NaN often: a NaN of its own at each place where one is drawn, below.
nans = st.sampled_from([math.nan, numpy.float64("nan"), numpy.float32("nan")])
# Keys of two types that print alike, often.
alike = st.sampled_from([1, "1", 1.5, "1.5", None, "None", True, "True", "nan"])
mixed = st.one_of(
    nans, nans, nans, alike, alike, st.integers(-3, 3), st.sampled_from([2**53, 2**53 + 1, 2**63, -2**63, 2**64 - 1, 2**70]),
    floats, st.sampled_from(["1", "a", "nan", "None", "1.0", "True", "9007199254740993"]), st.text(max_size=3),
    st.none(), st.booleans(), st.tuples(st.integers(0, 2), st.sampled_from("ab")),
    st.builds(numpy.int64, st.integers(-3, 3)), st.builds(numpy.float32, st.sampled_from([0.5, math.nan, 0.1])),
    st.builds(numpy.uint8, st.integers(0, 3)))


@st.composite
def keyed_samples(draw):
    """(what the keys are, the series argument, the keys as Python values)."""
    kind = draw(st.sampled_from(["int array", "float array", "str list", "mixed list", "mixed object array",
                                 "int list", "categorical", "nullable Int64", "nullable UInt64"]))
    if kind == "int array":
        dtype = draw(st.sampled_from(INT_DTYPES))
        values = draw(pooled(ints_of(dtype)))
        if draw(st.booleans()):
            # Keys across the dtype's whole range, whose differences wrap in the dtype.
            info = numpy.iinfo(dtype)
            values += [int(info.max), int(info.min)] + values
        array = numpy.array(values, dtype=dtype)
        if draw(st.booleans()):
            array = array.astype(array.dtype.newbyteorder(">"))  # big-endian
        return kind, array, values
    if kind == "float array":
        dtype = draw(st.sampled_from(FLOAT_DTYPES))
        with numpy.errstate(over="ignore"):  # beyond float16: infinite
            array = numpy.array(draw(pooled(floats)), dtype=dtype)
        return kind, array, array.tolist()
    if kind == "str list":
        values = draw(pooled(st.text(max_size=4)))
        return kind, values, values
    if kind == "int list":
        values = draw(pooled(st.one_of(st.integers(-2**65, 2**65), st.sampled_from([2**53, 2**53 + 1]))))
        return kind, values, values
    if kind in ("mixed list", "mixed object array"):
        # Every NaN an object of its own, as a dict would not find it again.
        values = [type(v)("nan") if isinstance(v, (float, numpy.floating)) and math.isnan(v) else v
                  for v in draw(pooled(mixed))]
        if kind == "mixed list":
            return kind, values, values
        array = numpy.empty(len(values), dtype=object)
        array[:] = values
        return kind, array, values
    if kind == "categorical":
        values = draw(pooled(st.one_of(st.sampled_from(["a", "b", "1"]), st.integers(0, 2), st.none())))
        column = pandas.Series(values, dtype="category")
        # pandas' own: a missing value of a categorical is NaN, and its categories are unique.
        return kind, column, [math.nan if pandas.isna(v) else v for v in column.astype(object).tolist()]
    dtype = "Int64" if kind == "nullable Int64" else "UInt64"
    info = numpy.iinfo(dtype.lower())
    values = draw(pooled(st.one_of(st.none(), ints_of(dtype.lower()), st.sampled_from([2**53, 2**53 + 1]).filter(
        lambda v: v <= info.max))))
    mask = numpy.array([v is None for v in values], dtype=bool)
    numbers = numpy.array([0 if v is None else v for v in values], dtype=dtype.lower())
    column = pandas.Series(pandas.arrays.IntegerArray(numbers, mask))
    return kind, column, [pandas.NA if v is None else v for v in values]


@st.composite
def levels(draw, n):
    x = draw(st.lists(st.sampled_from([0.0, 10.0, 35.5, 100.0, 250.0, -20.0]), min_size=n, max_size=n))
    y = draw(st.lists(st.sampled_from([0.9, 0.75, 0.5, 0.3, 0.16, 0.12, 0.05, math.nan]), min_size=n, max_size=n))
    return list(numpy.cumsum(x)), y


@EXAMPLES
@given(st.data())
def test_intervals_equals_each_group_fed_alone(data):
    kind, series, keys = data.draw(keyed_samples())
    xs, ys = data.draw(levels(len(keys)))
    assert outcome(xs, ys, series) == expected(xs, ys, keys), kind


@EXAMPLES
@given(st.data())
def test_interleaving_never_changes_a_series_results(data):
    kind, series, keys = data.draw(keyed_samples())
    xs, ys = data.draw(levels(len(keys)))
    first = outcome(xs, ys, series)
    order = data.draw(st.permutations(range(len(keys))))
    # Each series' samples keep their order among themselves: a stable sort by
    # where each series' samples go.
    by_series = {}
    for i in range(len(keys)):
        by_series.setdefault(rule_key(keys[i]), []).append(i)
    slots = sorted(range(len(keys)), key=lambda i: order[i])
    queue = {k: iter(rows) for k, rows in by_series.items()}
    new = [next(queue[rule_key(keys[i])]) for i in slots]
    taken = series.iloc[new].reset_index(drop=True) if hasattr(series, "iloc") else \
        series[new] if isinstance(series, numpy.ndarray) else [series[i] for i in new]
    again = outcome([xs[i] for i in new], [ys[i] for i in new], taken)
    if isinstance(first, str):
        assert isinstance(again, str), kind  # refused in any order
    else:
        assert again == [first[i] for i in new], kind
