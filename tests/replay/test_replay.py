"""quillfen-replay on good and bad input: what it prints, where, and how it
exits."""

import csv
import itertools
import os
import pty
import random
import resource
import select
import signal
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import unittest

REPLAY = sys.argv.pop(1)
EXAMPLES = sys.argv.pop(1)
# A library that answers -1 to every add(), and a preload that hides /proc/self/exe.
PLANTED = sys.argv.pop(1)
WITHOUT_PROC = sys.argv.pop(1)


# A shared library that is surely there, of this machine's kind, and has no
# add: the C library this very process runs on.
with open("/proc/self/maps") as maps:
    C_LIBRARY = next(line.split()[-1] for line in maps if "/libc.so" in line or "/libc-" in line)


# The longest line the replay program takes, without its line end.
MAX_LINE = 1 << 20


def run(*args, stdin="", merged=False, **options):
    """The replay program's result; stdin is text (sent as UTF-8) or bytes.
    Everything it prints is UTF-8. merged: standard error goes into the
    same stream as standard output, to show their order."""
    data = stdin.encode() if isinstance(stdin, str) else stdin
    result = subprocess.run([REPLAY, *args], input=data, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT if merged else subprocess.PIPE, **options)
    result.stdout = result.stdout.decode()
    result.stderr = result.stderr.decode() if result.stderr is not None else None
    return result


def close_fd(fd):
    return lambda: os.close(fd)


def feed_and_wait(args, chunks, stdout=subprocess.PIPE):
    """Runs the replay program with chunks (an iterable of bytes, maybe
    endless) written to its standard input until it stops reading; returns
    its exit status, what it printed on each stream and its peak resident
    memory in KiB."""
    child = subprocess.Popen([REPLAY, *args], stdin=subprocess.PIPE, stdout=stdout, stderr=subprocess.PIPE)

    def feed():
        try:
            for chunk in chunks:
                child.stdin.write(chunk)
            child.stdin.close()
        except (BrokenPipeError, ValueError):
            pass

    writer = threading.Thread(target=feed, daemon=True)
    writer.start()
    # Small outputs only: the pipes cannot fill before the child ends.
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    out = child.stdout.read().decode("ascii") if child.stdout else ""
    err = child.stderr.read().decode("ascii")
    writer.join(60)
    for stream in (child.stdin, child.stdout, child.stderr):
        if stream:
            try:
                stream.close()
            except BrokenPipeError:
                pass
    return child.returncode, out, err, usage.ru_maxrss


def repeat(chunk, times=None):
    n = 0
    while times is None or n < times:
        yield chunk
        n += 1


def significant_digits(text):
    """The digits of a decimal without sign, exponent, point and the zeros
    that carry no information."""
    mantissa = text.lstrip("+-").lower().split("e")[0].replace(".", "")
    return mantissa.strip("0")


def bits(text):
    return struct.pack("<d", float(text))


class GoodInput(unittest.TestCase):
    def test_prints_header_and_one_line_per_sample(self):
        result = run(stdin="time,level\n# comment\n\n  \n \t# indented comment\n0,0.5\n10 , 0.4\r\nclear\n20,\t0.3\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "x,y,interval\n0,0.5,7200\n10,0.4,60\n\n20,0.3,1800\n")
        self.assertEqual(result.stderr, "")

    def test_an_empty_line_marks_each_clear_that_ends_a_series(self):
        cases = [
            ("between two series", "0,0.5\nclear\n10,0.4\n", "0,0.5,7200\n\n10,0.4,1800\n"),
            ("before the first sample", "time,level\nclear\n0,0.5\n", "0,0.5,7200\n"),
            ("one after another", "0,0.5\nclear\n# refill\nclear\n\nclear\n10,0.4\n", "0,0.5,7200\n\n10,0.4,1800\n"),
            ("at the end", "0,0.5\nclear\n", "0,0.5,7200\n\n"),
            ("with spaces around it", "0,0.5\n  clear\t\r\n10,0.4\n", "0,0.5,7200\n\n10,0.4,1800\n"),
        ]
        for what, text, printed in cases:
            with self.subTest(what):
                result = run(stdin=text)
                self.assertEqual((result.returncode, result.stdout), (0, "x,y,interval\n" + printed), result.stderr)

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
                       "\ufefftime,level", "Time,Level", "_t,_level", "  TIME , level_2 ", "время,уровень",
                       "Zeit,Füllstand", "\u00e9t\u00e9,\u00e9tiage"]:
            with self.subTest(header=header):
                result = run(stdin=header + "\n0,0.5\n")
                self.assertEqual((result.returncode, result.stdout), (0, "x,y,interval\n0,0.5,7200\n"), result.stderr)

    def test_every_line_end_gives_the_same_lines(self):
        # LF, CR LF, a lone CR (old Mac files) and a mix; a CR LF pair split
        # across reads is still one line end, so line numbers agree too.
        lines = ["time,level", "0,0.9", "", "100,0.8", "bad"]
        for name, end in [("LF", "\n"), ("CR LF", "\r\n"), ("CR", "\r"), ("mixed", None)]:
            with self.subTest(name):
                if end is None:
                    text = "time,level\r\n0,0.9\r\r100,0.8\nbad\r"
                else:
                    text = end.join(lines) + end
                result = run(stdin=text)
                self.assertEqual((result.returncode, result.stderr),
                                 (1, "-:5: expected two fields x,y, found one: 'bad'\n"))
                self.assertEqual(result.stdout, "x,y,interval\n0,0.9,7200\n100,0.8,699.9999999999977\n")
        padded = "0,0.9" + " " * (65536 - len("0,0.9") - 1) + "\r\n100,0.8\r\nbad\r\n"
        self.assertEqual(run(stdin=padded).stderr, "-:3: expected two fields x,y, found one: 'bad'\n")

    def test_carriage_return_and_blanks_only_is_an_empty_line(self):
        self.assertEqual(run(stdin="0,0.5\r  \n\r\n").stdout, "x,y,interval\n0,0.5,7200\n")

    def test_last_line_without_line_break_counts(self):
        self.assertEqual(run(stdin="0,0.9").stdout, "x,y,interval\n0,0.9,7200\n")

    def test_shipped_examples_replay_and_round_trip(self):
        # The recordings of many tanks, as their comments say to replay them.
        options = {"tanks.csv": ["--columns", "time,level", "--series", "tank"]}
        for name in sorted(os.listdir(EXAMPLES)):
            if not name.endswith(".csv"):
                continue
            with self.subTest(example=name):
                result = run(*options.get(name, []), os.path.join(EXAMPLES, name))
                self.assertEqual(result.returncode, 0, result.stderr)
                rows = result.stdout.splitlines()
                self.assertEqual(rows[0], "tank,x,y,interval" if name in options else "x,y,interval")
                self.assertGreater(len(rows), 5)
                with open(os.path.join(EXAMPLES, name)) as f:
                    clears = sum(line.strip() == "clear" for line in f)
                self.assertEqual(rows.count(""), clears)
                for row in filter(None, rows[1:]):
                    row = row.split(",", 1)[1] if name in options else row
                    for field in row.split(","):
                        # Python's repr is also the shortest round trip, in its own layout.
                        self.assertEqual(significant_digits(field), significant_digits(repr(float(field))), row)
                    self.assertTrue(60 <= float(row.split(",")[2]) <= 7200, row)


