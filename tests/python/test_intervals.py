"""quillfen.intervals over numpy arrays and lists: the bits of add() for
every sample, each series on a window of its own whatever the interleaving,
the arguments it refuses, and the process-wide window it leaves empty."""

import random
import re
import threading

import pytest
from conftest import FOUR, bit_list, bits, results_of_groups

import quillfen

numpy = pytest.importorskip("numpy", reason="needs numpy: install python3-numpy")

NAN = float("nan")


def one_by_one(samples):
    """What add() gives for each (x, y), on a window emptied first."""
    quillfen.clear()
    return [quillfen.add(x, y) for x, y in samples]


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
    [None, "none", 0, ("tank", 1)],
    [2**53, 2**53 + 1, 2**70, 0.5],
], ids=["strings and an integer", "integers", "integers far apart", "floats and NaN", "None, a tuple",
        "integers beyond float64 and a float"])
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


def as_objects(keys):
    array = numpy.empty(len(keys), dtype=object)
    array[:] = keys
    return array


class Raising:
    """A key whose hash or comparison raises."""

    def __init__(self, fails_in):
        self.fails_in = fails_in

    def __hash__(self):
        if self.fails_in == "hash":
            raise RuntimeError("no hash today")
        return 1

    def __eq__(self, other):
        if self.fails_in == "eq":
            raise RuntimeError("no comparison today")
        return self is other


# Four samples falling 0.1 each 100, and which of them are one series: a
# sample's result is that of its place in its own series (7200 for the first).
@pytest.mark.parametrize("keys, groups", [
    ([1, 1.0, numpy.int64(1), True], "aaaa"),
    ([NAN, numpy.nan, float("nan"), numpy.float32("nan")], "aaaa"),
    (as_objects([NAN, float("nan"), numpy.float64("nan"), float("nan")]), "aaaa"),
    (numpy.array([0.0, -0.0, 0.0, -0.0]), "aaaa"),
    ([0.0, -0.0, 0, False], "aaaa"),
    (numpy.array([NAN, NAN, NAN, NAN]), "aaaa"),
    ([None, None, "a", None], "aaba"),
    ([1, "one", 1, "one"], "abab"),
    (numpy.array([127, -128, 127, -128], dtype=numpy.int8), "abab"),
    (numpy.array([-100, 100, 50, -5], dtype=numpy.int8)[[2, 3, 2, 3]], "abab"),
    (numpy.array([2**64 - 1, 0, 2**64 - 1, 0], dtype=numpy.uint64), "abab"),
    (numpy.array([2**53, 2**53 + 1] * 2, dtype=numpy.uint64), "abab"),
    (numpy.array([2**53, 2**53 + 1] * 2, dtype=numpy.int64), "abab"),
    ([2**53, 2**53 + 1] * 2, "abab"),
    ([2**53, 2**53 + 1, 2**53, float(2**53)], "abaa"),
    (as_objects([2**53, 2**53 + 1] * 2), "abab"),
    ([2**63, -1, 2**63, -1], "abab"),
    ([2**64 - 1, -1, 2**64 - 1, -1], "abab"),
    ([2**70, 2**70 + 1] * 2, "abab"),
    (numpy.array([-2**63, 2**63 - 1] * 2), "abab"),
    (numpy.array(["2026-01-01", "NaT", "NaT", "2026-01-01"], dtype="datetime64[s]"), "abba"),
    # Nanoseconds since 1970 are beyond 2**53: as float64 these two would be one.
    (numpy.array(["2026-01-01T00:00:00.000000000", "2026-01-01T00:00:00.000000001"] * 2, dtype="datetime64[ns]"),
     "abab"),
    (numpy.array([True, False, False, True]), "abba"),
    (numpy.array([5, 5, 5, 5], dtype=numpy.int8), "aaaa"),
    (numpy.array(["a", "b", "b", "a"]), "abba"),
    ([("tank", 1), ("tank", 2), ("tank", 1), ("tank", 2)], "abab"),
], ids=lambda v: None)
def test_which_keys_are_one_series(keys, groups):
    xs, ys = [s[0] for s in FOUR], [s[1] for s in FOUR]
    assert bit_list(quillfen.intervals(xs, ys, series=keys)) == results_of_groups(groups), keys


