"""quillfen-replay on good and bad input: what it prints, where, and how it
exits."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

REPLAY = sys.argv.pop(1)
EXAMPLES = sys.argv.pop(1)


# A shared library that is surely there, of this machine's kind, and has no
# add: the C library this very process runs on.
with open("/proc/self/maps") as maps:
    C_LIBRARY = next(line.split()[-1] for line in maps if "/libc.so" in line or "/libc-" in line)


def run(*args, stdin=""):
    return subprocess.run([REPLAY, *args], input=stdin, capture_output=True, text=True)


def significant_digits(text):
    """The digits of a decimal without sign, exponent, point and the zeros
    that carry no information."""
    mantissa = text.lstrip("+-").lower().split("e")[0].replace(".", "")
    return mantissa.strip("0")


def bits(text):
    return struct.pack("<d", float(text))


class GoodInput(unittest.TestCase):
    def test_prints_header_and_one_line_per_sample(self):
        result = run(stdin="time,level\n# comment\n\n  \n0,0.5\n10 , 0.4\r\nclear\n20,\t0.3\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "x,y,interval\n0,0.5,7200\n10,0.4,60\n20,0.3,1800\n")
        self.assertEqual(result.stderr, "")

    def test_stdin_by_dash_and_by_default_and_file_agree(self):
        text = "0,0.3\n10,0.29\n20,0.28\n"
        with tempfile.NamedTemporaryFile("w", suffix=".csv", delete=False) as f:
            f.write(text)
        try:
            outputs = {run(stdin=text).stdout, run("-", stdin=text).stdout, run(f.name).stdout}
        finally:
            os.unlink(f.name)
        self.assertEqual(outputs, {"x,y,interval\n0,0.3,1800\n10,0.29,190.00000000000068\n20,0.28,179.99999999999955\n"})

    def test_numbers_in_every_accepted_form_print_shortest(self):
        cases = [
            ("+1.5e2,-0.25", "150,-0.25"),
            ("1E-3,.5", "0.001,0.5"),
            ("nan,NaN", "nan,nan"),
            ("-inf,+Infinity", "-inf,inf"),
            ("INF,-INFINITY", "inf,-inf"),
            ("0.1000000000000000055511151231257827,3", "0.1,3"),
            ("4.9e-324,1e308", "5e-324,1e+308"),
            # whole numbers: plain digits up to 99999, the exponent form from 1e5 on
            ("1,-1", "1,-1"),
            ("99999,-99999", "99999,-99999"),
            ("10000,100000", "10000,1e+05"),
            ("0,-0", "0,-0"),
            ("123456,99999.5", "123456,99999.5"),
        ]
        for line, printed in cases:
            with self.subTest(line=line):
                result = run(stdin=line + "\n")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(result.stdout.splitlines()[1].startswith(printed + ","), result.stdout)

    def test_long_lines_and_long_output_change_nothing(self):
        # A line far longer than the read buffer, and output far longer than
        # the write buffer, against the same series in short lines.
        samples = [f"{i * 30},{0.9 - i * 1e-5}" for i in range(20000)]
        padded = list(samples)
        padded[5000] = " " * 100000 + padded[5000] + "\t" * 70000
        plain, long = run(stdin="\n".join(samples) + "\n"), run(stdin="\n".join(padded) + "\n")
        self.assertEqual((plain.returncode, long.returncode), (0, 0), long.stderr)
        self.assertEqual(len(plain.stdout.splitlines()), 20001)
        self.assertEqual(long.stdout, plain.stdout)

    def test_headers_that_are_titles(self):
        for header in ["time,level", "nanoseconds,information", "infusion,nan_count", '"time","level"',
                       "\ufefftime,level"]:
            with self.subTest(header=header):
                result = run(stdin=header + "\n0,0.5\n")
                self.assertEqual((result.returncode, result.stdout), (0, "x,y,interval\n0,0.5,7200\n"), result.stderr)

    def test_carriage_return_and_blanks_only_is_an_empty_line(self):
        self.assertEqual(run(stdin="0,0.5\r  \n\r\n").stdout, "x,y,interval\n0,0.5,7200\n")

    def test_last_line_without_line_break_counts(self):
        self.assertEqual(run(stdin="0,0.9").stdout, "x,y,interval\n0,0.9,7200\n")

    def test_shipped_examples_replay_and_round_trip(self):
        for name in sorted(os.listdir(EXAMPLES)):
            if not name.endswith(".csv"):
                continue
            with self.subTest(example=name):
                result = run(os.path.join(EXAMPLES, name))
                self.assertEqual(result.returncode, 0, result.stderr)
                rows = result.stdout.splitlines()
                self.assertEqual(rows[0], "x,y,interval")
                self.assertGreater(len(rows), 5)
                for row in rows[1:]:
                    for field in row.split(","):
                        # Python's repr is also the shortest round trip, in its own layout.
                        self.assertEqual(significant_digits(field), significant_digits(repr(float(field))), row)
                    self.assertTrue(60 <= float(row.split(",")[2]) <= 7200, row)


class BadInput(unittest.TestCase):
    CASES = [
        ("one field", "0.5", "expected two fields x,y, found one"),
        ("three fields", "1,2,3", "expected two fields x,y, found more"),
        ("empty x", ",0.5", "x is empty"),
        ("empty y", "1,  ", "y is empty"),
        ("not a number", "1,abc", "y 'abc' is not a number"),
        ("header after the first line", "time,level", "x 'time' is not a number"),
        ("title starting like nan, after the first line", "nanoseconds,1", "x 'nanoseconds' is not a number"),
        ("punctuation is no title", "-,-", "x '-' is not a number"),
        ("control bytes are shown", "1,2\x00junk", "y '2\\x00junk' has characters after the number"),
        ("underflow", "1e-400,0.5", "x '1e-400' is out of the double range"),
        ("trailing junk", "1.5x,0.2", "x '1.5x' has characters after the number"),
        ("space inside a number", "1 5,0.2", "x '1 5' has characters after the number"),
        ("two signs", "+-1,0.2", "x '+-1' has characters after the number"),
        ("overflow", "1,1e400", "y '1e400' is out of the double range"),
        ("hexadecimal", "0x10,0.2", "x '0x10' has characters after the number"),
    ]

    def test_stops_at_the_bad_line_and_keeps_what_came_before(self):
        for what, line, message in self.CASES:
            with self.subTest(what):
                result = run(stdin="# series\n0,0.9\n\n100,0.8\n" + line + "\n200,0.7\n")
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, f"-:5: {message}\n")
                self.assertEqual(result.stdout, "x,y,interval\n0,0.9,7200\n100,0.8,699.9999999999977\n")

    def test_message_names_the_file(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "series.csv")
            with open(path, "w") as f:
                f.write("x,y\n1,2\noops\n")
            result = run(path)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, f"{path}:3: expected two fields x,y, found one\n")

    def test_a_header_with_one_number_is_an_error(self):
        result = run(stdin="time,0.5\n")
        self.assertEqual((result.returncode, result.stderr), (1, "-:1: x 'time' is not a number\n"))


class Usage(unittest.TestCase):
    def test_help(self):
        result = run("--help")
        self.assertEqual(result.returncode, 0)
        self.assertIn("usage: quillfen-replay [--library PATH] [FILE]", result.stdout)

    def test_exit_2_cases(self):
        cases = [
            ("unknown option", ["--frobnicate"], "unknown option --frobnicate"),
            ("unreadable file", ["/nonexistent/series.csv"], "cannot read /nonexistent/series.csv"),
            ("library that is not there", ["--library", "/nonexistent/libx.so"], "cannot load the library /nonexistent/libx.so: "),
            ("a file that is not a library", ["--library", REPLAY], "cannot load the library " + REPLAY + ": "),
            ("a library without the entries", ["--library", C_LIBRARY], "no export named add"),
            ("missing PATH", ["--library"], "--library needs a PATH"),
        ]
        for what, args, message in cases:
            with self.subTest(what):
                result = run(*args, stdin="0,0.5\n")
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stdout, "")

    def test_library_chosen_by_option(self):
        library = os.path.join(os.path.dirname(REPLAY), "libquillfen.so.1")
        result = run("--library", library, stdin="0,0.5\n")
        self.assertEqual((result.returncode, result.stdout), (0, "x,y,interval\n0,0.5,7200\n"))


if __name__ == "__main__":
    unittest.main()