class BadInput(unittest.TestCase):
    CASES = [
        ("one field", "0.5", "expected two fields x,y, found one: '0.5'"),
        ("three fields", "1,2,3", "expected two fields x,y, found 3: '1,2,3'; choose the columns with --columns X,Y"),
        ("clear in capitals", "CLEAR", "expected two fields x,y, found one: 'CLEAR'"),
        ("a lone NUL", "\x00", "expected two fields x,y, found one: '\\x00'"),
        ("a partial byte order mark", b"\xef\xbb", "expected two fields x,y, found one: '\\xef\\xbb'"),
        ("DEL and bytes that are not UTF-8 are escaped, UTF-8 is not", b"1,\x7f\x80\xc3\xa9\xff",
         "y '\\x7f\\x80\u00e9\\xff' is not a number"),
        ("UTF-8 cut short, overlong, a surrogate, a C1 control, a byte order mark", b"1,\xc3 \xc0\xaf \xed\xa0\x80 \xc2\x85 \xef\xbb\xbfa",
         "y '\\xc3 \\xc0\\xaf \\xed\\xa0\\x80 \\xc2\\x85 \\xef\\xbb\\xbfa' is not a number"),
        ("a long text is cut before a character, not inside it", "1," + "9" * 39 + "\u00e9z",
         "y '" + "9" * 39 + "'... (42 bytes) has characters after the number"),
        ("a quote inside an unquoted field is part of it", '1,2"3', "y '2\"3' has characters after the number"),
        ("a long field is cut", "1," + "9" * 100 + "z", "y '" + "9" * 40 + "'... (101 bytes) has characters after the number"),
        ("a long line is cut", "x" * 5000, "expected two fields x,y, found one: '" + "x" * 40 + "'... (5000 bytes)"),
        ("a sign with no number", "+,0.5", "x '+' is not a number"),
        ("a minus with no number", "1, -", "y '-' is not a number"),
        ("a sign before a name", "+abc,0.5", "x '+abc' is not a number"),
        ("empty x", ",0.5", "x is empty; to skip lines with an empty field, choose --missing skip"),
        ("empty y", "1,  ",
         "y is empty; to skip lines with an empty field, choose --missing skip, or --missing nan to add an empty level as NaN"),
        ("not a number", "1,abc", "y 'abc' is not a number"),
        ("header after the first line", "time,level", "x 'time' is not a number"),
        ("title starting like nan, after the first line", "nanoseconds,1", "x 'nanoseconds' is not a number"),
        ("punctuation is no title", "-,-", "x '-' is not a number"),
        ("control bytes are shown", "1,2\x00junk", "y '2\\x00junk' has characters after the number"),
        ("underflow", "1e-400,0.5", "x '1e-400' is out of the double range"),
        ("trailing junk", "1.5x,0.2", "x '1.5x' has characters after the number"),
        ("space inside a number", "1 5,0.2", "x '1 5' has characters after the number"),
        ("two signs", "+-1,0.2", "x '+-1' is not a number"),
        ("overflow", "1,1e400", "y '1e400' is out of the double range"),
        ("hexadecimal", "0x10,0.2", "x '0x10' has characters after the number"),
        ("a field of exactly 40 bytes is shown whole", "1," + "9" * 39 + "z", "y '" + "9" * 39 + "z' has characters after the number"),
        ("a word that starts like clear", "clearance,1", "x 'clearance' is not a number"),
        ("clear with a field", "clear,1", "x 'clear' is not a number"),
        ("clear with a delimiter after it", "clear,", "x 'clear' is not a number"),
        ("a byte order mark after the first line", b"\xef\xbb\xbf1,0.4", "x '\\xef\\xbb\\xbf1' is not a number"),
        ("a lone quote", '",0.5', "field 1 opens a quote that is not closed: '\",0.5'"),
        ("a lone quote as y", '1,"', "field 2 opens a quote that is not closed: '\"'"),
        ("a quote left open", '1,"0.5', "field 2 opens a quote that is not closed: '\"0.5'"),
        ("characters after the closing quote", '1,"0.5"x', "field 2 has characters after its closing quote: '\"0.5\"x'"),
        ("an empty quoted field", '1,""',
         "y is empty; to skip lines with an empty field, choose --missing skip, or --missing nan to add an empty level as NaN"),
        ("a quoted name", '1,"level"', "y 'level' is not a number"),
        ("a decimal comma in quotes", '"0,5",0.2',
         "x '0,5' has a decimal comma; numbers take a decimal point, or a comma with --decimal-comma"),
        ("a decimal comma gives fields", "0,5,0,9", "expected two fields x,y, found 4: '0,5,0,9'; choose the columns with --columns X,Y"),
    ]

    def test_stops_at_the_bad_line_and_keeps_what_came_before(self):
        for what, line, message in self.CASES:
            with self.subTest(what):
                line = line if isinstance(line, bytes) else line.encode()
                result = run(stdin=b"# series\n0,0.9\n\n100,0.8\n" + line + b"\n200,0.7\n", merged=True)
                self.assertEqual(result.returncode, 1)
                # One stream: every result before the bad line comes before the message.
                self.assertEqual(result.stdout,
                                 f"x,y,interval\n0,0.9,7200\n100,0.8,699.9999999999977\n-:5: {message}\n")

    def test_message_names_the_file(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "series.csv")
            with open(path, "w") as f:
                f.write("x,y\n1,2\noops\n")
            result = run(path)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         f"{path}:2: level 2 is above 1.5; levels are fractions of full (the target is 0.1): "
                         f"for percent, choose --percent\n{path}:3: expected two fields x,y, found one: 'oops'\n")

    def test_a_header_with_one_number_is_an_error(self):
        result = run(stdin="time,0.5\n")
        self.assertEqual((result.returncode, result.stderr), (1, "-:1: x 'time' is not a number\n"))


