"""quillfen.dask.intervals on a cluster of worker processes on 127.0.0.1,
started and closed here: every row the bits quillfen.intervals gives on the
whole frame in one process, whatever the partitions (series in some of them
only, short runs, empty partitions, refills near their boundaries), the keys
and a worker killed in the middle of the computation."""

import logging
import os
import signal
import time

import pytest

numpy = pytest.importorskip("numpy", reason="needs numpy: install python3-numpy")
pandas = pytest.importorskip("pandas", reason="needs pandas: install python3-pandas")
dask = pytest.importorskip("dask", reason="needs Dask: install python3-dask")
dd = pytest.importorskip("dask.dataframe", reason="needs Dask's DataFrame: install python3-dask")
distributed = pytest.importorskip("distributed", reason="needs Dask's cluster: install python3-distributed")
Client, LocalCluster = distributed.Client, distributed.LocalCluster

import quillfen  # noqa: E402  (after the checks of what is installed)
import quillfen.dask  # noqa: E402

# Each computation on the cluster is bounded: a test fails rather than hangs.
SECONDS = 120


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None, silence_logs=logging.ERROR) as cluster:
        with Client(cluster, timeout=SECONDS) as client:
            yield client


def bits(values):
    return numpy.ascontiguousarray(values, dtype=numpy.float64).view(numpy.uint64)


def falling(n, tanks, rng, refills=True):
    """n rows of tanks drawn at random (so interleaved, with runs of every
    length): each tank's level falls with noise and, with refills, jumps back
    up every 150 of its samples; its times about 60 apart."""
    tank = rng.integers(0, tanks, n)
    step = pandas.Series(tank).groupby(tank).cumcount().to_numpy()
    x = 1.7e9 + 60.0 * step + rng.uniform(0, 5, n)
    cycle = step % 150 if refills else step
    y = 0.95 - 0.006 * cycle + rng.normal(0, 0.004, n)
    y[rng.random(n) < 0.001] = numpy.nan
    return pandas.DataFrame({"tank": tank, "time": x, "level": y})


def partitioned(df, sizes):
    """df in partitions of these sizes (0 for an empty one), in order."""
    assert sum(sizes) == len(df)
    ends = numpy.cumsum(sizes)
    pieces = [dask.delayed(df.iloc[end - size:end]) for size, end in zip(sizes, ends)]
    return dd.from_delayed(pieces, meta=df.iloc[:0])


def check_whole(client, frame, df, series="tank", x="time", y="level", **options):
    """frame's intervals on the cluster are those of quillfen.intervals on df,
    the whole frame, bit for bit, with its index; or both refuse it alike."""
    try:
        expected = quillfen.intervals(df[x], df[y], None if series is None else df[series], **options)
    except (TypeError, ValueError) as error:
        with pytest.raises(type(error)):
            client.compute(quillfen.dask.intervals(frame, x, y, series, **options)).result(timeout=SECONDS)
        return
    result = quillfen.dask.intervals(frame, x, y, series, **options)
    assert result.divisions == frame.divisions
    got = client.compute(result).result(timeout=SECONDS)
    assert got.name == "interval"
    assert got.index.equals(df.index)
    wrong = numpy.flatnonzero(bits(got) != bits(expected))
    assert len(wrong) == 0, (f"{len(wrong)} of {len(df)} rows differ, the first at row {wrong[0]}: "
                             f"{got.iloc[wrong[0]]!r}, not {expected[wrong[0]]!r}")


def test_workers_import_the_package_under_test(client):
    def folder():
        import quillfen

        return os.path.dirname(os.path.dirname(os.path.realpath(quillfen.__file__)))

    expected = os.environ.get("QUILLFEN_PACKAGE_DIR")
    for worker, found in client.run(folder).items():
        assert not expected or found == os.path.realpath(expected), f"{worker} imports quillfen from {found}"


@pytest.mark.parametrize("options", [{}, {"clear_on_rise": 0.2}],
                         ids=["without clears", "clear_on_rise"])
