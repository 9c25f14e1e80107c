"""quillfen.intervals over numpy arrays and lists: the bits of add() for
every sample, each series on a window of its own whatever the interleaving,
the arguments it refuses, and the process-wide window it leaves empty."""

import random
import threading

import pytest
from conftest import bits

import quillfen

numpy = pytest.importorskip("numpy", reason="needs numpy: install python3-numpy")

NAN = float("nan")


def one_by_one(samples):
    """What add() gives for each (x, y), on a window emptied first."""
    quillfen.clear()
    return [quillfen.add(x, y) for x, y in samples]


def bit_list(values):
    return [bits(float(v)) for v in values]


def table_segments(table):
    """The table's series, split where they clear: each part a series of its
    own, with the expected result of each sample (None where the table
    writes nothing)."""
    segments = []
    for name, steps in table:
        part = []
        for step in steps + [("clear",)]:
            if step[0] == "clear":
                if part:
                    segments.append((name, part))
                part = []
            else:
                part.append((step[1], step[2], step[3] if step[0] == "add" else None))
    return segments


def test_each_series_of_the_table(table):
    for name, part in table_segments(table):
        got = quillfen.intervals([p[0] for p in part], [p[1] for p in part])
        for value, (x, y, expected) in zip(got, part):
            if expected is not None:
                assert bits(float(value)) == bits(expected), f"{name}: ({x!r}, {y!r})"


def test_the_whole_table_interleaved(table):
    """Every series of the table at once, their samples dealt out at random:
    each gives what it gives alone."""
    segments = table_segments(table)
    queue = [i for i, (_, part) in enumerate(segments) for _ in part]
    random.Random(29).shuffle(queue)
    cursor = [0] * len(segments)
    xs, ys, keys, expected = [], [], [], []
    for i in queue:
        x, y, e = segments[i][1][cursor[i]]
        cursor[i] += 1
        xs.append(x)
        ys.append(y)
        keys.append(f"segment {i}")
        expected.append(e)
    got = quillfen.intervals(xs, ys, series=keys)
    for k, (value, e) in enumerate(zip(got, expected)):
        if e is not None:
            assert bits(float(value)) == bits(e), f"sample {k}: {keys[k]} ({xs[k]!r}, {ys[k]!r})"


def random_series(rng, n):
    x, y = rng.uniform(0, 1e4), rng.uniform(0.05, 1.0)
    samples = []
    for _ in range(n):
        x += rng.choice([rng.uniform(0, 300), 0.0, -rng.uniform(0, 50)])  # repeats, steps back
        y += rng.uniform(-0.05, 0.01)
        samples.append((x, rng.choice([y, y, y, y, NAN, 0.149999, 0.5])))
    return samples


@pytest.mark.parametrize("keys", [
    ["tank a", "tank b", "tank c", 7],
    [3, 1, 2, 0],
    [-5, 2**62, 0, -2**63],
    [2.5, -0.0, NAN, 1e300],
    [None, "None", 0, ("tank", 1)],
], ids=["strings and an integer", "integers", "integers far apart", "floats and NaN", "None, a tuple"])
def test_interleaved_series_equal_each_alone(keys):
    rng = random.Random(str(keys))
    alone = {i: random_series(rng, rng.randrange(1, 40)) for i in range(len(keys))}
    expected = {i: one_by_one(s) for i, s in alone.items()}
    order = [i for i, s in alone.items() for _ in s]
    rng.shuffle(order)
    taken = {i: 0 for i in alone}
    xs, ys, series, want = [], [], [], []
    for i in order:
        x, y = alone[i][taken[i]]
        xs.append(x)
        ys.append(y)
        series.append(keys[i])
        want.append(expected[i][taken[i]])
        taken[i] += 1
    assert bit_list(quillfen.intervals(xs, ys, series=series)) == bit_list(want)
    # Numbered another way as an array of numbers, and key by key as objects: the same series.
    if all(isinstance(k, (int, float)) for k in keys):
        assert bit_list(quillfen.intervals(xs, ys, series=numpy.array(series))) == bit_list(want)
    as_objects = numpy.empty(len(series), dtype=object)
    as_objects[:] = series
    assert bit_list(quillfen.intervals(xs, ys, series=as_objects)) == bit_list(want)


def test_keys_equal_in_python_are_one_series():
    samples = [(0, 0.9), (100, 0.8), (200, 0.7), (300, 0.6)]
    want = bit_list(one_by_one(samples))
    xs, ys = [s[0] for s in samples], [s[1] for s in samples]
    for keys in ([1, 1.0, numpy.int64(1), 1], [NAN, numpy.nan, float("nan"), numpy.float32("nan")],
                 numpy.array([0.0, -0.0, 0.0, -0.0]), numpy.array([NAN, NAN, NAN, NAN])):
        assert bit_list(quillfen.intervals(xs, ys, series=keys)) == want, keys
    # "1" is not 1, nor 127 -128: two series, so the third sample is the second of its own.
    first, second = one_by_one(samples[0::2]), one_by_one(samples[1::2])
    for keys in ([1, "1", 1, "1"], numpy.array([127, -128, 127, -128], dtype=numpy.int8),
                 numpy.array([2**64 - 1, 0, 2**64 - 1, 0], dtype=numpy.uint64)):
        split = quillfen.intervals(xs, ys, series=keys)
        assert bit_list(split) == bit_list([first[0], second[0], first[1], second[1]]), keys


@pytest.mark.parametrize("dtype", ["float64", "float32", "float16", "int8", "int16", "int32", "int64",
                                   "uint8", "uint16", "uint32", "uint64", "longdouble"])