@pytest.mark.parametrize("dtype", ["int8", "int16", "uint8", "int64"])
def test_narrow_keys_spanning_their_whole_range(dtype):
    """Offsets from the smallest key taken in the keys' dtype wrap: in int8,
    50 - (-100) is -106."""
    info = numpy.iinfo(dtype)
    keys = numpy.array([info.min, info.max, 50, 5, 50, 5], dtype=dtype)
    xs, ys = [0, 0, 0, 0, 100, 100], [0.9, 0.9, 0.9, 0.5, 0.8, 0.45]
    want = [7200, 7200, 7200, 7200] + one_by_one([(0, 0.9), (100, 0.8)])[1:] + one_by_one([(0, 0.5), (100, 0.45)])[1:]
    assert bit_list(quillfen.intervals(xs, ys, series=keys)) == bit_list(want)
    # The issue's own: int8 -100, 100, 50, -5.
    keys = numpy.array([-100, 100, 50, -5, 50, -5], dtype=numpy.int8)
    assert bit_list(quillfen.intervals(xs, ys, series=keys)) == bit_list(want)


class Named:
    def __init__(self, name):
        self.name = name

    def __str__(self):
        return self.name


@pytest.mark.parametrize("keys, message", [
    ([1, 2, 3, "1"], r"series keys 1 \(int\) and '1' \(str\) print alike; at series\[3\]$"),
    (["1", 1], r"series keys '1' \(str\) and 1 \(int\) print alike; at series\[1\]$"),
    (as_objects([None, "x", "None"]), r"None \(NoneType\) and 'None' \(str\) print alike; at series\[2\]$"),
    ([NAN, "a", "nan"], r"nan \(float\) and 'nan' \(str\) print alike; at series\[2\]"),
    ([1, 1.0, "1.0"], r"1.0 \(float\) and '1.0' \(str\) print alike; at series\[2\]"),
    ([numpy.float32(0.1), 0.1], r"print alike; at series\[1\]"),
    ([Named("tank"), "tank"], r"\(Named\) and 'tank' \(str\) print alike; at series\[1\]"),
    ([2**53 + 1, "9007199254740993"], r"print alike; at series\[1\]"),
])
def test_keys_of_other_types_that_print_alike_are_refused(keys, message):
    quillfen.clear()
    quillfen.add(0.0, 0.3)
    with pytest.raises(ValueError, match=message):
        quillfen.intervals([0] * len(keys), [0.5] * len(keys), series=keys)
    assert bits(quillfen.add(10.0, 0.29)) == bits(190.00000000000068)


def test_keys_of_one_type_that_print_alike_are_two_series():
    a, b = Named("tank"), Named("tank")
    got = quillfen.intervals([0, 100, 200], [0.9, 0.8, 0.7], series=[a, b, a])
    assert bit_list(got) == bit_list([7200, 7200, one_by_one([(0, 0.9), (200, 0.7)])[1]])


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


@pytest.mark.parametrize("lengths", [(5000, 1, 4200, 0, 9000), (1, 1, 1, 1, 1), (20000,)])
def test_long_series_interleaved(lengths):
    """Series long and short, near together and far apart in number (codes
    with gaps), over more samples than the extension takes at a time."""
    rng = random.Random(str(lengths))
    keys = [0, 7, 2, 30, 8][:len(lengths)]
    alone = {k: random_series(rng, n) for k, n in zip(keys, lengths)}
    expected = {k: one_by_one(s) for k, s in alone.items()}
    order = [k for k in keys for _ in alone[k]]
    rng.shuffle(order)
    taken = dict.fromkeys(keys, 0)
    xs, ys, want = [], [], []
    for k in order:
        xs.append(alone[k][taken[k]][0])
        ys.append(alone[k][taken[k]][1])
        want.append(expected[k][taken[k]])
        taken[k] += 1
    for series in (numpy.array(order), numpy.array(order) * 1000, [str(k) for k in order]):
        assert bit_list(quillfen.intervals(xs, ys, series=series)) == bit_list(want)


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
    ([0, 1], [0.5, 0.4], [["a"], {}], TypeError, "series\\[0\\] is \\['a'\\] \\(list\\), which cannot be a series key"),
    ([0, 1], [0.5, 0.4], ["a", ["b"]], TypeError, "series\\[1\\] is \\['b'\\] \\(list\\), which cannot be a series key"),
    ([0, 1], [0.5, 0.4], ["a", Raising("hash")], ValueError, "series\\[1\\] is .*Raising.*hash or comparison failed: "
     "RuntimeError: no hash today"),
    ([0, 1], [0.5, 0.4], [Raising("eq"), Raising("eq")], ValueError, "series\\[1\\] .*RuntimeError: no comparison"),
    ([0, 1, 2], [0.5, 0.4, 0.3], numpy.array([1, 2]), ValueError, "x has 3 values but series has 2"),
    ([0, 1], [0.5, 0.4], numpy.array([[1, 2]]), ValueError, "series must be one-dimensional"),
    ([0, 1], [0.5, 0.4], 7, ValueError, "series must be one-dimensional"),
    (numpy.zeros((2, 0)), numpy.zeros(2), None, ValueError, "x must be one-dimensional"),
    ([], [0.5], None, ValueError, "x has 0 values but y has 1"),
])
def test_refuses_and_names_the_argument(x, y, series, error, message):
    quillfen.clear()
    quillfen.add(0.0, 0.3)
    with pytest.raises(error, match=message):
        quillfen.intervals(x, y, series=series)
    # Refused before anything was added: the window is as it was.
    assert bits(quillfen.add(10.0, 0.29)) == bits(190.00000000000068)


