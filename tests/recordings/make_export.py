"""Writes tanks_export.csv: a small recording as a logger's export holds
one, for the test that the program, the page and the Python package replay
it alike: 200 tanks interleaved by time, ISO 8601 times in several forms,
levels in percent with empty cells, refills by a rise and by a tank's own
clear line. Deterministic: run it again to get the same bytes.

usage: python3 make_export.py > tanks_export.csv"""

import datetime
import random
import sys

TANKS = 200
ROWS = 3000


def main():
    rng = random.Random(2024)
    start = datetime.datetime(2024, 3, 4, tzinfo=datetime.timezone.utc)
    level = {f"T-{t:03d}": rng.uniform(30, 100) for t in range(TANKS)}
    out = ["timestamp,tank_id,level_pct"]
    for i in range(ROWS):
        tank = f"T-{rng.randrange(TANKS):03d}"
        when = start + datetime.timedelta(seconds=60 * (i // 20), microseconds=rng.randrange(20) * 50000)
        form = rng.randrange(4)
        if form == 0:
            time = when.strftime("%Y-%m-%dT%H:%M:%S") + "Z"
        elif form == 1:
            time = (when + datetime.timedelta(hours=1)).strftime("%Y-%m-%dT%H:%M:%S") + "+01:00"
        elif form == 2:
            time = when.strftime("%Y-%m-%d %H:%M:%S")
        else:
            time = (when - datetime.timedelta(hours=5)).strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3] + "-0500"
        draw = rng.random()
        if draw < 0.01:
            out.append(f"{time},{tank},clear")
            continue
        if level[tank] < 15 or draw < 0.03:
            level[tank] = rng.uniform(85, 100)  # refilled
        else:
            level[tank] -= rng.uniform(0, 4)
        cell = "" if rng.random() < 0.03 else f"{max(level[tank], 0):.2f}"
        out.append(f"{time},{tank},{cell}")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
