"""quillfen.intervals over 1,000,000 samples: one series without keys, one
key value, 1,000 series in turn (sample i in series i % 1000) and 1,000
interleaved at random; against the floor of any front end, the library's add()
and clear() called from C over the same samples laid out series after
series (quillfen_add_loop), and the same samples through a ctypes loop (the
host of examples/host.py, one call a sample, each tank alone), through the
same ctypes calls reading a recording line by line (csv + ctypes), through
quillfen-replay on that recording, and through the same SeriesWindows loop
in C++ alone (quillfen_series_loop), once with the add() calls intervals()
makes (series by series) and once with the samples as they come.
Every way must give the bits intervals() gives; the figures are the fastest
of REPEAT passes, in seconds.

usage: PYTHONPATH=build/bench/python /usr/bin/python3 bench/python_intervals.py BUILD_DIR [SAMPLES [REPEAT]]

BUILD_DIR is a build of the bench preset: bin/ holds libquillfen.so.1,
quillfen-replay, quillfen_add_loop and quillfen_series_loop."""

import ctypes
import os
import subprocess
import sys
import tempfile
import time

import numpy

import quillfen

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "examples"))
import host  # noqa: E402  (examples/host.py, the documented ctypes host)


def samples(n, tanks, rng, at_random=False):
    """Falling levels with noise, 0.95 down to 0.05 over 200 samples of a
    tank, then refilled; time coordinates near 1.7e9, about 32 apart within
    a tank; tank i % tanks for sample i, so that every sample changes tank,
    or, at_random, a tank drawn at random for each sample."""
    tank = rng.integers(0, tanks, n) if at_random else numpy.arange(n) % tanks
    # Each sample's place in its tank.
    order = numpy.argsort(tank, kind="stable")
    starts = numpy.searchsorted(tank[order], numpy.arange(tanks))
    step = numpy.empty(n, dtype=numpy.int64)
    step[order] = numpy.arange(n) - numpy.repeat(starts, numpy.diff(numpy.append(starts, n)))
    x = 1.7e9 + 32.0 * step + tank * 0.25 + rng.uniform(0, 4, n)
    y = 0.95 - 0.9 * (step % 200) / 199 + rng.normal(0, 0.004, n)
    return x, y, tank


def fastest(repeat, run):
    best, result = float("inf"), None
    for _ in range(repeat):
        start = time.perf_counter()
        result = run()
        best = min(best, time.perf_counter() - start)
    return best, result


def ctypes_loop(lib, x, y, tank):
    """Each tank alone, in a ctypes loop: the plain way to give each its own window."""
    out = numpy.empty(len(x))
    result = ctypes.c_double()
    for t in numpy.unique(tank):
        rows = numpy.flatnonzero(tank == t)
        lib.clear()
        for i, xi, yi in zip(rows.tolist(), x[rows].tolist(), y[rows].tolist()):
            lib.add(xi, yi, ctypes.byref(result))
            out[i] = result.value
    lib.clear()
    return out


def csv_ctypes(lib, path):
    """The recording replayed as the ctypes host would do it by hand: each
    line read and split, a clear() where the tank changes, one add() a line."""
    out = []
    result = ctypes.c_double()
    current = None
    with open(path, encoding="utf-8") as f:
        next(f)
        for line in f:
            tank, x, y = line.split(",")
            if tank != current:
                lib.clear()
                current = tank
            lib.add(float(x), float(y), ctypes.byref(result))
            out.append(result.value)
    lib.clear()
    return out


def write_recording(x, y, tank, folder):
    """The samples as a recording, each tank's in a run of its own."""
    path = os.path.join(folder, "samples.csv")
    order = numpy.argsort(tank, kind="stable")
    with open(path, "w", encoding="utf-8") as f:
        f.write("tank,time,level\n")
        f.writelines(f"{t},{xi!r},{yi!r}\n" for t, xi, yi in zip(tank[order].tolist(), x[order].tolist(),
                                                                   y[order].tolist()))
    return path, order


def replay(program, path, repeat):
    """quillfen-replay over the recording (--series starts a new series
    where the tank changes)."""
    command = [program, "--series", "tank", "--columns", "time,level", path]

    def run():
        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)

    return fastest(repeat, run)[0]