class Streams(unittest.TestCase):
    """Endless and huge input, live input, and output that cannot be written."""

    HEAD = b"time,level\n0,0.9\n100,0.8\n"
    PRINTED = "x,y,interval\n0,0.9,7200\n100,0.8,699.9999999999977\n"

    def test_memory_stays_flat_and_results_are_kept_on_endless_or_huge_lines(self):
        _, _, _, small = feed_and_wait([], [self.HEAD])
        cases = [
            ("a line that never ends", [], [self.HEAD], repeat(b"\0" * 65536), "-:4"),
            ("a 100 MB line", [], [self.HEAD, b"1,"], [*repeat(b"\x01" * 65536, 1600), b"\n"], "-:4"),
            ("/dev/zero as FILE", ["/dev/zero"], [], [], "/dev/zero:1"),
        ]
        for what, args, head, rest, where in cases:
            with self.subTest(what):
                status, out, err, peak = feed_and_wait(args, itertools.chain(head, rest))
                self.assertEqual((status, err), (1, f"{where}: line longer than {MAX_LINE} bytes\n"))
                self.assertEqual(out, self.PRINTED if head else "x,y,interval\n")
                # The line is refused at 1 MiB: what it holds, and never more.
                self.assertLess(peak - small, 16 * 1024, f"peak {peak} KiB against {small} KiB")

    def test_the_longest_line_is_taken_and_one_byte_more_is_not(self):
        for extra, status in [(0, 0), (1, 1)]:
            with self.subTest(extra=extra):
                line = b"0,0.9" + b" " * (MAX_LINE - 5 + extra)
                for end in [b"\n", b""]:
                    result = run(stdin=self.HEAD + line + end)
                    self.assertEqual(result.returncode, status, result.stderr)

    def test_results_come_out_as_lines_arrive(self):
        # A pipe, as from tail -f, and a terminal: each result is printed
        # before the program waits for the next line.
        for kind in ["pipe", "terminal"]:
            with self.subTest(kind):
                if kind == "pipe":
                    read_end, write_end = os.pipe()
                else:
                    write_end, read_end = pty.openpty()  # the terminal's line discipline in between
                child = subprocess.Popen([REPLAY], stdin=read_end, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                os.close(read_end)
                with child:
                    try:
                        os.write(write_end, b"time,level\n0,0.9\n")
                        self.assertEqual(self.read_lines(child.stdout, 2), ["x,y,interval", "0,0.9,7200"])
                        os.write(write_end, b"100,0.8\n")
                        self.assertEqual(self.read_lines(child.stdout, 1), ["100,0.8,699.9999999999977"])
                        # The end of the input: Ctrl-D at a terminal, whose
                        # other side stays open until the program has read it.
                        if kind == "terminal":
                            os.write(write_end, b"\x04")
                        else:
                            os.close(write_end)
                        self.assertEqual((child.wait(60), child.stderr.read()), (0, b""))
                    finally:
                        if kind == "terminal":
                            os.close(write_end)
                        child.kill()

    def test_results_before_a_line_too_long_in_a_file_come_first(self):
        # A file is written in blocks, not before each read: the results
        # must still go out before the message.
        with tempfile.NamedTemporaryFile("wb", suffix=".csv", delete=False) as f:
            f.write(self.HEAD + b"7" * (MAX_LINE + 1) + b"\n")
        self.addCleanup(os.unlink, f.name)
        result = run(f.name, merged=True)
        self.assertEqual((result.returncode, result.stdout),
                         (1, self.PRINTED + f"{f.name}:4: line longer than {MAX_LINE} bytes\n"))

    def test_a_standard_input_that_cannot_be_read_prints_nothing(self):
        with open(os.devnull, "wb") as write_only:
            result = subprocess.run([REPLAY], stdin=write_only, capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout), (2, ""))
        self.assertEqual(result.stderr, "quillfen-replay: error reading standard input: Bad file descriptor\n")

    def test_a_write_cut_short_by_the_file_size_limit_stops_the_run(self):
        # The first write is cut to 10 bytes; the next one fails.
        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (10, 10))

        with tempfile.TemporaryFile() as output:
            result = subprocess.run([REPLAY], input=b"0,0.9\n100,0.8\n", stdout=output, stderr=subprocess.PIPE,
                                    preexec_fn=limit)
            output.seek(0)
            self.assertEqual(output.read(), b"x,y,interval\n"[:10])
        self.assertEqual((result.returncode, result.stderr), (2, b"quillfen-replay: cannot write the output: File too large\n"))

    def test_output_larger_than_the_buffer_after_a_failed_write_still_ends(self):
        # One series value longer than the 64 KiB output buffer: the write
        # that fails comes while it is copied in, and the rest must still go.
        # The timeout only guards against a program that never ends.
        value = b"v" * 200000
        with open("/dev/full", "wb") as full:
            result = subprocess.run([REPLAY, "--series", "3"], input=b"1,0.8," + value + b"\n",
                                    stdout=full, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual((result.returncode, result.stderr),
                         (2, b"quillfen-replay: cannot write the output: No space left on device\n"))

    @staticmethod
    def read_lines(stream, count):
        """count lines from stream; what has come if they do not come within
        a minute (the program would hold them until the end of the input)."""
        text = b""
        while text.count(b"\n") < count:
            ready, _, _ = select.select([stream], [], [], 60)
            chunk = os.read(stream.fileno(), 4096) if ready else b""
            if not chunk:
                break
            text += chunk
        return text.decode("ascii").splitlines()

    def test_the_first_failed_write_stops_the_run(self):
        # An endless input: the run ends only if the write error stops it.
        with open("/dev/full", "wb") as full:
            status, _, err, _ = feed_and_wait([], repeat(b"0,0.9\n100,0.8\nclear\n"), stdout=full)
        self.assertEqual((status, err), (2, "quillfen-replay: cannot write the output: No space left on device\n"))
        for args in [["--help"], ["/dev/null"]]:
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                result = subprocess.run([REPLAY, *args], stdout=full, stderr=subprocess.PIPE, text=True)
                self.assertEqual((result.returncode, result.stderr),
                                 (2, "quillfen-replay: cannot write the output: No space left on device\n"))
        result = run(stdin="0,0.5\n", preexec_fn=close_fd(1))
        self.assertEqual(result.returncode, 2)


class Usage(unittest.TestCase):
    def test_help(self):
        for option in ["--help", "-h"]:
            with self.subTest(option):
                result = run(option, "--frobnicate")
                self.assertEqual(result.returncode, 0)
                self.assertTrue(result.stdout.startswith("usage: quillfen-replay [--library PATH] "), result.stdout)

    def test_help_states_the_real_line_limit(self):
        # The limit itself is held by test_the_longest_line_is_taken_and_one_byte_more_is_not.
        help_text = " ".join(run("--help").stdout.split())
        self.assertIn(f"hold at most {MAX_LINE} bytes", help_text)

    def test_version(self):
        result = run("--version")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertRegex(result.stdout, r"^quillfen-replay \d+\.\d+\.\d+\n$")

    def test_exit_2_cases(self):
        with tempfile.TemporaryDirectory() as folder:
            cases = [
                ("unknown option", ["--frobnicate"], "The following argument was not expected: --frobnicate", {}),
                ("unreadable file", ["/nonexistent/series.csv"],
                 "cannot read /nonexistent/series.csv: No such file or directory", {}),
                ("a folder", [folder], f"cannot read {folder}: Is a directory", {}),
                ("a closed standard input", [], "cannot read standard input: Bad file descriptor",
                 {"preexec_fn": close_fd(0)}),
                ("a read error", ["/proc/self/mem"], "error reading /proc/self/mem: Input/output error", {}),
                ("more than one FILE", ["a.csv", "b.csv"], "The following argument was not expected: b.csv", {}),
                ("library that is not there", ["--library", "/nonexistent/libx.so"],
                 "cannot load the library /nonexistent/libx.so: ", {}),
                ("a file that is not a library", ["--library", REPLAY], "cannot load the library " + REPLAY + ": ", {}),
                ("a library without the entries", ["--library", C_LIBRARY], "no export named add", {}),
                ("a library without the entries, joined form", ["--library=" + C_LIBRARY], "no export named add", {}),
                ("missing PATH", ["--library"], "--library: 1 required PATH missing", {}),
                ("empty PATH", ["--library", ""], "--library PATH is empty", {}),
                ("empty PATH, joined form", ["--library="], "--library: 1 required PATH missing", {}),
                ("more than one FILE after --", ["a.csv", "--", "-b"], "The following arguments were not expected: -b --", {}),
                ("an unknown option after FILE", ["a.csv", "--frob"], "The following argument was not expected: --frob", {}),
                ("an unknown option with a value", ["--frob=1"], "The following argument was not expected: --frob=1", {}),
                ("a short option", ["-k"], "The following argument was not expected: -k", {}),
                ("no N", ["--max-series"], "--max-series: 1 required N missing", {}),
                ("N of 0", ["--max-series", "0"], "--max-series takes a number from 1 to 999999999, found '0'", {}),
                ("N below 0", ["--max-series=-1"], "--max-series takes a number from 1 to 999999999, found '-1'", {}),
                ("N not a number", ["--max-series", "ten"], "--max-series takes a number from 1 to 999999999, found 'ten'", {}),
                ("a decimal comma beside commas", ["--decimal-comma"],
                 "--decimal-comma needs a --delimiter other than the comma, such as ';'", {}),
                ("no CHAR", ["--delimiter"], "--delimiter: 1 required CHAR missing", {}),
            ]
            for what, args, message, options in cases:
                with self.subTest(what):
                    result = run(*args, stdin="0,0.5\n", **options)
                    self.assertEqual(result.returncode, 2)
                    self.assertIn(message, result.stderr)
                    self.assertEqual(result.stdout, "")

    def test_library_chosen_by_option(self):
        library = os.path.join(os.path.dirname(REPLAY), "libquillfen.so.1")
        for args in [["--library", library], ["--library=" + library]]:
            with self.subTest(args=args):
                result = run(*args, stdin="0,0.5\n")
                self.assertEqual((result.returncode, result.stdout), (0, "x,y,interval\n0,0.5,7200\n"))

    def test_option_values(self):
        cases = [
            ("a repeated option: the last holds", ["--delimiter", ";", "--delimiter=tab"], "0\t0.9\n",
             "x,y,interval\n0,0.9,7200\n"),
            ("a repeated option, joined form first", ["--columns=2,1", "--columns", "1,2"], "0,0.9\n",
             "x,y,interval\n0,0.9,7200\n"),
            # The value after the option's name is its value, even -- or a name of an option.
            ("a value --, then the end of the options", ["--series", "--", "--"], "t,y,--\n0,0.9,a\n",
             "--,x,y,interval\na,0,0.9,7200\n"),
            ("a value that is an option's name", ["--series", "--keep-going"], "t,y,--keep-going\n0,0.9,a\n",
             "--keep-going,x,y,interval\na,0,0.9,7200\n"),
            ("a value with =", ["--series", "a=b"], "t,y,a=b\n0,0.9,a\n", "a=b,x,y,interval\na,0,0.9,7200\n"),
            ("a joined value with =", ["--series=a=b"], "t,y,a=b\n0,0.9,a\n", "a=b,x,y,interval\na,0,0.9,7200\n"),
            ("the delimiter space", ["--delimiter", "space"], "0 0.9\n", "x,y,interval\n0,0.9,7200\n"),
        ]
        for what, args, text, expected in cases:
            with self.subTest(what):
                result = run(*args, stdin=text)
                self.assertEqual((result.returncode, result.stderr, result.stdout), (0, "", expected))

    def test_double_dash_ends_the_options(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "--help"), "w") as f:
                f.write("0,0.5\n")
            for args in [["--", "--help"], ["--", "-"], ["--library", os.path.join(os.path.dirname(REPLAY), "libquillfen.so.1"), "--", "--help"]]:
                with self.subTest(args=args):
                    result = run(*args, stdin="0,0.4\n", cwd=folder)
                    self.assertEqual((result.returncode, result.stderr), (0, ""))
                    self.assertEqual(result.stdout, "x,y,interval\n" + ("0,0.4,1800\n" if args[-1] == "-" else "0,0.5,7200\n"))


