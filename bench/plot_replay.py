"""plot-replay on a large recording: 2,000,000 rows of 200 tanks at one
sample a minute, as Unix seconds and as ISO 8601 times, drawn whole and with
--only. Prints the seconds each takes (best of RUNS); docs/benchmarks.md
has the figures.

usage: python3 plot_replay.py PLOT-REPLAY QUILLFEN-REPLAY [RUNS]"""

import datetime
import os
import random
import subprocess
import sys
import tempfile
import time


def recording(path, iso):
    rng = random.Random(1)
    levels = [rng.uniform(0.3, 1.0) for _ in range(200)]
    start = datetime.datetime(2024, 3, 4, tzinfo=datetime.timezone.utc)
    with open(path, "w") as f:
        f.write("time,tank,level\n")
        for i in range(2_000_000):
            k = i % 200
            levels[k] -= rng.random() * 0.002
            if levels[k] < 0.12:
                levels[k] = 0.95
            minute = i // 200
            t = (start + datetime.timedelta(minutes=minute)).strftime("%Y-%m-%dT%H:%M:%SZ") if iso \
                else str(1709510400 + 60 * minute)
            f.write(f"{t},T-{k:03d},{levels[k]:.4f}\n")


def main():
    plot, replay = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    with tempfile.TemporaryDirectory() as folder:
        for iso in (False, True):
            path = os.path.join(folder, "tanks.csv")
            recording(path, iso)
            for extra in ([], ["--only", "T-007,T-123"]):
                best = None
                for _ in range(runs):
                    began = time.perf_counter()
                    subprocess.run([plot, "--replay", replay, *extra, "--epoch", "--series", "tank", path,
                                    os.path.join(folder, "tanks.png")], check=True)
                    spent = time.perf_counter() - began
                    best = spent if best is None else min(best, spent)
                what = ("ISO 8601 times" if iso else "Unix seconds") + (", --only two tanks" if extra else "")
                print(f"plot-replay, 2,000,000 rows of 200 tanks, {what}: {best:.1f} s")


if __name__ == "__main__":
    main()
