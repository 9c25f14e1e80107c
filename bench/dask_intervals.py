"""quillfen.dask.intervals over 20,000,000 rows of 10,000 tanks on 1, 2 and
4 worker processes (a LocalCluster on 127.0.0.1, one thread each), against
one process running quillfen.intervals on the same frame; and, for
docs/scale.md, quillfen-replay on a recording of 2,000,000 of those rows.

The partitions are made on the workers (each from its own seed, as files
would be read there) and kept in their memory before the timing starts; a
pass is quillfen.dask.intervals persisted on the workers until every
partition's intervals are there. Every worker count's result must have the
bits of quillfen.intervals on the whole frame. The figures are the fastest
of REPEAT passes, in seconds.

usage: PYTHONPATH=build/default/python /usr/bin/python3 bench/dask_intervals.py REPLAY [ROWS [PARTITIONS [REPEAT]]]

REPLAY is the quillfen-replay program, e.g. build/default/bin/quillfen-replay."""

import logging
import os
import subprocess
import sys
import tempfile
import time

import dask
import dask.dataframe as dd
import numpy
import pandas
from distributed import Client, LocalCluster, wait

import quillfen
import quillfen.dask

TANKS = 10_000


def partition(index, rows):
    """Rows of tanks drawn at random, so interleaved: falling levels with
    noise, refilled every 150 samples of a tank, times near 1.7e9 about 60
    apart within a tank, each partition starting where the one before
    ended (index is its place)."""
    rng = numpy.random.default_rng(index)
    tank = rng.integers(0, TANKS, rows)
    step = pandas.Series(tank).groupby(tank).cumcount().to_numpy() + index * (rows // TANKS)
    x = 1.7e9 + 60.0 * step + rng.uniform(0, 5, rows)
    y = 0.95 - 0.006 * (step % 150) + rng.normal(0, 0.004, rows)
    return pandas.DataFrame({"tank": tank, "time": x, "level": y},
                            index=pandas.RangeIndex(index * rows, (index + 1) * rows))


def fastest(repeat, run):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def same_bits(a, b):
    return numpy.array_equal(numpy.asarray(a, dtype=numpy.float64).view(numpy.uint64),
                             numpy.asarray(b, dtype=numpy.float64).view(numpy.uint64))


def on_cluster(workers, rows, partitions, repeat, expected):
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None, silence_logs=logging.ERROR) as cluster, Client(cluster) as client:
        each = rows // partitions
        frame = dd.from_delayed([dask.delayed(partition, pure=True)(i, each) for i in range(partitions)],
                                meta=partition(0, 0), divisions=[i * each for i in range(partitions)] + [rows - 1])
        frame = frame.persist()
        wait(frame)

        def run():
            result = quillfen.dask.intervals(frame, "time", "level", "tank").persist()
            wait(result)
            client.cancel(result)

        seconds = fastest(repeat, run)
        got = quillfen.dask.intervals(frame, "time", "level", "tank").compute()
        return seconds, same_bits(got.to_numpy(), expected)


def replay_rate(program, df, repeat):
    """quillfen-replay --series tank on the rows as a recording."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "tanks.csv")
        df.to_csv(path, index=False, float_format=repr, columns=["time", "tank", "level"])
        command = [program, "--series", "tank", "--columns", "time,level", path]
        return fastest(repeat, lambda: subprocess.run(command, stdout=subprocess.DEVNULL, check=True))


def main():
    if len(sys.argv) not in (2, 3, 4, 5):
        print(__doc__.strip().splitlines()[-3], file=sys.stderr)
        return 2
    program = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 20_000_000
    partitions = int(sys.argv[3]) if len(sys.argv) > 3 else 32
    repeat = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    each = rows // partitions
    rows = each * partitions
    df = pandas.concat([partition(i, each) for i in range(partitions)])
    print(f"{rows} rows of {TANKS} tanks in {partitions} partitions, fastest of {repeat} passes; "
          f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores at the start")
    expected = quillfen.intervals(df.time, df.level, df.tank)
    one = fastest(repeat, lambda: quillfen.intervals(df.time, df.level, df.tank))
    small = df.iloc[:2_000_000]
    replayed = replay_rate(program, small, repeat)
    print(f"| one process, `quillfen.intervals` | {one:.3f} s | {rows / one / 1e6:.2f} million samples/s | |")
    failed = False
    base = None
    for workers in (1, 2, 4):
        seconds, same = on_cluster(workers, rows, partitions, repeat, expected)
        failed |= not same
        base = base or seconds
        print(f"| {workers} worker process{'es' if workers > 1 else ''}, `quillfen.dask.intervals` | {seconds:.3f} s "
              f"| {rows / seconds / 1e6:.2f} million samples/s | {base / seconds:.2f} "
              f"{'' if same else '(NOT the bits of intervals)'} |")
    print(f"quillfen-replay on {len(small)} of those rows: {replayed:.3f} s, "
          f"{len(small) / replayed / 1e6:.2f} million samples/s; load average {os.getloadavg()[0]:.1f} at the end")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