# Four columns as a recorder writes them: two tanks, interleaved runs.
SENSORS = """time,tank,level,temperature
0,north,0.9,20.5
100,north,0.8,20.4
0,south,0.5,18
100,south,0.45,18.1
200,north,0.7,20.3
"""


def replay_two_columns(samples):
    """The results of plain x,y lines, each list of (x, y) a series of its
    own, separated by clear: what --columns and --series must agree with."""
    text = "clear\n".join("".join(f"{x},{y}\n" for x, y in series) for series in samples)
    result = run(stdin=text)
    assert result.returncode == 0, result.stderr
    return result.stdout.split("\n", 1)[1]


class Columns(unittest.TestCase):
    def test_columns_by_name_or_number_pick_x_and_y(self):
        plain = replay_two_columns([[("0", "0.9"), ("100", "0.8"), ("0", "0.5"), ("100", "0.45"), ("200", "0.7")]])
        for columns in ["time,level", "1,3", "time,3", '"time","level"', " time , level "]:
            with self.subTest(columns=columns):
                result = run("--columns", columns, stdin=SENSORS)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertEqual(result.stdout, "x,y,interval\n" + plain)
        # A name given twice is no matter where neither is chosen, and either
        # may be chosen by number.
        twice = "time,level,level,time\n0,0.9,0.5,1\n100,0.8,0.45,2\n"
        for columns, samples in [("1,2", [("0", "0.9"), ("100", "0.8")]), ("1,3", [("0", "0.5"), ("100", "0.45")])]:
            with self.subTest(columns=columns):
                result = run("--columns", columns, stdin=twice)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertEqual(result.stdout, "x,y,interval\n" + replay_two_columns([samples]))
        self.assertEqual(run("--columns", "level,4", stdin="t,level,tank,level\n0,0.9,a,1\n").returncode, 2)
        # The columns in the other order, and a file without a header.
        result = run("--columns=3,1", stdin="0.9,x,0\n0.8,x,100\n")
        self.assertEqual(result.stdout, "x,y,interval\n" + replay_two_columns([[("0", "0.9"), ("100", "0.8")]]))

    def test_header_by_number_is_a_header_only_if_x_and_y_are_names(self):
        cases = [
            ("names", "t,sensor,level\n0,a,0.9\n", (0, "x,y,interval\n0,0.9,7200\n", "")),
            ("a number in y", "t,sensor,0.5\n0,a,0.9\n", (1, "x,y,interval\n", "-:1: x 't' is not a number\n")),
        ]
        for what, text, expected in cases:
            with self.subTest(what):
                result = run("--columns", "1,3", stdin=text)
                self.assertEqual((result.returncode, result.stdout, result.stderr), expected)

    def test_a_line_without_the_chosen_columns_is_a_bad_line(self):
        result = run("--columns", "time,level", stdin=SENSORS + "300,north\n")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, "-:7: expected at least 3 fields, found 2: '300,north'\n")

    def test_choosing_what_is_not_there_is_a_usage_error(self):
        cases = [
            ("a name not in the header", ["--columns", "time,depth"], SENSORS,
             "-:1: --columns: no column 'depth' in the header 'time,tank,level,temperature'"),
            ("a name in a file without a header", ["--columns", "time,level"], "0,0.9\n",
             "-:1: --columns: no column 'time' in the header '0,0.9'"),
            ("a number beyond the fields", ["--columns", "1,5"], SENSORS,
             "-:1: --columns: column 5 is beyond the 4 fields of the first line 'time,tank,level,temperature'"),
            ("a series name not in the header", ["--series", "pump"], SENSORS,
             "-:1: --series: no column 'pump' in the header 'time,tank,level,temperature'"),
            ("a series number beyond the fields", ["--series", "9"], "# first\n\n0,0.9\n",
             "-:3: --series: column 9 is beyond the 2 fields of the first line '0,0.9'"),
            ("names and a first line of clear", ["--columns", "time,level"], "clear\n0,0.9\n",
             "-:1: the header that --columns names columns of is not a line of fields: 'clear'"),
            ("column 0", ["--columns", "0,1"], SENSORS, "--columns: there is no column 0; columns are counted from 1"),
            ("series 00", ["--series", "00"], SENSORS, "--series: there is no column 00; columns are counted from 1"),
            ("three columns", ["--columns", "1,2,3"], SENSORS, "--columns takes two columns X,Y, found 3: '1,2,3'"),
            ("one column", ["--columns", "time"], SENSORS, "--columns takes two columns X,Y, found 1: 'time'"),
            ("an empty column", ["--columns", "time,"], SENSORS, "--columns names an empty column"),
            ("an empty series", ["--series", ""], SENSORS, "--series names an empty column"),
            ("no value", ["--columns"], SENSORS, "--columns: 1 required X,Y missing"),
            ("no series value", ["--series"], SENSORS, "--series: 1 required COLUMN missing"),
            ("an empty series, joined form", ["--series="], SENSORS, "--series: 1 required COLUMN missing"),
            ("a name twice in the header", ["--columns", "time,level"], "time,level,level\n0,0.9,0.8\n",
             "-:1: --columns: column 'level' is in the header 'time,level,level' more than once, as columns 2 and 3; "
             "choose it by number"),
            ("the same name, quoted once", ["--columns", "time,level"], '# x\ntime,"level",level\n0,0.9,0.8\n',
             "-:2: --columns: column 'level' is in the header 'time,\"level\",level' more than once, as columns 2 and 3; "
             "choose it by number"),
            ("a series name three times", ["--series", "tank", "--keep-going"], "tank,t,tank,y,tank\nA,0,A,0.9,A\n",
             "-:1: --series: column 'tank' is in the header 'tank,t,tank,y,tank' more than once, as columns 1, 3 and 5; "
             "choose it by number"),
        ]
        for what, args, text, message in cases:
            with self.subTest(what):
                result = run(*args, stdin=text)
                self.assertEqual((result.returncode, result.stdout), (2, ""), result.stderr)
                self.assertEqual(result.stderr.splitlines()[0], ("" if message.startswith("-:") else "quillfen-replay: ") + message)