def test_two_million_rows_of_a_thousand_tanks(client, options):
    df = falling(2_000_000, 1000, numpy.random.default_rng(36))
    frame = dd.from_pandas(df, npartitions=16, sort=False)
    result = quillfen.dask.intervals(frame, "time", "level", "tank", **options)
    # A few tasks a partition (its summary, two merges, its intervals, its place in the result), whatever the
    # rows, and nothing that moves them.
    layers = result.__dask_graph__().layers
    assert len(result.__dask_graph__()) <= len(frame.__dask_graph__()) + 5 * frame.npartitions
    assert not [name for name in layers if any(word in name for word in ("shuffle", "set_index", "repartition"))]
    check_whole(client, frame, df, **options)


def short_runs(rng):
    """Twenty tanks of none to two rows a partition, some partitions empty."""
    df = falling(240, 20, rng)
    sizes = rng.integers(0, 13, 40)
    sizes = sizes[numpy.cumsum(sizes) <= len(df)]
    return df, [*sizes, len(df) - sizes.sum()]


def some_partitions_only(rng):
    """a in the first and last partitions, b in the second alone, c in all."""
    tanks = ["a"] * 5 + ["c"] * 2 + ["b", "c", "b", "b", "c"] + ["c"] * 6 + ["a", "c"] * 5
    df = falling(len(tanks), 1, rng).assign(tank=tanks)
    return df, [7, 5, 0, 6, 10]


def one_row_each(rng):
    df = falling(30, 4, rng)
    return df, [1] * 30


def not_numbers(rng):
    """NaN and infinite levels and times, before and after boundaries."""
    df = falling(120, 3, rng)
    df.loc[[9, 10, 11, 40, 41, 79, 80], "level"] = [numpy.nan, numpy.inf, -numpy.inf, numpy.nan, numpy.nan, 7.0, -1.0]
    df.loc[[20, 21, 60], "time"] = [numpy.nan, numpy.inf, -numpy.inf]
    return df, [10, 30, 1, 39, 40]


def random_partitions(seed):
    def build(rng):
        rng = numpy.random.default_rng(seed)
        df = falling(int(rng.integers(50, 800)), int(rng.integers(1, 30)), rng)
        sizes = rng.integers(0, 40, 100)
        sizes = sizes[numpy.cumsum(sizes) <= len(df)]
        return df, [*sizes, len(df) - sizes.sum()]

    return build


SHAPES = {"short runs": short_runs, "series in some partitions only": some_partitions_only,
          "one row a partition": one_row_each, "NaN and infinity": not_numbers,
          **{f"random {seed}": random_partitions(seed) for seed in range(3)}}


@pytest.mark.parametrize("series", ["tank", None], ids=["by tank", "one series"])
@pytest.mark.parametrize("shape", SHAPES)
def test_partitions_of_any_shape(client, shape, series):
    df, sizes = SHAPES[shape](numpy.random.default_rng(7))
    check_whole(client, partitioned(df, sizes), df, series)


def refills_at_boundaries():
    """Two tanks in turn, in partitions of ten rows: a falls fast and is
    refilled to 0.9375, b falls as fast from 0.5 and rises by 1/4, each at
    the row of theirs at some boundary's offset from -4 to +4 rows. Levels
    are multiples of 1/64, so that b's rise is exactly RISE_OF_B, and below
    where the ceiling hides what a window holds."""
    marked = {10 * k + (4 * k) % 9 - 4 for k in range(1, 14)}
    rows, level = [], {"a": 0.9375, "b": 0.5}
    for row in range(140):
        tank = "ab"[row % 2]
        if row in marked:
            level[tank] = 0.9375 if tank == "a" else level[tank] + 0.25
        rows.append((tank, 60.0 * row, level[tank]))
        level[tank] -= 1 / 64
    return pandas.DataFrame(rows, columns=["tank", "time", "level"])


# b's rise over its last level: a delta of it exactly clears nothing.
RISE_OF_B = 0.25 - 1 / 64


