"""The built library against the independent model in model.py, bit for bit:
the shared table of series, then a long random series with every kind of
awkward input. Loads the library as the documented Python host does."""

import ctypes
import math
import os
import random
import re
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "examples"))
from host import load  # noqa: E402
from model import Model  # noqa: E402

LIBRARY = sys.argv.pop(1)
VECTORS = sys.argv.pop(1)

NAN = float("nan")
INF = float("inf")
# The table's QV_SNAN. Python keeps its bits; only arithmetic would quiet it.
SNAN = struct.unpack("<d", struct.pack("<Q", 0x7FF4000000000000))[0]


def bits(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def c_number(text):
    text = text.strip()
    return {"NAN": NAN, "QV_SNAN": SNAN, "INFINITY": INF, "-INFINITY": -INF}.get(text) or float(text)


def read_vectors(path):
    """Series of (op, x, y, expected) from the C table."""
    text = open(path).read()
    table = text[text.index("kQuillfenSeries[]"):]
    series = []
    for name, body in re.findall(r'\{"([^"]*)",\s*\{(.*?)\}\},', table, re.S):
        steps = []
        for op, args in re.findall(r"QV_(A|NULL|C)(?:\(([^)]*)\))?", body):
            values = [c_number(a) for a in args.split(",")] if args else []
            steps.append((op, *values))
        series.append((name, steps))
    return series


class AgainstModel(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lib = load(LIBRARY)

    def call(self, x, y):
        out = ctypes.c_double(-1.0)
        self.lib.add(x, y, ctypes.byref(out))
        return out.value

    def test_shared_table_matches_the_model(self):
        series = read_vectors(VECTORS)
        self.assertGreater(len(series), 20)
        for name, steps in series:
            model = Model()
            self.lib.clear()
            for step in steps:
                if step[0] == "C":
                    model.clear()
                    self.lib.clear()
                    continue
                x, y = step[1], step[2]
                expected = model.add(x, y)
                if step[0] == "NULL":
                    self.lib.add(x, y, None)
                    continue
                self.assertEqual(bits(step[3]), bits(expected), f"table row wrong: {name}")
                self.assertEqual(bits(self.call(x, y)), bits(expected), name)

    def test_long_random_series(self):
        rng = random.Random(20261222)
        model = Model()
        self.lib.clear()
        x = 1000.0
        awkward_x = [NAN, SNAN, INF, -INF, 0.0, -0.0, 1e300, -1e300, 5e-324]
        awkward_y = [NAN, INF, -INF, 0.1, 0.15, 0.2, 0.5, 0.0, -0.0, 1e300, 5e-324, -1.0]
        level = 0.9
        for call in range(200_000):
            kind = rng.random()
            if kind < 0.002:
                model.clear()
                self.lib.clear()
                level = rng.uniform(0.05, 1.0)
                continue
            step = rng.choice([0.0, 0.0, -1.0, -25.5, 1.0, 7.0, 30.0, 60.0, rng.uniform(-100, 500), 1e-9, 3e-8])
            x = x + step
            level = level - rng.uniform(-0.004, 0.02)
            if level < 0.02:
                level = rng.uniform(0.1, 1.0)
            sx = rng.choice(awkward_x) if rng.random() < 0.01 else x
            sy = rng.choice(awkward_y) if rng.random() < 0.02 else level
            expected = model.add(sx, sy)
            if rng.random() < 0.01:
                self.lib.add(sx, sy, None)
                continue
            got = self.call(sx, sy)
            if bits(got) != bits(expected):
                self.fail(f"call {call}: add({sx!r}, {sy!r}) gave {got!r}, model {expected!r}")
            self.assertTrue(60.0 <= got <= 7200.0 and not math.isnan(got))


if __name__ == "__main__":
    unittest.main()