class Series(unittest.TestCase):
    def test_each_value_is_a_series_of_its_own_wherever_its_rows_are(self):
        # north, south, north again: north's third sample follows its second.
        north = replay_two_columns([[("0", "0.9"), ("100", "0.8"), ("200", "0.7")]]).splitlines()
        south = replay_two_columns([[("0", "0.5"), ("100", "0.45")]]).splitlines()
        expected = [f"north,{north[0]}", f"north,{north[1]}", f"south,{south[0]}", f"south,{south[1]}",
                    f"north,{north[2]}"]
        for args in [["--columns", "time,level", "--series", "tank"], ["--columns", "1,3", "--series", "2"]]:
            with self.subTest(args=args):
                result = run(*args, stdin=SENSORS)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertEqual(result.stdout, "tank,x,y,interval\n" + "\n".join(expected) + "\n")

    def test_interleaved_tanks_give_each_tank_its_own_intervals_bit_for_bit(self):
        # Each tank's rows, replayed alone, against the whole recording with
        # the tanks' rows interleaved at random: names quoted and not, NaN
        # levels, repeated times, a tank seen once, a tank with more than ten
        # rows between others' rows, levels that rise.
        rng = random.Random(26)
        for recording in range(12):
            with self.subTest(recording=recording):
                tanks = {}
                names = ["north", "south", '"east, upper"', '"say ""west"""', "Süd", "t1", '""', " padded "]
                for name in rng.sample(names, rng.randint(2, len(names))):
                    level = rng.uniform(0.05, 1.0)
                    rows, time = [], rng.choice([0, 1700000000])
                    for _ in range(rng.choice([1, 2, 5, 12, 30])):
                        time += rng.choice([0, 0, 60, 100, 600, 0.5])
                        level += rng.uniform(-0.05, 0.01)
                        rows.append((repr(time), rng.choice(["nan", "-nan", repr(level), repr(level), repr(level)])))
                    tanks[name] = rows
                order = [name for name, rows in tanks.items() for _ in rows]
                rng.shuffle(order)
                taken = {name: iter(rows) for name, rows in tanks.items()}
                text = "time,tank,level\n" + "".join(f"{x},{name},{y}\n" for name in order for x, y in [next(taken[name])])
                result = run("--columns", "time,level", "--series", "tank", stdin=text)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                lines = result.stdout.splitlines()
                self.assertEqual(len(lines), 1 + len(order))
                got = {}
                for line in lines[1:]:
                    value, x, y, interval = next(csv.reader([line]))
                    got.setdefault(value, []).append((x, y, bits(interval)))
                for name, rows in tanks.items():
                    alone = [line.split(",") for line in replay_two_columns([rows]).splitlines()]
                    value = next(csv.reader([name.strip()])) [0] if name.strip().startswith('"') else name.strip()
                    self.assertEqual(got[value], [(x, y, bits(interval)) for x, y, interval in alone], name)

    def test_a_clear_clears_every_series_and_a_change_of_value_breaks_nothing(self):
        cases = [
            ("each series starts again after a clear", "t,y,s\n0,0.9,a\n0,0.5,b\nclear\n100,0.8,a\n100,0.45,b\n",
             "a,0,0.9,7200\nb,0,0.5,7200\n\na,100,0.8,7200\nb,100,0.45,1800\n"),
            ("a repeated header clears them too", "t,y,s\n0,0.9,a\n0,0.5,b\nt,y,s\n100,0.8,a\n",
             "a,0,0.9,7200\nb,0,0.5,7200\n\na,100,0.8,7200\n"),
            ("a clear before any sample, or after another, prints nothing", "t,y,s\nclear\n0,0.9,a\nclear\nclear\n0,0.5,b\n",
             "a,0,0.9,7200\n\nb,0,0.5,7200\n"),
        ]
        for what, text, expected in cases:
            with self.subTest(what):
                result = run("--series", "s", stdin=text)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertEqual(result.stdout, "s,x,y,interval\n" + expected)

    def test_the_series_limit_is_a_usage_error_that_keeps_what_came_before(self):
        text = "t,y,s\n0,0.9,a\n0,0.8,b\n10,0.85,a\n0,0.7,c\n"
        for args in [[], ["--keep-going"]]:
            with self.subTest(args=args):
                result = run("--series", "s", "--max-series", "2", *args, stdin=text)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout.splitlines(),
                                 ["s,x,y,interval", "a,0,0.9,7200", "b,0,0.8,7200", "a,10,0.85,150"])
                self.assertEqual(result.stderr, "-:5: series 'c' is one more than the 2 series held at once; "
                                                "raise the limit with --max-series N\n")
        # A clear forgets them: the limit is on the series held at once.
        result = run("--series", "s", "--max-series", "2", stdin="t,y,s\n0,0.9,a\n0,0.8,b\nclear\n0,0.7,c\n0,0.6,d\n")
        self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_a_column_of_unique_values_hits_the_default_limit_in_little_memory(self):
        _, _, _, small = feed_and_wait(["--series", "1"], [b"a,0,0.9\n"])
        # A time column chosen by mistake: a new value on every row, forever.
        rows = (f"{i},{i},0.9\n".encode() for i in itertools.count())
        status, out, err, peak = feed_and_wait(["--series", "1"], rows, stdout=subprocess.DEVNULL)
        self.assertEqual(status, 2)
        self.assertEqual(err, "-:10001: series '10000' is one more than the 10000 series held at once; "
                              "raise the limit with --max-series N\n")
        self.assertLess(peak - small, 8 * 1024, f"peak {peak} KiB against {small} KiB")

    def test_values_and_names_are_written_as_csv_fields(self):
        cases = [
            ("plain", "tank", "a", "tank", "a"),
            ("a comma", '"tank, north"', '"a,b"', '"tank, north"', '"a,b"'),
            ("a quote", '"the ""tank"""', '"say ""a"""', '"the ""tank"""', '"say ""a"""'),
            ("spaces are kept inside quotes", '" tank "', '" a "', " tank ", " a "),
            ("an empty value", "tank", '""', "tank", ""),
            ("not ASCII", "Behälter", "Nord", "Behälter", "Nord"),
        ]
        for what, name, value, printed_name, printed_value in cases:
            with self.subTest(what):
                result = subprocess.run([REPLAY, "--series", "3"], input=f"t,y,{name}\n0,0.9,{value}\n".encode(),
                                        capture_output=True)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout.decode(), f"{printed_name},x,y,interval\n{printed_value},0,0.9,7200\n")

    def test_series_by_number_without_a_header_is_named_by_its_number(self):
        for text, printed in [("0,0.9,a\n", "3,x,y,interval\na,0,0.9,7200\n"), ("", "3,x,y,interval\n"),
                              ("# only a comment\n", "3,x,y,interval\n")]:
            with self.subTest(text=text):
                self.assertEqual(run("--series", "3", stdin=text).stdout, printed)
        self.assertEqual(run("--series", "tank", stdin="").stdout, "tank,x,y,interval\n")

    def test_without_columns_x_and_y_are_the_first_two_others(self):
        one = "x,y,interval\n" + replay_two_columns([[("0", "0.9"), ("100", "0.8")]]).replace("\n", "\nA,").rstrip("A,")
        cases = [
            ("by name, first", ["--series", "tank"], "tank,t,l\nA,0,0.9\nA,100,0.8\n"),
            ("by number, first", ["--series", "1"], "A,0,0.9\nA,100,0.8\n"),
            ("by name, between", ["--series", "tank"], "t,tank,l\n0,A,0.9\n100,A,0.8\n"),
            ("by number, between, with a header", ["--series", "2"], "t,tank,l\n0,A,0.9\n100,A,0.8\n"),
            ("by number, last, as ever", ["--series", "3"], "0,0.9,A\n100,0.8,A\n"),
            ("by name, last, more columns after", ["--series", "tank"], "t,l,tank,temp\n0,0.9,A,20\n100,0.8,A,21\n"),
        ]
        for what, args, text in cases:
            with self.subTest(what):
                result = run(*args, stdin=text)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                name = "tank" if "tank" in text else args[1]
                self.assertEqual(result.stdout, one.replace("x,y,interval\n", f"{name},x,y,interval\nA,", 1))
        # A line without the column after the series column is a bad line,
        # not a usage error about columns that were never chosen.
        result = run("--series", "1", stdin="A,0\n")
        self.assertEqual((result.returncode, result.stdout), (1, "1,x,y,interval\n"))
        self.assertEqual(result.stderr, "-:1: expected at least 3 fields, found 2: 'A,0'\n")

    def test_a_byte_order_mark_in_the_series_column_is_a_bad_line(self):
        bom = "\ufeff"
        cases = [
            ("at the start of a line", ["--columns", "t,l", "--series", "a"], f"a,t,l\nn,0,0.9\n{bom}n,100,0.8\n",
             "n,0,0.9,7200\n", "-:3: series '\\xef\\xbb\\xbfn' starts with a byte order mark\n"),
            ("in a later field", ["--series", "3"], f"0,0.9,n\n100,0.8,{bom}n\n",
             "n,0,0.9,7200\n", "-:2: series '\\xef\\xbb\\xbfn' starts with a byte order mark\n"),
            ("inside quotes", ["--series", "3"], f'0,0.9,n\n100,0.8,"{bom}n"\n',
             "n,0,0.9,7200\n", "-:2: series '\\xef\\xbb\\xbfn' starts with a byte order mark\n"),
        ]
        for what, args, text, out, err in cases:
            with self.subTest(what):
                result = run(*args, "--keep-going", stdin=text)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout.split("\n", 1)[1], out)
                self.assertEqual(result.stderr, err + "quillfen-replay: 1 bad line skipped\n")
        # Where a mark is allowed it is no part of the value: at the start of
        # the input, and before a repeated header.
        for what, args, text in [("at the start, no header", ["--series", "1"], f"{bom}n,0,0.9\nn,100,0.8\n"),
                                 ("before a repeated header", ["--series", "a"], f"a,t,l\nn,0,0.9\n{bom}a,t,l\nn,100,0.8\n")]:
            with self.subTest(what):
                result = run(*args, stdin=text)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertEqual([line.split(",")[0] for line in result.stdout.splitlines()[1:] if line], ["n", "n"])

