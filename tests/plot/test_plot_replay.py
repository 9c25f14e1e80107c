"""tools/plot/plot-replay: a replayed series becomes a PNG picture; a series
the replay program refuses, or a wrong command line, gives no picture."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

PLOT = sys.argv.pop(1)
REPLAY = sys.argv.pop(1)
EXAMPLES = sys.argv.pop(1)


def plot(*args):
    return subprocess.run([PLOT, "--replay", REPLAY, *args], capture_output=True, text=True)


class PlotReplay(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.picture = os.path.join(self.dir.name, "picture.png")

    def test_every_example_becomes_a_png(self):
        for name in sorted(n for n in os.listdir(EXAMPLES) if n.endswith(".csv")):
            with self.subTest(name):
                result = plot(os.path.join(EXAMPLES, name), self.picture)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(self.picture, "rb") as f:
                    head = f.read(24)
                self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(head[12:16], b"IHDR")
                width, height = struct.unpack(">II", head[16:24])
                self.assertGreater(width * height, 0)
                os.unlink(self.picture)

    def test_bad_series_stops_with_the_replay_error_and_no_picture(self):
        series = os.path.join(self.dir.name, "bad.csv")
        with open(series, "w") as f:
            f.write("0,0.5\n10,oops\n")
        result = plot(series, self.picture)
        self.assertEqual(result.returncode, 1)
        self.assertIn("bad.csv:2:", result.stderr)
        self.assertFalse(os.path.exists(self.picture))

    def test_wrong_command_line_is_a_usage_error(self):
        for args in [(), (self.picture,), ("a.csv", "b.png", "c")]:
            with self.subTest(args=args):
                result = plot(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn("usage: plot-replay", result.stderr)


if __name__ == "__main__":
    unittest.main()
