"""quillfen.intervals over pandas columns: a frame of many tanks, pandas'
own dtypes, and a column's index that is not 0, 1, 2..."""

import os
import random
import re

import pytest
from conftest import FOUR, bit_list, results_of_groups

import quillfen

pandas = pytest.importorskip("pandas", reason="needs pandas: install python3-pandas")
numpy = pytest.importorskip("numpy", reason="needs numpy: install python3-numpy")


def tank_frame(rng, tanks, n):
    rows = []
    level = {t: rng.uniform(0.3, 1.0) for t in tanks}
    for i in range(n):
        tank = rng.choice(tanks)
        level[tank] -= rng.uniform(0.0, 0.02)
        rows.append((tank, 60.0 * i + rng.uniform(0, 30), level[tank]))
    return pandas.DataFrame(rows, columns=["tank", "time", "level"])


def alone(frame):
    """Each tank on its own, one add() at a time, in the frame's order."""
    expected = pandas.Series(numpy.nan, index=frame.index)
    for _, rows in frame.groupby("tank", sort=False, dropna=False):
        quillfen.clear()
        for index, row in rows.iterrows():
            expected[index] = quillfen.add(row.time, row.level)
    return expected


@pytest.mark.parametrize("tanks", [["north", "south", "east", "west", None], [7, 3, 12, 5]],
                         ids=["names and None", "numbers"])
def test_many_tanks_at_once(tanks):
    frame = tank_frame(random.Random(str(tanks)), tanks, 400)
    frame.index = frame.index * 3 + 1000  # not 0, 1, 2...: positions count, not labels
    result = frame.assign(interval=quillfen.intervals(frame.time, frame.level, series=frame.tank))
    assert bit_list(result.interval) == bit_list(alone(frame))
    # The tank column as pandas' categorical and string dtypes: the same series.
    for dtype in ("category", "string"):
        if tanks[-1] is None and dtype == "string":
            continue
        got = quillfen.intervals(frame.time, frame.level, series=frame.tank.astype(dtype))
        assert bit_list(got) == bit_list(result.interval), dtype


def test_nullable_columns_hold_missing_values_as_nan():
    time = pandas.Series([0, 10, 20, None, 40], dtype="Int64")
    level = pandas.Series([0.5, 0.4, None, 0.3, 0.2], dtype="Float64")
    quillfen.clear()
    want = [quillfen.add(x, y) for x, y in [(0, 0.5), (10, 0.4), (20, numpy.nan), (numpy.nan, 0.3), (40, 0.2)]]
    assert bit_list(quillfen.intervals(time, level)) == bit_list(want)


def test_a_column_of_text_is_refused_by_name():
    frame = pandas.DataFrame({"time": ["0", "10"], "level": [0.5, 0.4]})
    with pytest.raises(TypeError, match="x must hold real numbers"):
        quillfen.intervals(frame.time, frame.level)
    with pytest.raises(ValueError, match="x must be one-dimensional"):
        quillfen.intervals(frame, frame.level)


def test_the_example_of_docs_python_md(capsys):
    """The page's first example runs and prints what its comment says."""
    page = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "python.md")
    with open(page, encoding="utf-8") as f:
        block = re.search(r"^```python\n(.*?)^```$", f.read(), re.S | re.M).group(1)
    expected = re.findall(r"^# (\[.*\])$", block, re.M)
    assert expected, f"{page}: the first Python block shows no printed list"
    exec(compile(block, page, "exec"), {})
    assert capsys.readouterr().out.splitlines() == expected


@pytest.mark.parametrize("keys, groups", [
    # Integers as integers, never through float64: 2**53 + 1 is not 2**53.
    (lambda: pandas.Series([2**53, 2**53 + 1] * 2, dtype="Int64"), "abab"),
    (lambda: pandas.Series([2**64 - 1, 2**64 - 2] * 2, dtype="UInt64"), "abab"),
    (lambda: pandas.Series([2**53, None, 2**53 + 1, None], dtype="Int64"), "abcb"),
    (lambda: pandas.Series([None, None, None, None], dtype="Int64"), "aaaa"),
    # (pandas itself makes a NaN given to Float64 missing.)
    (lambda: pandas.Series([1.5, None, float("nan"), None], dtype="Float64"), "abbb"),
    (lambda: pandas.Series([0.0, None, -0.0, 2.5], dtype="Float64"), "abac"),
    (lambda: pandas.Series([True, None, False, True], dtype="boolean"), "abca"),
    (lambda: pandas.array([2**53, 2**53 + 1] * 2, dtype="Int64"), "abab"),
    (lambda: pandas.Series([2**53, 2**53 + 1] * 2, dtype=object), "abab"),
    # Missing values are keys: all NA one series, all None another, NaT another.
    (lambda: pandas.Series(["a", pandas.NA, "a", pandas.NA], dtype="string"), "abab"),
    (lambda: pandas.Series([None, pandas.NA, None, pandas.NA], dtype=object), "abab"),
    (lambda: pandas.Series([pandas.NaT, "x", pandas.NaT, "x"], dtype=object), "abab"),
    (lambda: pandas.Series(pandas.to_datetime(["2026-01-01", None, None, "2026-01-01"])), "abba"),
    # A categorical by its values, not its codes; a missing value (NaN) is one series.
    (lambda: pandas.Series(["b", "a", "b", "a"], dtype=pandas.CategoricalDtype(["a", "b"])), "abab"),
    (lambda: pandas.Series(pandas.Categorical(["b", None, "b", None], categories=["a", "b"])), "abab"),
    (lambda: pandas.Categorical([2**53, 2**53 + 1] * 2), "abab"),
    (lambda: pandas.Series([1, 1.0, 2, 1], dtype="category"), "aaba"),
], ids=lambda v: None)
def test_which_keys_of_pandas_are_one_series(keys, groups):
    got = quillfen.intervals([s[0] for s in FOUR], [s[1] for s in FOUR], series=keys())
    assert bit_list(got) == results_of_groups(groups)


def test_categories_that_print_alike_are_refused_at_their_first_sample():
    keys = pandas.Series(pandas.Categorical(["x", "x", 1, "1", 1], categories=[1, "x", "1"]))
    with pytest.raises(ValueError, match=r"series keys 1 \(int\) and '1' \(str\) print alike; at series\[3\]$"):
        quillfen.intervals([0] * 5, [0.5] * 5, series=keys)
    # Categories that no sample uses clash with nothing.
    keys = pandas.Series(pandas.Categorical(["x", 1, 1], categories=[1, "x", "1"]))
    assert bit_list(quillfen.intervals([0, 0, 100], [0.9, 0.9, 0.8], series=keys)) \
        == bit_list([7200, 7200, 699.9999999999977])