class KeepGoing(unittest.TestCase):
    def test_bad_lines_are_reported_skipped_and_counted(self):
        text = "time,level\n0,0.9\nbad\n100,0.8\n1,2,3\n200,0.7\n"
        result = run("--keep-going", stdin=text, merged=True)
        self.assertEqual(result.returncode, 1)
        plain = replay_two_columns([[("0", "0.9"), ("100", "0.8"), ("200", "0.7")]]).splitlines()
        self.assertEqual(result.stdout.splitlines(), [
            "x,y,interval", plain[0], "-:3: expected two fields x,y, found one: 'bad'", plain[1],
            "-:5: expected two fields x,y, found 3: '1,2,3'; choose the columns with --columns X,Y", plain[2],
            "quillfen-replay: 2 bad lines skipped"])

    def test_a_line_too_long_is_skipped_to_its_end(self):
        # The long line ends in the middle of a later read; the lines after it keep their numbers.
        for end in [b"\n", b"\r", b"\r\n"]:
            with self.subTest(end=end):
                text = b"0,0.9" + end + b"7" * (MAX_LINE + 70000) + end + b"100,0.8" + end + b"x" + end
                result = run("--keep-going", stdin=text)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, "x,y,interval\n0,0.9,7200\n100,0.8,699.9999999999977\n")
                self.assertEqual(result.stderr, f"-:2: line longer than {MAX_LINE} bytes\n"
                                                "-:4: expected two fields x,y, found one: 'x'\n"
                                                "quillfen-replay: 2 bad lines skipped\n")

    def test_the_line_count_after_a_line_too_long_ending_in_cr_lf(self):
        # CR and LF of the long line's end fall at every place around the
        # reader's blocks of 64 KiB, in a file and through a pipe.
        for extra in [1, 2, (1 << 16) - 7, (1 << 16) - 6, (1 << 16) - 5, 3 << 16]:
            with self.subTest(extra=extra):
                text = b"0,0.9\r\n" + b"7" * (MAX_LINE + extra) + b"\r\n100,0.8\r\nx\r\n"
                with tempfile.NamedTemporaryFile(suffix=".csv") as f:
                    f.write(text)
                    f.flush()
                    for args, stdin in [([f.name], b""), ([], text)]:
                        result = run("--keep-going", *args, stdin=stdin)
                        name = args[0] if args else "-"
                        self.assertEqual(result.stderr, f"{name}:2: line longer than {MAX_LINE} bytes\n"
                                                        f"{name}:4: expected two fields x,y, found one: 'x'\n"
                                                        "quillfen-replay: 2 bad lines skipped\n")

    def test_nothing_skipped_exits_0_and_says_nothing(self):
        result = run("--keep-going", stdin="0,0.9\n")
        self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_usage_errors_still_stop_at_once(self):
        result = run("--keep-going", "--columns", "a,b", stdin="x,y\n0,0.9\n")
        self.assertEqual((result.returncode, result.stdout), (2, ""))


