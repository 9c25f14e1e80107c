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
USAGE = "usage: plot-replay [--replay PROGRAM] SERIES.csv PICTURE.png"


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

    def test_exit_2_with_a_message_and_no_picture(self):
        empty = os.path.join(self.dir.name, "empty.csv")
        with open(empty, "w") as f:
            f.write("time,level\n# nothing yet\nclear\n")
        example = os.path.join(EXAMPLES, "refill.csv")
        cases = [
            ("no arguments", [], USAGE),
            ("no picture", [self.picture], USAGE),
            ("one argument too many", ["a.csv", "b.png", "c"], USAGE),
            ("--replay without PROGRAM", ["--replay"], USAGE),
            ("a replay program that is not there", ["--replay", "/nonexistent/quillfen-replay", example, self.picture],
             "plot-replay: cannot run the replay program /nonexistent/quillfen-replay"),
            ("a replay program that is a folder", ["--replay", self.dir.name, example, self.picture],
             "plot-replay: cannot run the replay program " + self.dir.name),
            ("a series without samples", [empty, self.picture], f"plot-replay: {empty} has no samples"),
        ]
        for what, args, message in cases:
            with self.subTest(what):
                result = subprocess.run([PLOT, *args] if args[:1] == ["--replay"] else [PLOT, "--replay", REPLAY, *args],
                                        capture_output=True, text=True)
                self.assertEqual((result.returncode, result.stderr.splitlines()[:1]), (2, [message]))
                self.assertFalse(os.path.exists(self.picture))


if __name__ == "__main__":
    unittest.main()