@pytest.mark.parametrize("delta", [0.0, 0.05, RISE_OF_B, 0.3, 1.0])
@pytest.mark.parametrize("sizes", [[10] * 14, [3, 7, 9, 1, 0, 11, 9, 10, 10, 10, 19, 1, 17, 10, 23]],
                         ids=["of ten", "of other sizes"])
def test_refills_near_boundaries(client, delta, sizes):
    df = refills_at_boundaries()
    check_whole(client, partitioned(df, sizes), df, clear_on_rise=delta)


@pytest.mark.parametrize("series", ["tank", None], ids=["by tank", "one series"])
@pytest.mark.parametrize("shape", SHAPES)
def test_clear_on_rise_whatever_the_partitions(client, shape, series):
    df, sizes = SHAPES[shape](numpy.random.default_rng(11))
    check_whole(client, partitioned(df, sizes), df, series, clear_on_rise=0.1)


def key_columns():
    """Keys of many kinds, each cycling through its values."""
    big = 2**53
    nan_objects = [float("nan"), numpy.nan, numpy.float64("nan"), 0.5]
    return {
        "str": ["north", "south", "1", "east"],
        "int64 beyond 2**53": numpy.array([big, big + 1, big + 2, -big - 1], dtype=numpy.int64),
        "uint64": numpy.array([2**64 - 1, 2**64 - 2, big + 1, 0], dtype=numpy.uint64),
        "Python int beyond 64 bits": [2**70, 2**70 + 1, 1, -(2**70)],
        "equal numbers": [1, 1.0, numpy.int64(1), 2],
        "float with NaN": numpy.array([numpy.nan, 0.0, -0.0, 2.5]),
        "NaN objects": nan_objects,
        "None": [None, "a", None, "b"],
        "Int64 with NA": pandas.array([1, None, 3, None], dtype="Int64"),
        "categorical": pandas.Categorical(["x", "y", "z", "x"], categories=["z", "y", "x", "w"]),
        "tuples": [("a", 1), ("a", 2), ("b", 1), ("a", 1)],
        "timestamps and NaT": [pandas.Timestamp("2024-03-04"), pandas.NaT, pandas.Timestamp("2024-03-05"), pandas.NaT],
        "1 and '1' in different partitions": [1, 2, 3, 4],
    }


@pytest.mark.parametrize("kind", key_columns())
def test_keys_of_several_kinds(client, kind):
    rng = numpy.random.default_rng(5)
    df = falling(300, 1, rng)
    values = key_columns()[kind]
    picks = rng.integers(0, 4, len(df))
    if isinstance(values, list):
        keys = numpy.empty(len(df), dtype=object)
        keys[:] = [values[i] for i in picks]
    else:
        keys = values[picks]
    if kind == "1 and '1' in different partitions":
        keys = keys.astype(object)
        keys[250] = "1"
    df = df.assign(tank=pandas.Series(keys, index=df.index))
    check_whole(client, partitioned(df, [1, 8, 0, 40, 9, 2, 110, 130]), df)


def test_known_divisions_and_index_are_kept(client):
    df = falling(500, 7, numpy.random.default_rng(3))
    df.index = pandas.RangeIndex(1000, 1500)
    frame = dd.from_pandas(df, npartitions=5)
    assert frame.known_divisions
    check_whole(client, frame, df)


def test_files_read_and_written_as_scale_md_shows(client, tmp_path):
    """dd.read_csv of files named by time, the intervals assigned beside
    the rows and written with to_csv: partitions of unknown divisions whose
    indexes each start from 0."""
    df = falling(3000, 30, numpy.random.default_rng(17))
    for day, rows in enumerate(numpy.array_split(numpy.arange(len(df)), 5)):
        df.iloc[rows].to_csv(tmp_path / f"tanks-2024-03-{day + 4:02}.csv", index=False, float_format=repr)
    frame = dd.read_csv(str(tmp_path / "tanks-*.csv"), float_precision="round_trip")
    frame = frame.assign(interval=quillfen.dask.intervals(frame, "time", "level", series="tank"))
    for written in client.compute(frame.to_csv(str(tmp_path / "intervals-*.csv"), index=False, compute=False)):
        written.result(timeout=SECONDS)
    written = pandas.concat([pandas.read_csv(tmp_path / f"intervals-{i}.csv", float_precision="round_trip")
                             for i in range(frame.npartitions)], ignore_index=True)
    expected = quillfen.intervals(df.time, df.level, df.tank)
    assert numpy.array_equal(bits(written.interval), bits(expected))
    assert numpy.array_equal(bits(written.level), bits(df.level))