class Spreadsheets(unittest.TestCase):
    def test_quoted_fields_and_other_delimiters(self):
        expected = "x,y,interval\n0,0.9,7200\n100,0.8,699.9999999999977\n"
        cases = [
            ("quoted numbers", [], '"time","level"\n"0","0.9"\n" 100 ",0.8\n'),
            ("semicolons", ["--delimiter", ";"], "time;level\n0;0.9\n100 ; 0.8\n"),
            ("semicolons, joined form", ["--delimiter=;"], '"time";"level"\n"0";"0.9"\n100;"0.8"\n'),
            ("a tab by name", ["--delimiter", "tab"], "time\tlevel\n0\t0.9\n100\t0.8\n"),
            ("a tab by escape", ["--delimiter", "\\t"], "0\t0.9\n100\t 0.8\n"),
            ("a tab itself", ["--delimiter", "\t"], "0\t0.9\n100\t0.8\n"),
            ("a space", ["--delimiter", " "], "0 0.9\n100 0.8\n"),
            ("a comma inside quotes", ["--delimiter", ";", "--columns", "2,3"], '"a,b";0;0.9\n"c;d";100;0.8\n'),
            ("a spreadsheet's export", ["--delimiter", ";", "--columns", "Zeit,Füllstand"],
             '\ufeff"Zeit";"Füllstand";"Tank"\r\n"0";"0.9";"Nord"\r\n"100";"0.8";"Nord"\r\n'),
        ]
        for what, args, text in cases:
            with self.subTest(what):
                result = run(*args, stdin=text)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertEqual(result.stdout, expected)

    def test_a_decimal_comma_is_a_bad_line_that_names_the_option(self):
        result = run("--delimiter", ";", stdin="0;0.9\n100;0,8\n")
        self.assertEqual((result.returncode, result.stderr),
                         (1, "-:2: y '0,8' has a decimal comma; numbers take a decimal point, or a comma with --decimal-comma\n"))
        # A comma that ends the field is no decimal comma: nothing follows it.
        result = run("--delimiter", ";", stdin="100;0,\n")
        self.assertEqual((result.returncode, result.stderr), (1, "-:1: y '0,' has characters after the number\n"))

    def test_a_european_export_with_decimal_comma(self):
        # As a spreadsheet in a German locale saves it: semicolons, quotes,
        # decimal commas, CR LF and a byte order mark.
        text = ('\ufeff"Zeit";"Behälter";"Füllstand"\r\n"0";"Nord";"0,9"\r\n"0";"Süd";"0,5"\r\n'
                '"100";"Nord";"0,8"\r\n"100";"Süd";"0,45"\r\n')
        result = run("--delimiter", ";", "--decimal-comma", "--columns", "Zeit,Füllstand", "--series", "Behälter",
                     stdin=text)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        north = replay_two_columns([[("0", "0.9"), ("100", "0.8")]]).splitlines()
        south = replay_two_columns([[("0", "0.5"), ("100", "0.45")]]).splitlines()
        # The output keeps its own format: commas and decimal points.
        self.assertEqual(result.stdout, f"Behälter,x,y,interval\nNord,{north[0]}\nSüd,{south[0]}\n"
                                        f"Nord,{north[1]}\nSüd,{south[1]}\n")
        cases = [
            ("a point beside the comma", "0;1.000,5\n", "-:1: y '1.000,5' has a decimal point; with --decimal-comma numbers take a comma"),
            ("a point alone", "0;0.5\n", "-:1: y '0.5' has a decimal point; with --decimal-comma numbers take a comma"),
            ("two commas", "0;0,5,1\n", "-:1: y '0,5,1' has characters after the number"),
            ("a comma and junk", "0,5x;1\n", "-:1: x '0,5x' has characters after the number"),
        ]
        for what, line, message in cases:
            with self.subTest(what):
                result = run("--delimiter", ";", "--decimal-comma", stdin=line)
                self.assertEqual((result.returncode, result.stderr), (1, message + "\n"))
        for what, line, printed in [("an exponent and a sign", "-1,5e2;+0,5\n", "-150,0.5,"),
                                    ("whole numbers and nan", "0;nan\n", "0,nan,"),
                                    ("a tab as delimiter", "1,25\t0,5\n", "1.25,0.5,")]:
            with self.subTest(what):
                delimiter = "tab" if "\t" in line else ";"
                result = run("--delimiter", delimiter, "--decimal-comma", stdin=line)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertTrue(result.stdout.splitlines()[1].startswith(printed), result.stdout)

    def test_a_tab_delimiter_is_no_blank(self):
        # With tabs between the fields, a tab is never taken as the blanks
        # around a field.
        result = run("--delimiter", "tab", stdin='"0"\t"0.9"\n100 \t 0.8\n')
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(result.stdout, "x,y,interval\n0,0.9,7200\n100,0.8,699.9999999999977\n")
        result = run("--delimiter", "tab", stdin="1\t\t2\n")
        self.assertEqual((result.returncode, result.stderr), (1, "-:1: expected two fields x,y, found 3: "
                         "'1\\x09\\x092'; choose the columns with --columns X,Y\n"))

    def test_columns_aligned_with_spaces(self):
        expected = "x,y,interval\n0,0.9,7200\n100,0.8,699.9999999999977\n"
        cases = [
            ("spaces", [], "  time   level\n     0     0.9\n   100     0.8\n", expected),
            ("tabs and spaces, blanks at the ends", [], "time\t level \n\t0 \t 0.9\t\n100 0.8   \n", expected),
            ("quoted fields with blanks inside", ["--columns", "t,the level"], '"t"   "the level"\n0  "0.9"\n100 0.8\n',
             expected),
            ("a series among aligned columns", ["--series", "tank"], "time  tank   level\n0     north  0.9\n0     south  0.5\n",
             "tank,x,y,interval\nnorth,0,0.9,7200\nsouth,0,0.5,7200\n"),
        ]
        for what, args, text, printed in cases:
            with self.subTest(what):
                result = run("--delimiter", "space", *args, stdin=text)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertEqual(result.stdout, printed)
        for what, line, message in [("a quote with no blank after it", '0 "0.9"x', "field 2 has characters after its closing quote: '\"0.9\"x'"),
                                    ("three fields", "0 0.9 1", "expected two fields x,y, found 3: '0 0.9 1'; choose the columns with --columns X,Y")]:
            with self.subTest(what):
                result = run("--delimiter", "space", stdin=line + "\n")
                self.assertEqual((result.returncode, result.stderr), (1, f"-:1: {message}\n"))

    def test_a_first_line_of_one_field_with_another_delimiter_names_the_option(self):
        cases = [
            ("semicolons", [], "time;level\n0;0.9\n", "-:1: expected two fields x,y, found one: 'time;level'; "
             "to read fields separated by ';', choose --delimiter ';'"),
            ("tabs", [], "0\t0.9\n", "-:1: expected two fields x,y, found one: '0\\x090.9'; "
             "to read fields separated by tab, choose --delimiter tab"),
            ("bars", [], "0|0.9\n", "-:1: expected two fields x,y, found one: '0|0.9'; "
             "to read fields separated by '|', choose --delimiter '|'"),
            ("aligned columns", [], "0  0.9\n", "-:1: expected two fields x,y, found one: '0  0.9'; "
             "to read fields separated by space, choose --delimiter space"),
            ("a header by name", ["--columns", "Zeit,Füllstand"], "Zeit;Füllstand\n0;0.9\n",
             "-:1: --columns: no column 'Zeit' in the header 'Zeit;Füllstand'; "
             "to read fields separated by ';', choose --delimiter ';'"),
            ("a column by number", ["--series", "2"], "0;a;0.9\n",
             "-:1: --series: column 2 is beyond the 1 field of the first line '0;a;0.9'; "
             "to read fields separated by ';', choose --delimiter ';'"),
            ("quoted fields", [], '"Zeit";"Füllstand"\n"0";"0,9"\n',
             "-:1: field 1 has characters after its closing quote: '\"Zeit\";\"Füllstand\"'; "
             "to read fields separated by ';', choose --delimiter ';'"),
            ("quoted fields, a header by name", ["--series", "Tank"], '"Zeit"\t"Tank"\t"Füllstand"\n',
             "-:1: the header that --series names columns of is not a line of fields: field 1 has "
             "characters after its closing quote: '\"Zeit\"\\x09\"Tank\"\\x09\"Füllstand\"'; "
             "to read fields separated by tab, choose --delimiter tab"),
        ]
        for what, args, text, message in cases:
            with self.subTest(what):
                result = run(*args, stdin=text)
                self.assertEqual(result.stderr.splitlines()[0], message)
        # Only the first line of fields is read for a hint: later lines are
        # bad lines of their own.
        result = run(stdin="0,0.9\n1;0.8\n")
        self.assertEqual(result.stderr, "-:2: expected two fields x,y, found one: '1;0.8'\n")
        # A broken quote that no other delimiter mends has no hint.
        result = run(stdin='"0"x;1\n')
        self.assertEqual(result.stderr, "-:1: field 1 has characters after its closing quote: '\"0\"x;1'\n")

    def test_delimiters_that_cannot_work_are_usage_errors(self):
        for value in ["", ";;", '"', "1", "e", ".", "-", "+", "#", "\n", "\r", "\x01", "§"]:
            with self.subTest(value=value):
                result = run("--delimiter", value, stdin="0,0.9\n")
                self.assertEqual((result.returncode, result.stdout), (2, ""))
                self.assertIn("--delimiter takes one character", result.stderr)


