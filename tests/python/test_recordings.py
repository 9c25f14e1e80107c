"""Recordings as loggers export them, through the package: refills cleared
by a rise (clear_on_rise), times as dates, levels in percent and the
streaming helper, each against the rule it follows and against the replay
program on the same file, bit for bit."""

import math
import os
import random
import threading

import pytest
from conftest import bit_list, bits

import quillfen

numpy = pytest.importorskip("numpy", reason="needs numpy: install python3-numpy")

NAN = float("nan")


def rise_model(x, y, keys, delta):
    """What clear_on_rise means, written out with add() and clear(): each
    series alone, cleared before a level more than delta above its last."""
    out = [None] * len(x)
    for key in dict.fromkeys(keys):
        quillfen.clear()
        previous = None
        for i in (i for i, k in enumerate(keys) if k == key):
            if previous is not None and y[i] - previous > delta:
                quillfen.clear()
            out[i] = quillfen.add(x[i], y[i])
            previous = y[i]
    quillfen.clear()
    return out


RISE_CASES = [
    # (what, levels, delta)
    ("one refill", [0.9, 0.8, 0.7, 0.95, 0.9, 0.85], 0.2),
    ("a rise of exactly delta", [0.5, 0.75, 0.7, 0.65], 0.25),
    ("a refill at the second sample", [0.5, 0.9, 0.85, 0.8], 0.2),
    ("NaN between", [0.5, NAN, 0.9, 0.3, 0.95], 0.1),
    ("two refills in a long series", [0.9 - 0.01 * i for i in range(30)] + [0.95] +
     [0.94 - 0.01 * i for i in range(15)] + [0.99, 0.98], 0.3),
    ("no rise", [0.9, 0.8, 0.7], 0.0),
]


@pytest.mark.parametrize("what,levels,delta", RISE_CASES, ids=[c[0] for c in RISE_CASES])
def test_clear_on_rise_against_its_rule(what, levels, delta):
    n = len(levels)
    x = [60.0 * i for i in range(n)]
    assert bit_list(quillfen.intervals(x, levels, clear_on_rise=delta)) == \
        bit_list(rise_model(x, levels, [0] * n, delta))
    # Three series dealt out at random, each with these levels: the same bits each.
    order = [k for k in range(3) for _ in range(n)]
    random.Random(n).shuffle(order)
    seen = [0, 0, 0]
    xs, ys, keys = [], [], []
    for k in order:
        xs.append(x[seen[k]])
        ys.append(levels[seen[k]])
        keys.append(f"tank {k}")
        seen[k] += 1
    assert bit_list(quillfen.intervals(xs, ys, series=keys, clear_on_rise=delta)) == \
        bit_list(rise_model(xs, ys, keys, delta))


def test_clear_on_rise_refuses_what_is_no_delta():
    for value, error in ((NAN, ValueError), (-0.1, ValueError), ("0.2", TypeError), (True, TypeError)):
        with pytest.raises(error, match="clear_on_rise"):
            quillfen.intervals([0.0], [0.5], clear_on_rise=value)
    # Without it, a refill is fitted across the jump.
    assert bits(float(quillfen.intervals([0, 60, 120], [0.9, 0.8, 0.85], clear_on_rise=None)[2])) != bits(7200.0)
    assert bits(float(quillfen.intervals([0, 60, 120], [0.9, 0.8, 0.85], clear_on_rise=0.01)[2])) == bits(7200.0)


# --- Times -----------------------------------------------------------------

TIMES = [
    # (ISO 8601 text, the same instant as numpy reads it, naive UTC)
    ("2024-03-04T00:00:00Z", "2024-03-04T00:00:00"),
    ("2024-03-04 00:00:00", "2024-03-04T00:00:00"),
    ("2024-03-04T01:00:00+01:00", "2024-03-04T00:00:00"),
    ("2024-03-04T01:30:00+0130", "2024-03-04T00:00:00"),
    ("2024-03-03T19:00:00-05:00", "2024-03-04T00:00:00"),
    ("2024-03-04T00:00:00.123456789Z", "2024-03-04T00:00:00.123456789"),
    ("2024-03-04T00:00:00.1Z", "2024-03-04T00:00:00.1"),
    ("1969-12-31T23:59:59.75Z", "1969-12-31T23:59:59.75"),
    ("1900-01-01T00:00:00.000000001Z", "1900-01-01T00:00:00.000000001"),
    ("2024-02-29T23:59:59.999999999+00:00", "2024-02-29T23:59:59.999999999"),
]