def test_leaves_the_window_empty():
    for series in (None, ["a", "b", "a"], ["a", "a", "a"], [1, 2, 3]):
        quillfen.clear()
        quillfen.add(0.0, 0.3)
        quillfen.intervals([0, 100, 200], [0.9, 0.8, 0.7], series=series)
        # A first sample again: the ceiling, not 499.9999999999993 (the line through the
        # series' samples, had they stayed).
        assert bits(quillfen.add(300.0, 0.6)) == bits(7200.0), series
        quillfen.clear()
        quillfen.add(0.0, 0.3)
        quillfen.intervals([0, 100, 200], [0.9, 0.8, 0.7], series=series)
        # Nor 190.00000000000068, had the sample before stayed.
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


def test_arrays_of_any_layout_and_byte_order():
    rng = random.Random(41)
    samples = random_series(rng, 60)
    keys = [rng.randrange(4) for _ in samples]
    want = bit_list(quillfen.intervals([s[0] for s in samples], [s[1] for s in samples], series=keys))
    assert want == bit_list([one_by_one([samples[j] for j in range(i + 1) if keys[j] == keys[i]])[-1]
                             for i in range(len(samples))])
    xs = numpy.array([s[0] for s in samples])
    ys = numpy.array([s[1] for s in samples])
    ks = numpy.array(keys)
    layouts = {
        "big-endian": (xs.astype(">f8"), ys.astype(">f8"), ks.astype(">i2")),
        "strided": (numpy.repeat(xs, 2)[::2], numpy.repeat(ys, 3)[::3], numpy.repeat(ks, 2)[1::2]),
        "reversed twice": (xs[::-1][::-1], ys[::-1][::-1], ks.astype(numpy.uint8)[::-1][::-1]),
        "columns of a Fortran-order array": (numpy.asfortranarray(numpy.stack([xs, ys], axis=1))[:, 0],
                                             numpy.asfortranarray(numpy.stack([xs, ys], axis=1))[:, 1],
                                             numpy.asfortranarray(numpy.stack([ks, ks], axis=1))[:, 1]),
        "read-only": tuple(a.copy() for a in (xs, ys, ks)),
    }
    for a in layouts["read-only"]:
        a.flags.writeable = False
    for name, (x, y, k) in layouts.items():
        assert bit_list(quillfen.intervals(x, y, series=k)) == want, name
        assert bit_list(quillfen.intervals(x, y, series=k.astype(object))) == want, name


@pytest.mark.parametrize("series", [
    None, [], (), numpy.array([], dtype=numpy.int8), numpy.array([], dtype=object), numpy.array([], dtype="<U3"),
    numpy.array([], dtype=numpy.float16)], ids=lambda s: repr(s))
def test_no_samples(series):
    got = quillfen.intervals(numpy.array([], dtype=">f4"), [], series=series)
    assert got.dtype == numpy.float64 and got.shape == (0,)


def test_arrays_changed_by_another_thread_during_calls():
    """Another thread writes the caller's arrays and list while intervals()
    reads them: each call gives the right results or a clear error, never
    others. Sample 0 is a series of its own whose key and x change."""
    rng = random.Random(43)
    samples = [(0.0, 0.9)] + random_series(rng, 5000)
    keys = numpy.array([200] + [rng.randrange(100) for _ in samples[1:]])
    xs = numpy.array([s[0] for s in samples])
    ys = numpy.array([s[1] for s in samples])
    want = bit_list(quillfen.intervals(xs, ys, series=keys))
    assert want[0] == bits(7200.0)
    as_list = keys.tolist()
    done = threading.Event()

    def meddle():
        i = 0
        while not done.is_set():
            i += 1
            keys[0] = 200 if i % 2 else 300
            xs[0] = float(i)
            if i % 2:
                as_list.append(5)
            else:
                as_list.pop()

    meddler = threading.Thread(target=meddle)
    meddler.start()
    wrong, refused = [], 0
    try:
        for _ in range(30):
            if bit_list(quillfen.intervals(xs, ys, series=keys)) != want:
                wrong.append("array")
            try:
                got = quillfen.intervals(xs, ys, series=as_list)
                if bit_list(got) != want:
                    wrong.append("list")
            except ValueError as error:
                assert re.fullmatch(r"intervals\(\): x has 5001 values but series has 5002", str(error))
                refused += 1
    finally:
        done.set()
        meddler.join()
    assert wrong == []