class JoinedRecordings(unittest.TestCase):
    def test_a_repeated_header_starts_a_new_series(self):
        first = "time,level\n0,0.9\n100,0.8\n"
        second = "time,level\r\n0,0.5\r\n100,0.45\r\n"
        expected = replay_two_columns([[("0", "0.9"), ("100", "0.8")], [("0", "0.5"), ("100", "0.45")]])
        rest = second.split("\n", 1)[1]
        for what, text in [("as cat joins them", first + second), ("with the second's byte order mark", first + "\ufeff" + second),
                           ("with blanks around it", first + " time,level \n" + rest),
                           ("quoted", first + '"time","level"\n' + rest),
                           ("blanks around a field", first + "time, level\t\n" + rest),
                           ("a spreadsheet's export joined to a logger's file", first + '\ufeff"time" , "level"\r\n' + rest),
                           ("the first quoted, the second plain", '"time","level"\n0,0.9\n100,0.8\n' + second)]:
            with self.subTest(what):
                result = run(stdin=text)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertEqual(result.stdout, "x,y,interval\n" + expected)

    def test_a_repeated_header_breaks_a_series_column_too(self):
        for repeated in ["t;y;s", '"t";"y";"s"', " t ; y;s"]:
            with self.subTest(repeated=repeated):
                result = run("--series", "3", "--delimiter", ";", stdin=f"t;y;s\n0;0.9;a\n{repeated}\n100;0.8;a\n")
                self.assertEqual(result.stdout, "s,x,y,interval\na,0,0.9,7200\n\na,100,0.8,7200\n")
        # A header of names that read as numbers too, chosen by --columns.
        for columns, text in [("1e3,2e3", '1e3,2e3\n0,0.9\n"1e3", 2e3\n100,0.8\n'),
                              ("time,2e3", "time,2e3\n0,0.9\ntime,2e3\n100,0.8\n")]:
            with self.subTest(columns=columns):
                result = run("--columns", columns, stdin=text)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertEqual(result.stdout, "x,y,interval\n0,0.9,7200\n\n100,0.8,7200\n")

    def test_a_different_header_later_is_a_bad_line(self):
        # Quotes keep what is inside them: a blank there makes another name.
        for line, message in [("Time,Level", "x 'Time' is not a number"), ('time,"level "', "x 'time' is not a number"),
                              ('"time,level"', "expected two fields x,y, found one: '\"time,level\"'"),
                              ("time,level,", "expected two fields x,y, found 3: 'time,level,'; choose the columns with --columns X,Y")]:
            with self.subTest(line=line):
                result = run(stdin=f"time,level\n0,0.9\n{line}\n")
                self.assertEqual((result.returncode, result.stderr), (1, f"-:3: {message}\n"))
        # Without a first header, no later line is one.
        result = run(stdin="0,0.9\ntime,level\n")
        self.assertEqual((result.returncode, result.stderr), (1, "-:2: x 'time' is not a number\n"))


class LibraryLookup(unittest.TestCase):
    """By default the library is the one beside the program (or in its
    prefix's library folder), never one in the current folder, which anyone
    may have filled: here the current folder holds a planted library under
    the real one's name, whose answer, -1, the real one never gives."""

    REAL = "x,y,interval\n0,0.9,7200\n"
    PLANTED_ANSWER = "x,y,interval\n0,0.9,-1\n"

    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.bin = os.path.join(folder.name, "bin")
        self.work = os.path.join(folder.name, "work")
        os.mkdir(self.bin)
        os.mkdir(self.work)
        shutil.copy(REPLAY, self.bin)
        shutil.copy(os.path.join(os.path.dirname(REPLAY), "libquillfen.so.1"), self.bin)
        shutil.copy(PLANTED, os.path.join(self.work, "libquillfen.so.1"))
        self.program = os.path.join(self.bin, os.path.basename(REPLAY))

    def replay(self, command, **env):
        return subprocess.run(command, input=b"0,0.9\n", capture_output=True, cwd=self.work,
                              env={**os.environ, **env})

    def test_without_proc_self_exe_the_name_it_was_started_by_is_used(self):
        relative = os.path.relpath(self.program, self.work)
        for name in [self.program, relative]:
            with self.subTest(name=name):
                result = self.replay([name], LD_PRELOAD=WITHOUT_PROC)
                self.assertEqual((result.returncode, result.stdout.decode()), (0, self.REAL), result.stderr)

    def test_with_no_way_to_find_itself_it_asks_for_the_library(self):
        result = self.replay([self.program], LD_PRELOAD=WITHOUT_PROC, QUILLFEN_TEST_NO_EXECFN="1")
        self.assertEqual((result.returncode, result.stdout), (2, b""))
        self.assertIn("quillfen-replay: cannot find the library beside this program (cannot read /proc/self/exe: "
                      "No such file or directory);\nchoose it with --library PATH\n", result.stderr.decode())
        # The planted library is loaded when asked for by name: it is only
        # the default that must never find it.
        result = self.replay([self.program, "--library", "libquillfen.so.1"], LD_PRELOAD=WITHOUT_PROC,
                             QUILLFEN_TEST_NO_EXECFN="1")
        self.assertEqual((result.returncode, result.stdout.decode()), (0, self.PLANTED_ANSWER), result.stderr)

    def test_with_proc_unmounted(self):
        # The real case, where the system allows it: a mount namespace of
        # its own without /proc.
        probe = subprocess.run(["unshare", "-m", "sh", "-c", "umount -l /proc"], capture_output=True) \
            if shutil.which("unshare") else None
        if probe is None or probe.returncode != 0:
            self.skipTest("cannot unmount /proc in a mount namespace of its own here")
        # A sanitizer build reads its options and checks for leaks through
        # /proc, and fails at the end without it.
        with open(REPLAY, "rb") as f:
            if b"__asan_init" in f.read():
                self.skipTest("the sanitizers' run time needs /proc")
        script = 'umount -l /proc && test ! -e /proc/self && exec "$0"'
        result = self.replay(["unshare", "-m", "sh", "-c", script, self.program])
        self.assertEqual((result.returncode, result.stdout.decode()), (0, self.REAL), result.stderr)


if __name__ == "__main__":
    unittest.main()