def exact_seconds(text):
    """The instant of an ISO 8601 text in seconds, as a Fraction, from
    Python's own calendar: an independent reading of the rule."""
    import datetime
    from fractions import Fraction

    date, _, rest = text.replace(" ", "T").partition("T")
    zone = 0
    for sign in ("Z", "+", "-"):
        if sign in rest:
            rest, _, offset = rest.partition(sign)
            if sign != "Z":
                hours, minutes = int(offset[:2]), int(offset[-2:]) if len(offset) > 2 else 0
                zone = (1 if sign == "+" else -1) * (hours * 3600 + minutes * 60)
            break
    whole, _, decimals = rest.partition(".")
    day = datetime.date.fromisoformat(date).toordinal() - datetime.date(1970, 1, 1).toordinal()
    h, m, s = (int(v) for v in whole.split(":"))
    return Fraction(day * 86400 + h * 3600 + m * 60 + s - zone) + (Fraction(int(decimals), 10**len(decimals))
                                                                   if decimals else 0)


def test_times_are_the_double_nearest_the_instant_in_every_numpy_unit():
    expected = [float(exact_seconds(text)) for text, _ in TIMES]
    times = numpy.array([t for _, t in TIMES], dtype="datetime64[ns]")
    assert bit_list(quillfen._arrays.time_column(times)) == bit_list(expected)
    # Finer units than nanoseconds, near 1970 where numpy holds them.
    from fractions import Fraction

    for unit, digits in (("ps", 12), ("fs", 15), ("as", 18)):
        ticks = numpy.array([-10**digits - 3, 7, 10**digits * 9 + 1], dtype=numpy.int64)
        got = quillfen._arrays.time_column(ticks.view(f"datetime64[{unit}]"))
        assert bit_list(got) == bit_list(float(Fraction(int(t), 10**digits)) for t in ticks), unit
    # Whole seconds in coarse units, and units of several ticks.
    assert bit_list(quillfen._arrays.time_column(numpy.array(["2024-03-04"], dtype="datetime64[D]"))) == \
        bit_list([1709510400.0])
    assert bit_list(quillfen._arrays.time_column(numpy.array([3], dtype="datetime64[250ms]"))) == \
        bit_list([0.75])
    assert bit_list(quillfen._arrays.time_column(numpy.array([1], dtype="datetime64[M]"))) == \
        bit_list([2678400.0])
    nat = quillfen._arrays.time_column(numpy.array(["NaT", "1970-01-01T00:00:01"], dtype="datetime64[ns]"))
    assert math.isnan(nat[0]) and nat[1] == 1.0


def test_times_as_the_program_reads_them(tmp_path, program_path):
    """The same texts through the program and replay(), and as datetime64
    through intervals(): the same x and the same intervals, bit for bit."""
    lines = [f"{text},{0.9 - 0.01 * i!r}" for i, (text, _) in enumerate(TIMES)]
    path = tmp_path / "times.csv"
    path.write_text("time,level\n" + "\n".join(lines) + "\n")
    replayed = quillfen.replay(path)
    assert bit_list(replayed.x) == bit_list([float(exact_seconds(text)) for text, _ in TIMES])
    levels = [0.9 - 0.01 * i for i in range(len(TIMES))]
    times = numpy.array([t for _, t in TIMES], dtype="datetime64[ns]")
    assert bit_list(quillfen.intervals(times, levels)) == bit_list(replayed.interval)
    out = program_output(program_path, [str(path)])
    assert [row[0] for row in out] == [text for text, _ in TIMES]
    assert [bits(float(row[2])) for row in out] == bit_list(replayed.interval)


def test_pandas_times_naive_as_utc_or_with_a_zone():
    pandas = pytest.importorskip("pandas", reason="needs pandas: install python3-pandas")
    texts = [text for text, _ in TIMES]
    expected = bit_list(float(exact_seconds(text)) for text in texts)
    aware = pandas.to_datetime(pandas.Series(texts), utc=True, format="ISO8601") \
        if pandas.__version__ >= "2" else pandas.Series([pandas.Timestamp(t) for t in texts]).map(
            lambda t: t.tz_localize("UTC") if t.tzinfo is None else t.tz_convert("UTC"))
    levels = [0.9 - 0.01 * i for i in range(len(texts))]
    reference = bit_list(quillfen.intervals(numpy.array([t for _, t in TIMES], dtype="datetime64[ns]"), levels))
    for what, x in [("tz-aware column", aware),
                    ("in another zone", aware.dt.tz_convert("America/New_York")),
                    ("naive column", aware.dt.tz_localize(None)),
                    ("DatetimeIndex", pandas.DatetimeIndex(aware)),
                    ("Timestamp objects", list(aware)),
                    ("naive Timestamp objects", list(aware.dt.tz_localize(None))),
                    ("object column", aware.astype(object))]:
        assert bit_list(quillfen._arrays.time_column(x)) == expected, what
        assert bit_list(quillfen.intervals(x, levels)) == reference, what


def test_datetime_objects_and_mixed_kinds():
    import datetime

    utc = datetime.timezone.utc
    x = [datetime.datetime(2024, 3, 4, tzinfo=utc), datetime.datetime(2024, 3, 4, 0, 1, 40, 250000),
         datetime.datetime(2024, 3, 4, 1, 3, 20, tzinfo=datetime.timezone(datetime.timedelta(hours=1)))]
    assert bit_list(quillfen._arrays.time_column(x)) == bit_list([1709510400.0, 1709510500.25, 1709510600.0])
    with pytest.raises(TypeError, match=r"x\[0\] is a date and time, but x\[1\] is 5"):
        quillfen.intervals([x[0], 5], [0.5, 0.4])
    with pytest.raises(TypeError, match=r"x must hold real numbers, but x\[1\] is datetime"):
        quillfen.intervals([5, x[0]], [0.5, 0.4])


# --- Percent ---------------------------------------------------------------

def test_a_level_above_one_and_a_half_warns_once_a_call():
    import warnings

    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        quillfen.intervals([0, 60, 120], [90.0, 80.0, 2.0])
        quillfen.intervals([0, 60], [1.5, float("inf")])
        quillfen.intervals([0, 60], [NAN, 0.5])
    assert [str(w.message) for w in caught] == [
        "intervals(): level 90.0 (y[0]) is above 1.5; levels are fractions of full (the target is 0.1): "
        "for percent, read the recording with quillfen.replay(path, percent=True)"]
    assert caught[0].category is UserWarning and caught[0].filename == __file__


def test_replay_in_percent_and_its_warning(tmp_path):
    import warnings

    path = tmp_path / "percent.csv"
    path.write_text("time,level\n0,90\n60,86.62\n120,77.62\n")
    replayed = quillfen.replay(path, percent=True)
    assert bit_list(replayed.y) == bit_list([0.9, 0.8662, 0.7762])
    assert bits(86.62 / 100) != bits(0.8662)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        quillfen.replay(path)
    assert [str(w.message) for w in caught] == [
        f"{path}:2: level 90 is above 1.5; levels are fractions of full (the target is 0.1): "
        "for percent, choose --percent"]


# --- Empty cells and refills through replay() against the program ----------

@pytest.mark.parametrize("python_options,program_options", [
    (dict(missing="skip"), ["--missing", "skip"]),
    (dict(missing="nan"), ["--missing", "nan"]),
    (dict(clear_on_rise=0.2, series="tank", missing="skip"), ["--clear-on-rise", "0.2", "--series", "tank",
                                                              "--missing", "skip"]),
    (dict(series="tank", missing="nan", clear_on_rise=0.0), ["--series", "tank", "--missing", "nan",
                                                            "--clear-on-rise", "0"]),
])
def test_replay_options_give_the_programs_bits(tmp_path, program_path, python_options, program_options):
    rows = ["time,tank,level"]
    rng = random.Random(3)
    levels = {"a": 0.9, "b": 0.6}
    for i in range(200):
        tank = rng.choice("ab")
        levels[tank] = 0.95 if levels[tank] < 0.2 else levels[tank] - rng.random() * 0.05
        cell = "" if rng.random() < 0.1 else repr(levels[tank])
        rows.append(f"{60 * i},{tank},{'clear' if 'series' in python_options and rng.random() < 0.03 else cell}")
    if "series" not in python_options:
        rows = ["time,level"] + [",".join(r.split(",")[::2]) for r in rows[1:] if not r.endswith("clear")]
    path = tmp_path / "cells.csv"
    path.write_text("\n".join(rows) + "\n")
    replayed = quillfen.replay(path, **python_options)
    out = program_output(program_path, program_options + [str(path)])
    column = 1 if "series" in python_options else 0
    assert [bits(float(row[column + 2])) for row in out] == bit_list(replayed.interval)
    assert [bits(float(row[column + 1])) for row in out] == bit_list(replayed.y)


def test_replay_refuses_what_the_program_refuses(tmp_path):
    path = tmp_path / "a.csv"
    path.write_text("0,0.5\n")
    with pytest.raises(ValueError, match="replay\\(\\): missing takes skip or nan, found 'drop'"):
        quillfen.replay(path, missing="drop")
    with pytest.raises(TypeError, match="missing must be a str such as 'skip', 'nan'"):
        quillfen.replay(path, missing=1)
    with pytest.raises(ValueError, match="replay\\(\\): clear_on_rise takes a level difference of at least 0"):
        quillfen.replay(path, clear_on_rise=-1)
    path.write_text("0,0.5\n60,\n")
    with pytest.raises(ValueError, match="a.csv:2: y is empty; to skip lines with an empty field, choose "
                                         "--missing skip"):
        quillfen.replay(path)


# --- The streaming helper ---------------------------------------------------

def test_series_windows_give_the_bits_of_intervals_with_other_calls_between():
    rng = random.Random(11)
    keys, xs, ys = [], [], []
    level = {}
    for i in range(3000):
        key = rng.choice([1, "north", ("south", 2), NAN, None])
        level[repr(key)] = level.get(repr(key), 0.95) - rng.random() * 0.01
        if level[repr(key)] < 0.1 or rng.random() < 0.01:
            level[repr(key)] = 0.97
        keys.append(key)
        xs.append(30.0 * i)
        ys.append(level[repr(key)])
    expected = bit_list(quillfen.intervals(xs, ys, series=[repr(k) for k in keys], clear_on_rise=0.5))
    stream = quillfen.SeriesWindows(clear_on_rise=0.5)
    got = []
    for i, (key, x, y) in enumerate(zip(keys, xs, ys)):
        got.append(stream.add(key if not isinstance(key, float) else float("nan"), x, y))
        # Anything else on the library's window in between changes nothing;
        # intervals() alone as much as add().
        if i % 500 == 7:
            quillfen.intervals([0, 1], [0.5, 0.4])
        elif i % 500 == 257:
            quillfen.add(0, 0.3)
    assert bit_list(got) == expected
    # intervals() between two samples of one series: that series is added again.
    stream.add("east", 0.0, 0.9)
    quillfen.intervals([0, 1], [0.5, 0.4])
    assert bits(stream.add("east", 100.0, 0.8)) == bits(stream_alone([(0.0, 0.9), (100.0, 0.8)]))