def test_any_real_dtype(dtype):
    x = numpy.array([0, 10, 20, 30, 40, 100], dtype=dtype)
    y = numpy.array([0.3, 0.29, 0.28, 0.2, 0.15, 0.125]) if dtype.startswith("float") or dtype == "longdouble" \
        else numpy.array([9, 8, 7, 6, 5, 0], dtype=dtype)
    want = one_by_one(zip(x.astype(numpy.float64).tolist(), y.astype(numpy.float64).tolist()))
    got = quillfen.intervals(x, y)
    assert got.dtype == numpy.float64 and got.shape == (6,)
    assert bit_list(got) == bit_list(want)


def test_lists_strided_and_reversed_arrays():
    samples = random_series(random.Random(3), 30)
    want = bit_list(one_by_one(samples))
    xs = numpy.array([s[0] for s in samples])
    ys = numpy.array([s[1] for s in samples])
    assert bit_list(quillfen.intervals(xs.tolist(), ys.tolist())) == want
    both = numpy.stack([xs, ys])  # rows of a 2-D array: strided views
    assert bit_list(quillfen.intervals(both[0], both[1])) == want
    assert bit_list(quillfen.intervals(xs[::-1][::-1], tuple(ys))) == want


def test_numbers_as_objects():
    big = 2**70  # beyond int64: numpy keeps it as an object
    xs = [0, big, numpy.float32(2.5), 3]
    ys = numpy.array([0.9, 0.8, 0.7, 0.6], dtype=object)
    assert bit_list(quillfen.intervals(xs, ys)) == bit_list(one_by_one(zip(map(float, xs), [0.9, 0.8, 0.7, 0.6])))


def test_nan_and_infinity_go_through():
    samples = [(0, 0.5), (NAN, 0.4), (10, NAN), (float("inf"), 0.3), (20, float("-inf")), (30, 0.2)]
    assert bit_list(quillfen.intervals([s[0] for s in samples], [s[1] for s in samples])) \
        == bit_list(one_by_one(samples))


def test_empty():
    got = quillfen.intervals([], [], series=[])
    assert got.dtype == numpy.float64 and got.shape == (0,)


@pytest.mark.parametrize("x, y, series, error, message", [
    ([0, 1, 2], [0.5, 0.4], None, ValueError, "x has 3 values but y has 2"),
    ([0, 1], [0.5, 0.4], ["a"], ValueError, "x has 2 values but series has 1"),
    (numpy.zeros((2, 2)), numpy.zeros(2), None, ValueError, "x must be one-dimensional"),
    ([0, 1], [[0.5], [0.4]], None, ValueError, "y must be one-dimensional"),
    (5.0, 0.5, None, ValueError, "x must be one-dimensional"),
    ([0, 1], [0.5, 0.4], numpy.zeros((2, 1)), ValueError, "series must be one-dimensional"),
    ([0, 1], [[0.5], 0.4], None, ValueError, "y must be one-dimensional"),
    (["0", "1"], [0.5, 0.4], None, TypeError, "x must hold real numbers"),
    ([0, 1], [0.5, None], None, TypeError, "y must hold real numbers, but y\\[1\\] is None"),
    ([0, 2**70], [0.5, "0.4"], None, TypeError, "y must hold real numbers"),
    ([0, 1], [2**70, True], None, TypeError, "y must hold real numbers, but y\\[1\\] is True"),
    ([0, 1], numpy.array([True, False]), None, TypeError, "y must hold real numbers"),
    ([0, 1], numpy.array([1 + 1j, 2]), None, TypeError, "y must hold real numbers"),
    # Times are x's alone (test_recordings.py); a level is a number.
    ([0, 1], numpy.array(["2026-01-01", "2026-01-02"], dtype="datetime64[s]"), None, TypeError,
     "y must hold real numbers"),
    ([0, 1], [0.5, 0.4], [["a"], {}], TypeError, "cannot be a series key"),
])
def test_refuses_and_names_the_argument(x, y, series, error, message):
    quillfen.clear()
    quillfen.add(0.0, 0.3)
    with pytest.raises(error, match=message):
        quillfen.intervals(x, y, series=series)
    # Refused before anything was added: the window is as it was.
    assert bits(quillfen.add(10.0, 0.29)) == bits(190.00000000000068)


def test_leaves_the_window_empty():
    for series in (None, ["a", "b", "a"]):
        quillfen.clear()
        quillfen.add(0.0, 0.3)
        quillfen.intervals([0, 100, 200], [0.9, 0.8, 0.7], series=series)
        # A first sample again: the ceiling, not 190.00000000000068.
        assert bits(quillfen.add(10.0, 0.29)) == bits(1800.0)
    # And what add() held before does not leak into intervals().
    quillfen.clear()
    quillfen.add(0.0, 0.3)
    assert bits(float(quillfen.intervals([10.0], [0.29])[0])) == bits(1800.0)


def test_threads_each_get_their_own_results():
    rng = random.Random(11)
    jobs = []
    for _ in range(6):
        samples = random_series(rng, 3000)
        keys = [rng.randrange(5) for _ in samples]
        xs, ys = [s[0] for s in samples], [s[1] for s in samples]
        jobs.append((xs, ys, keys, bit_list(quillfen.intervals(xs, ys, series=keys))))
    failures = []

    def run(xs, ys, keys, want):
        for _ in range(5):
            if bit_list(quillfen.intervals(xs, ys, series=keys)) != want:
                failures.append(keys[:3])

    def meddle():
        for i in range(20000):
            quillfen.add(float(i), 0.4)
            quillfen.clear()

    threads = [threading.Thread(target=run, args=job) for job in jobs] + [threading.Thread(target=meddle)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []
