"""quillfen-replay on good and bad input: what it prints, where, and how it
exits."""

import itertools
import os
import pty
import select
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
    Everything it prints is ASCII. merged: standard error goes into the
    same stream as standard output, to show their order."""
    data = stdin.encode() if isinstance(stdin, str) else stdin
    result = subprocess.run([REPLAY, *args], input=data, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT if merged else subprocess.PIPE, **options)
    result.stdout = result.stdout.decode("ascii")
    result.stderr = result.stderr.decode("ascii") if result.stderr is not None else None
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
                       "\ufefftime,level", "Time,Level", "_t,_level", "  TIME , level_2 "]:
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
        for name in sorted(os.listdir(EXAMPLES)):
            if not name.endswith(".csv"):
                continue
            with self.subTest(example=name):
                result = run(os.path.join(EXAMPLES, name))
                self.assertEqual(result.returncode, 0, result.stderr)
                rows = result.stdout.splitlines()
                self.assertEqual(rows[0], "x,y,interval")
                self.assertGreater(len(rows), 5)
                with open(os.path.join(EXAMPLES, name)) as f:
                    clears = sum(line.strip() == "clear" for line in f)
                self.assertEqual(rows.count(""), clears)
                for row in filter(None, rows[1:]):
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
        ("DEL and bytes above ASCII are escaped", b"1,\x7f\x80\xc3\xa9\xff", "y '\\x7f\\x80\\xc3\\xa9\\xff' is not a number"),
        ("a long field is cut", "1," + "9" * 100 + "z", "y '" + "9" * 40 + "'... (101 bytes) has characters after the number"),
        ("a long line is cut", "x" * 5000, "expected two fields x,y, found one: '" + "x" * 40 + "'... (5000 bytes)"),
        ("a sign with no number", "+,0.5", "x '+' is not a number"),
        ("a minus with no number", "1, -", "y '-' is not a number"),
        ("a sign before a name", "+abc,0.5", "x '+abc' is not a number"),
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
        ("two signs", "+-1,0.2", "x '+-1' is not a number"),
        ("overflow", "1,1e400", "y '1e400' is out of the double range"),
        ("hexadecimal", "0x10,0.2", "x '0x10' has characters after the number"),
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
        self.assertEqual(result.stderr, f"{path}:3: expected two fields x,y, found one: 'oops'\n")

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

    def test_exit_2_cases(self):
        with tempfile.TemporaryDirectory() as folder:
            cases = [
                ("unknown option", ["--frobnicate"], "unknown option --frobnicate", {}),
                ("unreadable file", ["/nonexistent/series.csv"],
                 "cannot read /nonexistent/series.csv: No such file or directory", {}),
                ("a folder", [folder], f"cannot read {folder}: Is a directory", {}),
                ("a closed standard input", [], "cannot read standard input: Bad file descriptor",
                 {"preexec_fn": close_fd(0)}),
                ("a read error", ["/proc/self/mem"], "error reading /proc/self/mem: Input/output error", {}),
                ("more than one FILE", ["a.csv", "b.csv"], "more than one FILE: b.csv", {}),
                ("library that is not there", ["--library", "/nonexistent/libx.so"],
                 "cannot load the library /nonexistent/libx.so: ", {}),
                ("a file that is not a library", ["--library", REPLAY], "cannot load the library " + REPLAY + ": ", {}),
                ("a library without the entries", ["--library", C_LIBRARY], "no export named add", {}),
                ("a library without the entries, joined form", ["--library=" + C_LIBRARY], "no export named add", {}),
                ("missing PATH", ["--library"], "--library needs a PATH", {}),
                ("empty PATH", ["--library", ""], "--library PATH is empty", {}),
                ("empty PATH, joined form", ["--library="], "--library PATH is empty", {}),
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

    def test_double_dash_ends_the_options(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "--help"), "w") as f:
                f.write("0,0.5\n")
            for args in [["--", "--help"], ["--", "-"], ["--library", os.path.join(os.path.dirname(REPLAY), "libquillfen.so.1"), "--", "--help"]]:
                with self.subTest(args=args):
                    result = run(*args, stdin="0,0.4\n", cwd=folder)
                    self.assertEqual((result.returncode, result.stderr), (0, ""))
                    self.assertEqual(result.stdout, "x,y,interval\n" + ("0,0.4,1800\n" if args[-1] == "-" else "0,0.5,7200\n"))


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
        script = 'umount -l /proc && test ! -e /proc/self && exec "$0"'
        result = self.replay(["unshare", "-m", "sh", "-c", script, self.program])
        self.assertEqual((result.returncode, result.stdout.decode()), (0, self.REAL), result.stderr)


if __name__ == "__main__":
    unittest.main()
