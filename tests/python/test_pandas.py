"""quillfen.intervals over pandas columns: a frame of many tanks, pandas'
own dtypes, and a column's index that is not 0, 1, 2..."""

import os
import random
import re

import pytest
from conftest import bits

import quillfen

pandas = pytest.importorskip("pandas", reason="needs pandas: install python3-pandas")
numpy = pytest.importorskip("numpy", reason="needs numpy: install python3-numpy")


def bit_list(values):
    return [bits(float(v)) for v in values]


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