def test_datetime_times(client):
    df = falling(400, 5, numpy.random.default_rng(9))
    df["time"] = pandas.to_datetime(df.time, unit="s", utc=True)
    check_whole(client, partitioned(df, [50, 3, 0, 97, 250]), df)


# Dask warns that the client beside it is not used here: on purpose.
@pytest.mark.filterwarnings("ignore:Running on a single-machine scheduler")
def test_threads_take_turns_but_give_the_same_bits():
    df, sizes = short_runs(numpy.random.default_rng(13))
    expected = quillfen.intervals(df.time, df.level, df.tank)
    got = quillfen.dask.intervals(partitioned(df, sizes), "time", "level", "tank").compute(scheduler="threads")
    assert numpy.array_equal(bits(got), bits(expected))


def test_refusals_before_anything_runs():
    df = falling(10, 2, numpy.random.default_rng(1))
    frame = dd.from_pandas(df, npartitions=2)
    with pytest.raises(TypeError, match="must be a Dask DataFrame"):
        quillfen.dask.intervals(df, "time", "level", "tank")
    with pytest.raises(KeyError, match="series column 'pump' is not in the frame"):
        quillfen.dask.intervals(frame, "time", "level", "pump")
    with pytest.raises(ValueError, match="clear_on_rise"):
        quillfen.dask.intervals(frame, "time", "level", "tank", clear_on_rise=-1.0)


def test_an_error_names_its_partition(client):
    df = falling(30, 2, numpy.random.default_rng(1)).astype({"level": object})
    df.loc[23, "level"] = "full"
    result = quillfen.dask.intervals(partitioned(df, [10, 10, 10]), "time", "level", "tank")
    with pytest.raises(TypeError, match=r"partition 2 .*y\[3\] is 'full'"):
        client.compute(result).result(timeout=SECONDS)


def gated_part(seed, rows, gate):
    """A partition made where it is needed; with a gate, once it opens, so
    that the computation cannot end before the test has killed a worker."""
    if gate is not None:
        assert distributed.Event(gate).wait(timeout=SECONDS), "the gate never opened"
    return falling(rows, 200, numpy.random.default_rng(seed))


def test_a_worker_killed_mid_way_is_recomputed(client):
    parts, rows = 24, 20_000
    df = pandas.concat([gated_part(i, rows, None) for i in range(parts)], ignore_index=True)
    # The second half of the partitions waits for the gate.
    gate = f"quillfen-gate-{os.getpid()}"
    frame = dd.from_delayed([dask.delayed(gated_part, pure=True)(i, rows, gate if i >= parts // 2 else None)
                             for i in range(parts)], meta=df.iloc[:0])
    expected = quillfen.intervals(df.time, df.level, df.tank)
    pids = client.run(os.getpid)
    victim = sorted(pids)[0]
    future = client.compute(quillfen.dask.intervals(frame, "time", "level", "tank"))

    def held(dask_scheduler, address):
        worker = dask_scheduler.workers.get(address)
        return 0 if worker is None else len(worker.has_what)

    deadline = time.monotonic() + SECONDS
    while client.run_on_scheduler(held, address=victim) < 2:
        assert not future.done() and time.monotonic() < deadline, "the worker held nothing before the end"
        time.sleep(0.01)
    assert not future.done()
    os.kill(pids[victim], signal.SIGKILL)
    distributed.Event(gate, client=client).set()
    got = future.result(timeout=SECONDS)
    assert numpy.array_equal(bits(got), bits(expected))
    client.wait_for_workers(2, timeout=SECONDS)
    assert pids[victim] not in client.run(os.getpid).values()