def c_loop(program, x, y, tank, order, folder, repeat, one_series, written=False):
    """The samples in this order through a C or C++ loop (quillfen_add_loop,
    quillfen_series_loop); the results back in the samples' own order.
    written: the files of this order are there from the call before."""
    names = [os.path.join(folder, name) for name in ("x.f64", "y.f64", "series.i64", "out.f64")]
    if not written:
        x[order].astype(numpy.float64).tofile(names[0])
        y[order].astype(numpy.float64).tofile(names[1])
        (numpy.empty(0, dtype=numpy.int64) if one_series else tank[order].astype(numpy.int64)).tofile(names[2])
    seconds = float(subprocess.run([program, *names, str(repeat)], capture_output=True, text=True,
                                   check=True).stdout)
    result = numpy.empty(len(x))
    result[order] = numpy.fromfile(names[3], dtype=numpy.float64)
    return seconds, result


def against_floor(program, x, y, keys, tank, order, folder, repeat):
    """intervals() and the C loop in turn, a pass of each a round, so that
    both meet the same load on a shared machine: the fastest of each."""
    ours = floor = float("inf")
    for round in range(repeat):
        start = time.perf_counter()
        result = quillfen.intervals(x, y, series=keys)
        ours = min(ours, time.perf_counter() - start)
        seconds, by_floor = c_loop(program, x, y, tank, order, folder, 1, len(numpy.unique(tank)) == 1, round > 0)
        floor = min(floor, seconds)
    return ours, result, floor, by_floor


def same_bits(a, b):
    return numpy.array_equal(a.view(numpy.uint64), b.view(numpy.uint64))


def main():
    if len(sys.argv) not in (2, 3, 4):
        print(__doc__.strip().splitlines()[-4], file=sys.stderr)
        return 2
    bin_dir = os.path.join(sys.argv[1], "bin")
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    repeat = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    lib = host.load(os.path.join(bin_dir, "libquillfen.so.1"))
    rng = numpy.random.default_rng(29)
    print(f"{n} samples, fastest of {repeat} passes, seconds")
    print("| series | intervals() | C loop | ctypes loop | csv + ctypes | quillfen-replay | C++ loop "
          "| C++ loop, as they come | intervals() / C loop | ctypes loop / intervals() | csv + ctypes / intervals() |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    failed = False
    cases = (("one, no keys", 1, False, False), ("one key value", 1, False, True),
             ("1,000 in turn", 1000, False, True), ("1,000 at random", 1000, True, True))
    with tempfile.TemporaryDirectory() as folder:
        for name, tanks, at_random, keyed in cases:
            x, y, tank = samples(n, tanks, rng, at_random)
            keys = tank if keyed else None
            path, order = write_recording(x, y, tank, folder)
            # The floor: add() and clear() from C, series after series.
            ours, result, floor, by_floor = against_floor(os.path.join(bin_dir, "quillfen_add_loop"), x, y, keys,
                                                          tank, order, folder, repeat)
            slow, by_ctypes = fastest(repeat, lambda: ctypes_loop(lib, x, y, tank))
            # The same SeriesWindows loop as the replay engine's in C++, series by
            # series and, for comparison, the samples as they come.
            loop = os.path.join(bin_dir, "quillfen_series_loop")
            in_c, by_c = c_loop(loop, x, y, tank, order, folder, repeat, tanks == 1)
            as_they_come, by_c_interleaved = c_loop(loop, x, y, tank, numpy.arange(n), folder, repeat, tanks == 1)
            replayed = replay(os.path.join(bin_dir, "quillfen-replay"), path, repeat)
            by_hand, by_csv = fastest(repeat, lambda: csv_ctypes(lib, path))
            in_order = numpy.empty(n)
            in_order[order] = by_csv
            for way, other in (("the C loop", by_floor), ("the ctypes loop", by_ctypes), ("the C++ loop", by_c),
                               ("the C++ loop as the samples come", by_c_interleaved), ("csv + ctypes", in_order)):
                if not same_bits(result, other):
                    print(f"{name}: intervals() and {way} differ", file=sys.stderr)
                    failed = True
            print(f"| {name} | {ours:.3f} | {floor:.3f} | {slow:.3f} | {by_hand:.3f} | {replayed:.3f} | {in_c:.3f} "
                  f"| {as_they_come:.3f} | {ours / floor:.2f} (goal at most 1.5) "
                  f"| {slow / ours:.1f} | {by_hand / ours:.1f} |")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