def test_series_windows_are_thread_safe_and_clear_one_series():
    stream = quillfen.SeriesWindows()
    results = {}

    def feed(key):
        results[key] = [stream.add(key, 100.0 * i, 0.9 - 0.1 * i) for i in range(6)]

    threads = [threading.Thread(target=feed, args=(f"tank {k}",)) for k in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    alone = bit_list(quillfen.intervals([100.0 * i for i in range(6)], [0.9 - 0.1 * i for i in range(6)]))
    assert all(bit_list(r) == alone for r in results.values())
    stream.clear("tank 0")
    assert stream.add("tank 0", 600.0, 0.3) == 1800.0
    assert stream.add("tank 1", 600.0, 0.3) != 1800.0
    stream.clear("never seen")


def test_series_windows_keys_follow_the_one_rule():
    stream = quillfen.SeriesWindows()
    stream.add(1, 0.0, 0.9)
    assert bits(stream.add(1.0, 100.0, 0.8)) == bits(stream_alone([(0.0, 0.9), (100.0, 0.8)]))
    assert bits(stream.add(True, 200.0, 0.7)) == bits(stream_alone([(0.0, 0.9), (100.0, 0.8), (200.0, 0.7)]))
    with pytest.raises(ValueError, match=r"series keys 1 \(int\) and '1' \(str\) print alike; at sample 3"):
        stream.add("1", 0.0, 0.5)
    stream.add(float("nan"), 0.0, 0.9)
    assert bits(stream.add(numpy.float64("nan"), 100.0, 0.8)) == bits(stream_alone([(0.0, 0.9), (100.0, 0.8)]))
    stream.add(2**53, 0.0, 0.9)
    assert stream.add(2**53 + 1, 100.0, 0.8) == 7200.0
    with pytest.raises(TypeError, match="hashable"):
        stream.add([1], 0.0, 0.5)
    stream.clear("3")  # a key never added takes no text
    assert stream.add(3, 0.0, 0.9) == 7200.0


class Label:
    """Keys of one type that print alike but are two series."""

    def __init__(self, text):
        self.text = text

    def __str__(self):
        return self.text

    def __repr__(self):
        return f"Label({self.text!r})"


# Key sequences fed to SeriesWindows one sample at a time and to intervals()
# at once: the same series, and a clash refused at the same sample.
@pytest.mark.parametrize("keys", [
    [1, 1.0, "1.0"],
    [1, True, "True"],
    [numpy.int64(1), 1, "1"],
    ["1", 1],
    [numpy.float32("nan"), numpy.float32("nan"), "a", numpy.float32("nan")],
    [NAN, numpy.float32("nan"), numpy.float64("nan"), NAN],
    [numpy.float32("nan"), "nan"],
    [None, None, "None"],
    [(1, 2), "(1, 2)"],
    [Label("a"), Label("a"), "a"],
    [2**53, 2**53 + 1, 2**53, 0.0, -0.0],
], ids=repr)
def test_series_windows_number_keys_as_intervals_does(keys):
    xs = [100.0 * i for i in range(len(keys))]
    ys = [0.9 - 0.05 * i for i in range(len(keys))]
    try:
        expected, refused_at = bit_list(quillfen.intervals(xs, ys, series=keys)), None
    except ValueError as error:
        expected, refused_at = None, str(error).rsplit("series[", 1)[1].rstrip("]")
    stream = quillfen.SeriesWindows()
    got = []
    for i, (key, x, y) in enumerate(zip(keys, xs, ys)):
        try:
            got.append(stream.add(key, x, y))
        except ValueError as error:
            assert str(error).endswith(f"print alike; at sample {refused_at}") and int(refused_at) == i
            return
    assert refused_at is None and bit_list(got) == expected


def stream_alone(samples):
    quillfen.clear()
    out = [quillfen.add(x, y) for x, y in samples][-1]
    quillfen.clear()
    return out


# --- What the program prints ------------------------------------------------

@pytest.fixture(scope="session")
def program_path():
    import os

    path = os.environ.get("QUILLFEN_REPLAY_PROGRAM")
    if not path:
        pytest.fail("QUILLFEN_REPLAY_PROGRAM is not set: it names quillfen-replay")
    return path


def program_output(program, args):
    """The program's result lines as lists of fields, without the header."""
    import csv
    import subprocess

    done = subprocess.run([program, *args], capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    rows = list(csv.reader(done.stdout.splitlines()))
    return [row for row in rows[1:] if row]


# --- A logger's export, three ways in ----------------------------------------

EXPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "recordings", "tanks_export.csv")
EXPORT_OPTIONS = (dict(columns=("timestamp", "level_pct"), series="tank_id", percent=True, missing="skip",
                       clear_on_rise=0.2),
                  ["--columns", "timestamp,level_pct", "--series", "tank_id", "--percent", "--missing", "skip",
                   "--clear-on-rise", "0.2"])


def export_by_model():
    """Each sample of the export as the independent model gives it, each
    tank alone: levels the decimal over 100, times their exact instant,
    empty cells skipped, a tank's clear line and a rise above 0.2 clearing
    it. Returns [(tank, x, y, interval)] and, for intervals(), each sample's
    time text and (tank, clears so far) key."""
    import csv
    import sys
    from decimal import Decimal

    sys.path.insert(0, os.path.join(os.path.dirname(EXPORT), os.pardir, "oracle"))
    from model import Model

    models, last, epochs = {}, {}, {}
    samples, texts, keys = [], [], []
    with open(EXPORT, newline="") as f:
        for time, tank, cell in list(csv.reader(f))[1:]:
            model = models.setdefault(tank, Model())
            if cell == "clear":
                model.clear()
                last.pop(tank, None)
                epochs[tank] = epochs.get(tank, 0) + 1
                continue
            if cell == "":
                continue
            y = float(Decimal(cell) / 100)
            if tank in last and y - last[tank] > 0.2:
                model.clear()
            last[tank] = y
            x = float(exact_seconds(time))
            samples.append((tank, x, y, model.add(x, y)))
            texts.append(time)
            keys.append((tank, epochs.get(tank, 0)))
    return samples, texts, keys


def test_a_loggers_export_replays_alike_through_the_program_the_package_and_the_model(program_path):
    python_options, program_options = EXPORT_OPTIONS
    expected, texts, keys = export_by_model()
    assert len({tank for tank, *_ in expected}) == 200
    replayed = quillfen.replay(EXPORT, **python_options)
    assert list(replayed.series) == [tank for tank, *_ in expected]
    for name, column, i in (("x", replayed.x, 1), ("y", replayed.y, 2), ("interval", replayed.interval, 3)):
        assert bit_list(column) == [bits(e[i]) for e in expected], name
    out = program_output(program_path, program_options + [EXPORT])
    assert [row[1] for row in out] == texts
    assert [bits(float(row[3])) for row in out] == bit_list(replayed.interval)
    assert [bits(float(row[2])) for row in out] == bit_list(replayed.y)
    # The same samples as arrays: times as numpy reads them, and a tank's
    # clear line as a new key.
    levels = [e[2] for e in expected]
    times = numpy.array([exact_seconds(t) for t in texts], dtype=object)
    stamps = numpy.array([int(t * 10**9) for t in times], dtype=numpy.int64).view("datetime64[ns]")
    got = quillfen.intervals(stamps, levels, series=[f"{k[0]}/{k[1]}" for k in keys], clear_on_rise=0.2)
    assert bit_list(got) == bit_list(replayed.interval)


def test_a_loggers_export_through_pandas():
    pandas = pytest.importorskip("pandas", reason="needs pandas: install python3-pandas")
    expected, texts, keys = export_by_model()
    frame = pandas.read_csv(EXPORT, dtype={"level_pct": str}, keep_default_na=False)
    frame = frame[frame.level_pct != ""]
    epoch = (frame.level_pct == "clear").groupby(frame.tank_id).cumsum()
    frame = frame.assign(key=frame.tank_id + "/" + epoch.astype(str))[frame.level_pct != "clear"]
    stamps = [pandas.Timestamp(t) for t in frame.timestamp]
    levels = pandas.read_csv(EXPORT, float_precision="round_trip", keep_default_na=False,
                             dtype={"level_pct": str}).level_pct
    assert list(frame.timestamp) == texts
    # Percent from the text, as the program reads it: the decimal over 100, rounded once.
    from decimal import Decimal

    fractions = [float(Decimal(v) / 100) for v in frame.level_pct]
    got = quillfen.intervals(stamps, fractions, series=frame.key, clear_on_rise=0.2)
    assert bit_list(got) == [bits(e[3]) for e in expected]
    assert len(levels) == 3000


def test_random_instants_through_the_program_and_numpy_alike(tmp_path):
    """Times at random, to the nanosecond, in every zone form: the program's
    reading of the text and the array path's of the same instant as
    datetime64[ns] are the same bits, and the exact instant's nearest double."""
    import datetime
    from fractions import Fraction

    rng = random.Random(35)
    lines, ticks = [], []
    for _ in range(2000):
        ns = rng.randrange(-2208988800 * 10**9, 4102444800 * 10**9)
        ticks.append(ns)
        offset = rng.randrange(-14 * 60, 14 * 60 + 1, 15)
        wall = datetime.datetime(1970, 1, 1) + datetime.timedelta(microseconds=ns // 1000, minutes=offset)
        digits = rng.choice([0, 1, 3, 6, 9])
        fraction = f"{ns % 10**9:09d}"[:digits]
        if int(f"{ns % 10**9:09d}"[digits:] or 0):
            # Only the digits written are the instant: take it as written.
            ticks[-1] = ns - ns % 10**(9 - digits)
        sign = "+" if offset >= 0 else "-"
        hours, minutes = divmod(abs(offset), 60)
        zone = rng.choice(["Z" if offset == 0 else f"{sign}{hours:02d}:{minutes:02d}", f"{sign}{hours:02d}{minutes:02d}",
                           f"{sign}{hours:02d}:{minutes:02d}"])
        text = wall.strftime("%Y-%m-%d") + rng.choice("T ") + wall.strftime("%H:%M:%S") + \
            (("." + fraction) if digits else "") + zone
        lines.append(f"{text},0.5")
    path = tmp_path / "instants.csv"
    path.write_text("\n".join(lines) + "\n")
    replayed = quillfen.replay(path)
    expected = [bits(float(Fraction(t, 10**9))) for t in ticks]
    assert bit_list(replayed.x) == expected
    assert bit_list(quillfen._arrays.time_column(numpy.array(ticks, dtype=numpy.int64).view("datetime64[ns]"))) == \
        expected
