"""plot-replay: a replayed series becomes a PNG or SVG picture with readable
axes, a colour a series and marks for levels that are not numbers; the
replay program's options pass through; a series the replay program
refuses, or a wrong command line, gives no picture.

usage: test_plot_replay.py PLOT REPLAY LIBRARY EXAMPLES VERSION INSTALLED
PLOT is the script to test, REPLAY the replay program of the build, LIBRARY
the built library; INSTALLED is 1 when PLOT is an installed copy with its
own quillfen-replay beside it."""

import datetime
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

PLOT = sys.argv.pop(1)
REPLAY = sys.argv.pop(1)
LIBRARY = sys.argv.pop(1)
EXAMPLES = sys.argv.pop(1)
VERSION = sys.argv.pop(1)
INSTALLED = sys.argv.pop(1) == "1"
HERE = os.path.dirname(os.path.abspath(__file__))
CANNED = os.path.join(HERE, "canned_replay.py")
# A replay of series_column_interleaved.csv by --series tank, as the replay
# program prints it; series_column_recording.csv is that recording with each
# tank's rows together.
SERIES_COLUMN_OUTPUT = os.path.join(HERE, "series_column_output.csv")
USAGE = ("usage: plot-replay [--replay PROGRAM] [--title TEXT] [--epoch] [--only NAME[,NAME...]] [REPLAY-OPTION]... "
         "SERIES PICTURE")
SVG = "{http://www.w3.org/2000/svg}"
WIDTH = 1200  # the picture's width in pixels, as replay.gp sets it
CHARACTER = 12 * 0.64  # a generous width of a digit of DejaVu Sans at 12 points


def plot(*args, replay=REPLAY, env=None):
    prefix = [] if replay is None else ["--replay", replay]
    return subprocess.run([PLOT, *prefix, *args], capture_output=True, text=True, env=env)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG file: {head!r}")
    return struct.unpack(">II", head[16:24])


class Svg:
    """What a test reads back from an SVG picture of gnuplot's: its texts
    with where they are anchored, and the point symbols drawn."""

    def __init__(self, path):
        self.root = ElementTree.parse(path).getroot()
        if self.root.tag != SVG + "svg":
            raise AssertionError(f"{path}: the root element is {self.root.tag}, not svg")
        self.texts = []  # (x, y, anchor, text)
        for group in self.root.iter(SVG + "g"):
            move = re.match(r"translate\(([-\d.]+),([-\d.]+)\)", group.get("transform", ""))
            for text in group.findall(SVG + "text"):
                if move:
                    self.texts.append((float(move.group(1)), float(move.group(2)),
                                       group.get("text-anchor", "start"), "".join(text.itertext())))
        with open(path, encoding="utf-8") as f:
            self.source = f.read()

    def strings(self):
        return [text for _, _, _, text in self.texts]

    def x_tick_rows(self):
        """Rows of centred texts of more than one label: the x axis' tick
        labels (a time label takes two rows), each sorted by x."""
        rows = {}
        for x, y, anchor, text in self.texts:
            if anchor == "middle":
                rows.setdefault(y, []).append((x, text))
        return [sorted(row) for y, row in sorted(rows.items()) if len(row) > 1]

    def level_lines(self, colour):
        """The number of points of each solid line drawn in colour, its
        pieces joined where one ends at the next one's start: the level's
        lines and the legend's (the bars are faint: they carry an opacity)."""
        r, g, b = colour
        pattern = r"<path stroke='rgb\(\s*%d,\s*%d,\s*%d\)'\s+d='([^']*)'" % (r, g, b)
        pieces = []
        for d in re.findall(pattern, self.source):
            for move in re.split(r"(?=M)", d.strip()):
                points = [(float(x), float(y)) for x, y in re.findall(r"[ML]\s*([-\d.]+),([-\d.]+)", move)]
                if len(points) > 1:  # a move alone draws nothing
                    pieces.append(points)
        lines = []
        for piece in pieces:
            for line in lines:  # gnuplot rounds to hundredths of a pixel
                if max(abs(a - b) for a, b in zip(line[-1], piece[0])) < 0.02:
                    line.extend(piece[1:])
                    break
            else:
                lines.append(list(piece))
        return sorted(len(line) for line in lines)

    def symbols(self, number, colour=None):
        """How many of gnuplot's point symbol NUMBER are drawn (in colour,
        'rgb(r, g, b)' as gnuplot writes it, if given)."""
        uses = re.findall(r"<use xlink:href='#gpPt%d'[^>]*>" % number, self.source)
        if colour is None:
            return len(uses)
        r, g, b = colour
        return sum(1 for use in uses if re.search(r"color='rgb\(\s*%d,\s*%d,\s*%d\)'" % (r, g, b), use))


class Case(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.picture = os.path.join(self.dir.name, "picture.png")
        self.vector = os.path.join(self.dir.name, "picture.svg")

    def series(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def draw_svg(self, *args, replay=REPLAY, env=None):
        result = plot(*args, self.vector, replay=replay, env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        return Svg(self.vector)

    def assert_ticks_readable(self, svg, what):
        rows = svg.x_tick_rows()
        self.assertTrue(rows, f"{what}: no tick labels on the x axis")
        for row in rows:
            self.assertLessEqual(len(row), 9, f"{what}: {row}")
            for (x, text), (next_x, next_text) in zip(row, row[1:]):
                room = (len(text) + len(next_text)) * CHARACTER / 2
                self.assertGreater(next_x - x, room, f"{what}: tick labels {text!r} and {next_text!r} overlap")
            for x, text in row:
                half = len(text) * CHARACTER / 2
                self.assertTrue(0 <= x - half and x + half <= WIDTH, f"{what}: {text!r} at {x} runs off the picture")


class Pictures(Case):
    def test_every_example_becomes_a_png_and_an_svg(self):
        options = {"tanks.csv": ["--epoch", "--columns", "time,level", "--series", "tank"]}
        for name in sorted(n for n in os.listdir(EXAMPLES) if n.endswith(".csv")):
            with self.subTest(name):
                result = plot(*options.get(name, []), os.path.join(EXAMPLES, name), self.picture)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertEqual(png_size(self.picture), (1200, 700))
                svg = self.draw_svg(*options.get(name, []), os.path.join(EXAMPLES, name))
                self.assertIn(name, svg.strings())  # the title
                self.assert_ticks_readable(svg, name)
                os.unlink(self.picture)

    def test_format_from_the_name_in_either_case(self):
        example = os.path.join(EXAMPLES, "refill.csv")
        for name in ("a.PNG", "b.SVG"):
            with self.subTest(name):
                path = os.path.join(self.dir.name, name)
                self.assertEqual(plot(example, path).returncode, 0)
                with open(path, "rb") as f:
                    head = f.read(8)
                self.assertEqual(head.startswith(b"\x89PNG"), name.endswith("PNG"), head)

    def test_title_option_and_text_that_is_not_a_command(self):
        example = os.path.join(EXAMPLES, "refill.csv")
        # Text that would run a command if gnuplot read it as one.
        touch = "touch " + os.path.join(self.dir.name, "ran")
        for title in ("Tank 3, March", f"'; system(\"{touch}\") #", f"it's `{touch}` $({touch})",
                      "{\\bf x}_y^z @ <&> \\n"):
            with self.subTest(title):
                svg = self.draw_svg("--title", title, example)
                self.assertIn(title, svg.strings())
                self.assertNotIn("refill.csv", svg.strings())
                self.assertFalse(os.path.exists(os.path.join(self.dir.name, "ran")))
        svg = self.draw_svg("--title=on one = sign", example)
        self.assertIn("on one = sign", svg.strings())
        # Bytes that are not UTF-8, as in a file name of another encoding,
        # are shown as \xNN: the SVG stays well-formed.
        latin1 = self.series(os.fsdecode(b"K\xe4lte.csv"), "0,0.9\n300,0.8\n")
        self.assertIn("K\\xe4lte.csv", self.draw_svg(latin1).strings())

    def test_one_colour_a_series_and_short_legend(self):
        blue, orange, green = (29, 78, 137), (224, 122, 0), (46, 139, 87)
        two = self.draw_svg(os.path.join(EXAMPLES, "refill.csv"))
        self.assertIn("series 1", two.strings())
        self.assertIn("series 2", two.strings())
        # Filled circles (gnuplot's symbol 6) of the level: six in the first
        # colour, ten in the second, one of each in the legend.
        self.assertEqual((two.symbols(6, blue), two.symbols(6, orange), two.symbols(6, green)), (7, 11, 0))
        # The clear breaks the line: one of six points, one of ten, and the
        # legend's two-point lines.
        self.assertEqual((two.level_lines(blue), two.level_lines(orange)), ([2, 6], [2, 10]))
        one = self.draw_svg(os.path.join(EXAMPLES, "draining.csv"))
        self.assertIn("level", one.strings())
        self.assertNotIn("series 1", one.strings())
        many = self.series("many.csv", "".join(f"{i * 10},0.5\n{i * 10 + 5},0.4\nclear\n" for i in range(20)))
        svg = self.draw_svg(many)
        # The first eight by name, and how many more.
        self.assertEqual([text for text in svg.strings() if text.startswith("series ")],
                         [f"series {i}" for i in range(1, 9)])
        self.assertIn("and 12 more series (their colours repeat)", svg.strings())

    def test_levels_that_are_not_numbers_are_marked_with_their_interval(self):
        blue = (29, 78, 137)
        path = self.series("gaps.csv", "0,0.9\n300,nan\n600,-nan\n900,0.8\n1200,inf\n1500,-inf\n1800,0.7\n")
        svg = self.draw_svg(path)
        # Diamond (12), up triangle (8), down triangle (10) in the series'
        # colour, besides the grey one of the legend.
        self.assertEqual((svg.symbols(12, blue), svg.symbols(8, blue), svg.symbols(10, blue)), (2, 1, 1))
        for entry in ("level not a number (top edge)", "level infinite (top edge)",
                      "level minus infinite (bottom edge)"):
            self.assertIn(entry, svg.strings())
        # Each sample, marked ones included, has its interval up to its next
        # check (an open circle, symbol 5): the first call's 7200 is within
        # three times the samples' span of the last.
        self.assertEqual(svg.symbols(5, blue), 7)
        # The line of the level goes on past the marks through the three
        # numbers, so no clear is suggested.
        self.assertEqual(svg.symbols(6, blue), 3 + 1)
        self.assertEqual(svg.level_lines(blue), [2, 3])
        clean = self.draw_svg(os.path.join(EXAMPLES, "refill.csv"))
        self.assertFalse([text for text in clean.strings() if text.startswith("level not") or "infinite" in text])

    def test_samples_whose_x_is_not_a_number_are_counted(self):
        path = self.series("x.csv", "0,0.9\nnan,0.8\ninf,0.7\n600,0.6\n")
        self.assertIn("2 samples whose x is not a number or is infinite left out", self.draw_svg(path).strings())
        only = self.series("only.csv", "nan,0.8\n")
        result = plot(only, self.picture)
        self.assertEqual((result.returncode, result.stderr.strip()),
                         (2, f"plot-replay: {only} has no sample whose x is a number"))


class Axes(Case):
    def test_x_range_reaches_the_next_checks_of_a_short_series(self):
        blue = (29, 78, 137)
        cases = [  # samples, the last tick label's least and most, next checks shown, any cut
            # Over 2600, asking for 7200 to 8000: the range reaches them, as
            # it may up to 2600 + 3 * 2600.
            ("a short series", [(t, 0.9 - t / 10000) for t in range(0, 2700, 200)], 8000, 10400, 13, False),
            # Three samples over 100, each asking for thousands later: the
            # range is the samples', and the bars end in arrows at its edge.
            ("a very short series", [(0, 0.9), (50, 0.89), (100, 0.88)], 90, 110, 0, True),
            # One sample: its next check, up to three times its interval.
            ("a single sample", [(0, 0.9)], 6000, 21600, 1, False),
        ]
        for what, samples, least, most, shown, cut in cases:
            with self.subTest(what):
                path = self.series("short.csv", "".join(f"{x},{y}\n" for x, y in samples))
                svg = self.draw_svg(path)
                last = max(float(text) for _, text in svg.x_tick_rows()[0])
                self.assertTrue(least <= last <= most, last)
                self.assertGreaterEqual(svg.symbols(5, blue), shown)  # open circles: next checks
                self.assertEqual("next check beyond the right edge" in svg.strings(), cut)
        uncut = self.draw_svg(os.path.join(EXAMPLES, "draining.csv"))
        self.assertNotIn("next check beyond the right edge", uncut.strings())

    def test_large_time_coordinates_are_shown_from_the_first_sample(self):
        cases = [
            ("Unix times over three hours", 1741932000, 600, 18, "time since the first sample, x = 1741932000"),
            ("a large start and a short span", 1e15, 0.25, 10, "time since the first sample, x = 1e+15"),
            ("Unix times over ten years", 1741932000, 3.2e7, 10, "time coordinate"),
            ("small times", 0, 300, 12, "time coordinate"),
            ("a start of a few spans", 5000, 300, 8, "time coordinate"),
        ]
        for what, start, step, count, label in cases:
            with self.subTest(what):
                path = self.series("t.csv", "".join(f"{start + i * step!r},{0.9 - i * 0.01:.2f}\n" for i in range(count)))
                svg = self.draw_svg(path)
                self.assertIn(label, svg.strings())
                self.assert_ticks_readable(svg, what)
                if label != "time coordinate":
                    self.assertEqual(svg.x_tick_rows()[0][0][1], "0")

    def test_epoch_labels_are_utc_dates_that_never_overlap(self):
        start = 1741932000  # 2025-03-14 06:00:00 UTC
        utc = datetime.timezone.utc
        cases = [  # what, step, samples, the form of a tick's label, the days dated under the ticks
            ("5 seconds", 0.5, 11, "%H:%M:%S", 1),
            ("10 minutes", 60, 11, "%H:%M", 1),
            ("6 hours", 1800, 13, "%H:%M", 1),
            ("a day over midnight", 7200, 13, "%H:%M", 2),
            ("3 weeks", 86400, 22, "%Y-%m-%d", 0),
            ("100 days", 86400 * 10, 11, "%Y-%m", 0),
            ("a year", 86400 * 30, 13, "%Y-%m", 0),
            ("11 years", 86400 * 400, 11, "%Y", 0),
            ("40 years", 86400 * 365, 41, "%Y", 0),
        ]
        for what, step, count, form, days in cases:
            with self.subTest(what):
                path = self.series("e.csv", "".join(f"{start + i * step!r},0.5\n" for i in range(count)))
                svg = self.draw_svg("--epoch", path)
                self.assertIn("time (UTC)", svg.strings())
                self.assert_ticks_readable(svg, what)
                ticks = svg.x_tick_rows()[0]
                tick_y = next(y for x, y, anchor, text in svg.texts if (x, text) == ticks[0])
                # The date once a day, under the first tick of that day.
                dates = sorted((x, text) for x, y, anchor, text in svg.texts
                               if y > tick_y and re.fullmatch(r"\d{4}-\d{2}-\d{2}", text))
                self.assertEqual(len(dates), days, dates)
                if days:
                    self.assertEqual(dates[0][0], ticks[0][0])
                    shown, date = [], None
                    for x, text in ticks:
                        if dates and dates[0][0] == x:
                            date = dates.pop(0)[1]
                        elif shown:  # a tick without a date is on the day of the one before
                            self.assertEqual(shown[-1].date(), (shown[-1] + datetime.timedelta(seconds=1)).date())
                        shown.append(datetime.datetime.strptime(f"{date} {text}", "%Y-%m-%d " + form)
                                     .replace(tzinfo=utc))
                    self.assertFalse(dates, "dates under no tick")
                    self.assertEqual(len({time.date() for time in shown}), days)
                else:
                    shown = [datetime.datetime.strptime(text, form).replace(tzinfo=utc) for _, text in ticks]
                self.assertEqual(shown, sorted(set(shown)), ticks)
                self.assertLessEqual(len(ticks), 8)
                # Every label is a time within the x range: the samples and
                # up to three times their span beyond.
                first = datetime.datetime.fromtimestamp(start, utc)
                span = datetime.timedelta(seconds=(count - 1) * step)
                self.assertTrue(first - span / 10 <= shown[0] and shown[-1] <= first + 4 * span, ticks)

    def test_epoch_refuses_times_beyond_the_calendar(self):
        path = self.series("far.csv", "0,0.5\n1e300,0.4\n")
        result = plot("--epoch", path, self.picture)
        self.assertEqual(result.returncode, 2)
        self.assertIn("--epoch", result.stderr)
        self.assertFalse(os.path.exists(self.picture))


class PassThrough(Case):
    def canned(self, output=SERIES_COLUMN_OUTPUT, status=0):
        arguments = os.path.join(self.dir.name, "arguments.json")
        env = dict(os.environ, CANNED_OUTPUT=output, CANNED_ARGUMENTS=arguments, CANNED_STATUS=str(status))
        return env, arguments

    def test_library_option_reaches_the_real_replay_program(self):
        example = os.path.join(EXAMPLES, "refill.csv")
        for args in (["--library", LIBRARY], [f"--library={LIBRARY}"]):
            with self.subTest(args):
                result = plot(*args, example, self.picture)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                png_size(self.picture)
                os.unlink(self.picture)
        result = plot("--library", "/nonexistent/libquillfen.so.1", example, self.picture)
        self.assertEqual(result.returncode, 2)
        self.assertIn("/nonexistent/libquillfen.so.1", result.stderr)
        self.assertFalse(os.path.exists(self.picture))
        for keep_going in ([], ["--keep-going"]):  # which gathers the replay program's messages
            with self.subTest(keep_going=keep_going):
                result = plot(*keep_going, "--no-such-option", example, self.picture)
                self.assertEqual(result.returncode, 2)
                self.assertRegex(result.stderr, r"quillfen-replay: .*--no-such-option")
                self.assertNotIn("plot-replay:", result.stderr)
                self.assertFalse(os.path.exists(self.picture))

    def test_every_other_option_reaches_the_replay_program_in_order(self):
        env, arguments = self.canned()
        series = os.path.join(self.dir.name, "-odd name.csv")
        options = ["--columns", "time,level", "--series", "tank", "--delimiter", ";", "--keep-going",
                   "--library=/x y/lib.so", "--some-later-option"]
        self.draw_svg("--epoch", *options[:4], "--title", "T", *options[4:], series, replay=CANNED, env=env)
        with open(arguments, encoding="utf-8") as f:
            self.assertEqual(json.load(f), [*options, "--", series])

    def assert_three_tanks(self, svg, third):
        """The three series of the series column's fixtures: their names,
        a colour each, and each one's marked level."""
        strings = svg.strings()
        for name in ("tank = north's, upper", 'tank = south "B"', third):
            self.assertIn(name, strings)
        blue, orange, green = (29, 78, 137), (224, 122, 0), (46, 139, 87)
        self.assertEqual((svg.symbols(6, blue), svg.symbols(6, orange), svg.symbols(6, green)), (4, 3, 3))
        self.assertEqual((svg.symbols(12, blue), svg.symbols(8, orange), svg.symbols(10, green)), (1, 1, 1))
        self.assertEqual((svg.level_lines(blue), svg.level_lines(orange), svg.level_lines(green)),
                         ([2, 3], [2, 2], [2, 2]))
        self.assert_ticks_readable(svg, "series column")

    def test_series_column_output(self):
        with open(SERIES_COLUMN_OUTPUT, encoding="utf-8") as f:
            header, *rows = re.findall(r'(?:"(?:[^"]|"")*"|[^"\n])*\n', f.read())
        tank = [row.rsplit(",", 3)[0] for row in rows]
        by_tank = [row for value in dict.fromkeys(tank) for row, of in zip(rows, tank) if of == value]
        # Rows of the tanks interleaved, as the replay program prints them,
        # and each tank's rows together, as it printed them before, with a
        # series break between tanks.
        for what, text in [("interleaved", header + "".join(rows)),
                           ("in blocks", header + "".join(by_tank[:4]) + "\n" + "".join(by_tank[4:7]) + "\n"
                            + "".join(by_tank[7:]))]:
            with self.subTest(what):
                env, _ = self.canned(output=self.series("output.csv", text))
                svg = self.draw_svg("--epoch", "recording.csv", replay=CANNED, env=env)
                # The series' values as CSV reads them, a line end shown as \x0a.
                self.assert_three_tanks(svg, "tank = line\\x0aend")

    def test_interleaved_tanks_keep_their_colour_and_line(self):
        blue, orange, green = (29, 78, 137), (224, 122, 0), (46, 139, 87)
        # Three tanks in the order a logger wrote them; b comes back after
        # a long absence, c is seen once; the empty line is a clear of every
        # series, which breaks every line but keeps each tank's colour.
        output = self.series("output.csv", "tank,x,y,interval\n" + "".join(f"{row}\n" for row in [
            "a,0,0.9,7200", "b,0,0.8,7200", "a,100,0.88,7000", "c,150,0.5,1800", "a,200,0.86,6900",
            "a,300,0.84,6800", "b,300,0.7,1800", "a,400,0.82,6700", "", "b,500,0.6,1800", "a,500,0.8,7200",
            "a,600,0.78,7000", "b,600,0.55,1800"]))
        env, _ = self.canned(output=output)
        svg = self.draw_svg("t.csv", replay=CANNED, env=env)
        strings = svg.strings()
        self.assertEqual([strings.count(f"tank = {tank}") for tank in "abc"], [1, 1, 1])
        self.assertFalse([text for text in strings if text.startswith("series ")])
        # Filled circles: seven of a, four of b, one of c, and each one's in
        # the legend; a's line joins its rows across b's and c's up to the
        # clear, and again after it.
        self.assertEqual((svg.symbols(6, blue), svg.symbols(6, orange), svg.symbols(6, green)), (8, 5, 2))
        self.assertEqual((svg.level_lines(blue), svg.level_lines(orange), svg.level_lines(green)),
                         ([2, 2, 5], [2, 2, 2], [2]))

    def test_more_tanks_than_colours(self):
        rows = "".join(f"tank {i % 10},{i * 10},{0.9 - i * 0.001:.3f},7200\n" for i in range(40))
        env, _ = self.canned(output=self.series("output.csv", "tank,x,y,interval\n" + rows))
        strings = self.draw_svg("t.csv", replay=CANNED, env=env).strings()
        self.assertEqual([text for text in strings if text.startswith("tank = ")],
                         [f"tank = tank {i}" for i in range(8)])
        self.assertIn("and 2 more series (their colours repeat)", strings)

    def test_only_draws_the_series_named(self):
        blue, orange = (29, 78, 137), (224, 122, 0)
        rows = "".join(f"tank {i % 10},{i * 10},{0.9 - i * 0.001:.3f},7200\n" for i in range(40))
        env, _ = self.canned(output=self.series("output.csv", "tank,x,y,interval\n" + rows))
        svg = self.draw_svg("--only", "tank 7,tank 2", "t.csv", replay=CANNED, env=env)
        strings = svg.strings()
        # In the order given: tank 7 takes the first colour; four samples each, and the legend's.
        self.assertEqual([text for text in strings if text.startswith("tank = ")], ["tank = tank 7", "tank = tank 2"])
        self.assertEqual((svg.symbols(6, blue), svg.symbols(6, orange)), (5, 5))
        self.assertIn("8 other series not drawn (--only)", strings)
        result = plot("--only=tank 7,tank 11", "t.csv", self.vector, replay=CANNED, env=env)
        self.assertEqual((result.returncode, result.stderr),
                         (2, "plot-replay: --only: no series tank 11 in what the replay program printed\n"))
        env, _ = self.canned(output=self.series("plain.csv", "x,y,interval\n0,0.9,7200\n"))
        result = plot("--only", "a", "t.csv", self.vector, replay=CANNED, env=env)
        self.assertEqual(result.returncode, 2)
        self.assertIn("--only chooses series of the replay program's --series column", result.stderr)

    def test_notes_are_under_the_title_not_over_the_data(self):
        rows = "".join(f"tank {i % 3},{i * 10},{0.9 - i * 0.001:.3f},7200\n" for i in range(30))
        env, _ = self.canned(output=self.series("output.csv", "tank,x,y,interval\ntank 1,nan,0.5,7200\n" + rows))
        svg = self.draw_svg("--only", "tank 1", "t.csv", replay=CANNED, env=env)
        title_y = next(y for _, y, _, text in svg.texts if text == "t.csv")
        top_tick_y = min(y for _, y, anchor, text in svg.texts if anchor == "end" and text.strip() == "0.9")
        for note in ("1 sample whose x is not a number or is infinite left out", "2 other series not drawn (--only)"):
            y = next(y for _, y, _, text in svg.texts if text == note)
            self.assertTrue(title_y < y < top_tick_y, f"{note} at {y}: not between the title and the plot")

    def test_dates_as_the_replay_program_repeats_them(self):
        """x repeated as ISO 8601 text is drawn at the program's Unix seconds."""
        recording = self.series("iso.csv", "time,level\n2024-03-04T00:00:00Z,0.9\n2024-03-04 01:30:00+01:00,0.85\n"
                                "2024-03-03T19:45:00.5-05:00,0.8\n2024-03-04T00:50:00,0.7\n")
        svg = self.draw_svg(recording)
        strings = svg.strings()
        self.assertIn("time (UTC)", strings)
        self.assertIn("2024-03-04", strings)
        self.assertIn("00:30", strings)
        numeric = self.series("unix.csv", "time,level\n1709510400,0.9\n1709512200,0.85\n1709513100.5,0.8\n"
                              "1709513400,0.7\n")
        same = self.draw_svg("--epoch", numeric)
        self.assertEqual(re.sub(r"<title>.*?</title>|iso\.csv|unix\.csv", "", svg.source),
                         re.sub(r"<title>.*?</title>|iso\.csv|unix\.csv", "", same.source))

    def skip_unless_replay_has(self, *options):
        help_text = subprocess.run([REPLAY, "--help"], capture_output=True, text=True).stdout
        missing = [option for option in options if option not in help_text]
        if missing:
            self.skipTest(f"{REPLAY} has no {' and '.join(missing)} yet")

    def test_series_column_of_the_real_replay_program(self):
        self.skip_unless_replay_has("--columns", "--series")
        svg = self.draw_svg("--epoch", "--columns", "time,level", "--series", "tank",
                            os.path.join(HERE, "series_column_recording.csv"))
        self.assert_three_tanks(svg, "tank = west")

    def test_interleaved_recording_of_the_real_replay_program(self):
        # --max-series came with each series' own window.
        self.skip_unless_replay_has("--columns", "--series", "--max-series")
        svg = self.draw_svg("--epoch", "--columns", "time,level", "--series", "tank",
                            os.path.join(HERE, "series_column_interleaved.csv"))
        self.assert_three_tanks(svg, "tank = west")

    def test_series_names_in_the_legend(self):
        cases = [  # the value as the replay program prints it, and as the legend shows it
            (b"tank " + b"x" * 60, "site = tank " + "x" * 25 + "..."),
            ("\u00e9".encode() * 45, "site = " + "\u00e9" * 30 + "..."),
            (b"K\xe4lte", "site = K\\xe4lte"),
            (b"'; system(\"touch ran\")`ls`", "site = '; system(\"touch ran\")`ls`"),
            ("\u041a\u0432\u0438 \uffff".encode() + b" \xe2\x82", "site = \u041a\u0432\u0438 \\xef\\xbf\\xbf \\xe2\\x82"),
        ]
        for value, shown in cases:
            with self.subTest(shown):
                path = os.path.join(self.dir.name, "out.csv")
                with open(path, "wb") as f:
                    f.write(b"site,x,y,interval\n" + value + b",0,0.9,7200\n\nb,300,0.8,7200\n")
                env, _ = self.canned(output=path)
                strings = self.draw_svg("s.csv", replay=CANNED, env=env).strings()
                self.assertIn(shown, strings)
                self.assertIn("site = b", strings)

    def test_keep_going_draws_what_was_replayed_and_keeps_the_status(self):
        env, _ = self.canned(status=1)
        result = plot("--keep-going", "s.csv", self.picture, replay=CANNED, env=env)
        self.assertEqual(result.returncode, 1, result.stderr)
        png_size(self.picture)
        os.unlink(self.picture)
        result = plot("s.csv", self.picture, replay=CANNED, env=env)
        self.assertEqual(result.returncode, 1)
        self.assertFalse(os.path.exists(self.picture))
        env, _ = self.canned(status=2)
        self.assertEqual(plot("--keep-going", "s.csv", self.picture, replay=CANNED, env=env).returncode, 2)
        self.assertFalse(os.path.exists(self.picture))

    def test_keep_going_breaks_the_lines_at_a_skipped_line(self):
        blue, orange = (29, 78, 137), (224, 122, 0)
        # The replay program's messages, which --keep-going puts in the same
        # stream as its results, each after the results of the lines before.
        messages = ["it's:3: y 'oops' has characters after the number",
                    "it's:6: expected two fields x,y, found one: 'x'",
                    "quillfen-replay: 2 bad lines skipped"]
        # A result is one whatever its series' name.
        output = self.series("output.csv", "\n".join([
            "tank,x,y,interval", "a,0,0.9,7200", "b,0,0.7,1800", messages[0], "a,100,0.88,7000",
            "a,200,0.86,6900", "b,200,0.6,1800", messages[1], "a,300,0.84,6800", "it's:9: c,400,0.5,1800",
            messages[2]]) + "\n")
        env, _ = self.canned(output=output, status=1)
        result = plot("--keep-going", "it's", self.vector, replay=CANNED, env=env)
        self.assertEqual((result.returncode, result.stderr.splitlines()), (1, messages))
        svg = Svg(self.vector)
        self.assertEqual((svg.symbols(6, blue), svg.symbols(6, orange)), (4 + 1, 2 + 1))
        self.assertIn("tank = it's:9: c", svg.strings())
        # a: 0 | 100, 200 | 300; b: 0 | 200; and the legend's lines.
        self.assertEqual((svg.level_lines(blue), svg.level_lines(orange)), ([2, 2], [2]))
        self.assertIn("2 bad lines skipped: the level lines break there", svg.strings())
        # Without --keep-going the replay program's messages are its own.
        env, _ = self.canned(output=self.series("output.csv", "x,y,interval\n0,0.9,7200\n"))
        self.assertNotIn("bad lines skipped", self.draw_svg("it's", replay=CANNED, env=env).strings())

    def test_keep_going_of_the_real_replay_program(self):
        self.skip_unless_replay_has("--keep-going")
        series = self.series("bad.csv", "0,0.9\n300,oops\n600,0.8\n900,0.7\n")
        result = plot("--keep-going", series, self.vector)
        self.assertEqual(result.returncode, 1, result.stderr)
        # Its messages, and none of its results, on standard error.
        messages = result.stderr.splitlines()
        self.assertEqual([message.startswith(prefix) for message, prefix in
                          zip(messages, [f"{series}:2: y 'oops' ", "quillfen-replay: 1 bad line"])], [True, True])
        self.assertEqual(len(messages), 2, messages)
        svg = Svg(self.vector)
        self.assertEqual(svg.symbols(6, (29, 78, 137)), 3 + 1)
        self.assertEqual(svg.level_lines((29, 78, 137)), [2, 2])  # 0 | 600, 900

    def test_output_that_is_not_the_replay_programs_is_refused(self):
        for what, text in [("another header", "a,b\n1,2\n"), ("a short line", "x,y,interval\n1,2\n")]:
            with self.subTest(what):
                env, _ = self.canned(output=self.series("out.csv", text))
                result = plot("s.csv", self.picture, replay=CANNED, env=env)
                self.assertEqual(result.returncode, 2)
                self.assertIn("plot-replay: the replay program printed", result.stderr)
                self.assertFalse(os.path.exists(self.picture))


class CommandLine(Case):
    def test_help_and_version(self):
        for option in ("--help", "-h"):
            result = plot(option, replay=None)
            self.assertEqual((result.returncode, result.stdout.splitlines()[0], result.stderr), (0, USAGE, ""))
        result = plot("--version", replay=None)
        self.assertEqual((result.returncode, result.stdout), (0, f"plot-replay (Quillfen) {VERSION}\n"))

    def test_bad_series_stops_with_the_replay_error_and_no_picture(self):
        series = self.series("bad.csv", "0,0.5\n10,oops\n")
        result = plot(series, self.picture)
        self.assertEqual(result.returncode, 1)
        self.assertIn("bad.csv:2:", result.stderr)
        self.assertFalse(os.path.exists(self.picture))

    def test_exit_2_with_a_message_and_no_picture(self):
        empty = self.series("empty.csv", "time,level\n# nothing yet\nclear\n")
        example = os.path.join(EXAMPLES, "refill.csv")
        missing = os.path.join(self.dir.name, "out", "x.png")
        cases = [
            ("no arguments", [], USAGE),
            ("no picture", [self.picture], USAGE),
            ("one argument too many", ["a.csv", "b.png", "c"], USAGE),
            ("an option as the last two", [example, "--epoch"], USAGE),
            ("--replay without PROGRAM", ["--replay"], "plot-replay: --replay needs a value"),
            ("--title without TEXT", ["--title"], "plot-replay: --title needs a value"),
            ("a picture of another format", [example, os.path.join(self.dir.name, "x.jpg")],
             f"plot-replay: {self.dir.name}/x.jpg: the picture's name must end in .png or .svg"),
            ("a missing folder", [example, missing],
             f"plot-replay: cannot write {missing}: there is no folder {os.path.dirname(missing)}"),
            ("a picture that is a folder", [example, self.dir.name + "/d.png"],
             f"plot-replay: cannot write {self.dir.name}/d.png: it is a folder"),
            ("a replay program that is not there", ["--replay", "/nonexistent/quillfen-replay", example, self.picture],
             "plot-replay: cannot run the replay program /nonexistent/quillfen-replay"),
            ("a replay program that is a folder", ["--replay", self.dir.name, example, self.picture],
             "plot-replay: cannot run the replay program " + self.dir.name),
            # A folder the checks before drawing let through, where only the
            # final move fails: its reason, and no message of mv's own.
            ("a place where no file can be made", [example, "/proc/x.png"],
             "plot-replay: cannot write /proc/x.png: No such file or directory"),
            ("a series without samples", [empty, self.picture], f"plot-replay: {empty} has no samples"),
            ("a missing series", [self.dir.name + "/none.csv", self.picture], None),
        ]
        os.mkdir(self.dir.name + "/d.png")
        for what, args, message in cases:
            with self.subTest(what):
                result = subprocess.run([PLOT, *args] if args[:1] == ["--replay"] else [PLOT, "--replay", REPLAY, *args],
                                        capture_output=True, text=True)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertNotIn("mv:", result.stderr)  # no tool's message but ours
                if message is not None:
                    self.assertEqual(result.stderr.splitlines()[:1], [message])
                else:  # the replay program's own message
                    self.assertIn("none.csv", result.stderr)
                self.assertFalse(os.path.exists(self.picture))
                self.assertFalse(os.path.exists(missing))

    def test_messages_show_names_in_utf8_and_other_bytes_escaped(self):
        example = os.path.join(EXAMPLES, "refill.csv")
        d = self.dir.name
        empty = self.series("F\u00fcllstand.csv", "time,level\n")
        cases = [  # arguments, the message
            ([example, f"{d}/F\u00fcllstand/x.png"],
             f"plot-replay: cannot write {d}/F\u00fcllstand/x.png: there is no folder {d}/F\u00fcllstand"),
            ([example, os.fsdecode(d.encode() + b"/K\xe4lte/x.png")],
             f"plot-replay: cannot write {d}/K\\xe4lte/x.png: there is no folder {d}/K\\xe4lte"),
            ([example, "\u0443\u0440\u043e\u0432\u0435\u043d\u044c\n.jpg"],
             "plot-replay: \u0443\u0440\u043e\u0432\u0435\u043d\u044c\\x0a.jpg: the picture's name must end in .png or .svg"),
            ([empty, self.picture], f"plot-replay: {empty} has no samples"),
            # A backslash is itself: no echo reads "\\n" as a line end.
            ([example, "a\\nb\\c.jpg"], "plot-replay: a\\nb\\c.jpg: the picture's name must end in .png or .svg"),
        ]
        for args, message in cases:
            with self.subTest(message):
                result = subprocess.run([PLOT, "--replay", REPLAY, *args], capture_output=True)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr.decode("utf-8").splitlines()[:1], [message])

    def test_a_folder_that_is_not_writable(self):
        folder = os.path.join(self.dir.name, "locked")
        os.mkdir(folder)
        os.chmod(folder, 0o500)
        self.addCleanup(os.chmod, folder, 0o700)
        if os.access(folder, os.W_OK):
            self.skipTest("the folder stays writable for this user")
        result = plot(os.path.join(EXAMPLES, "refill.csv"), os.path.join(folder, "p.png"))
        self.assertEqual(result.returncode, 2)
        self.assertIn("cannot write", result.stderr)
        self.assertEqual(os.listdir(folder), [])

    def test_standard_input_as_the_series(self):
        with open(os.path.join(EXAMPLES, "refill.csv"), encoding="utf-8") as f:
            result = subprocess.run([PLOT, "--replay", REPLAY, "-", self.vector], stdin=f, capture_output=True,
                                    text=True)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertIn("standard input", Svg(self.vector).strings())


@unittest.skipUnless(INSTALLED, "only for an installed copy")
class Installed(Case):
    def test_finds_its_script_and_the_replay_program_beside_it(self):
        # A replay program on the PATH that fails must not be the one run.
        fake = os.path.join(self.dir.name, "bin")
        os.mkdir(fake)
        with open(os.path.join(fake, "quillfen-replay"), "w") as f:
            f.write("#!/bin/sh\necho wrong replay program >&2\nexit 7\n")
        os.chmod(os.path.join(fake, "quillfen-replay"), 0o755)
        env = dict(os.environ, PATH=fake + os.pathsep + os.environ["PATH"])
        # Run as installed, and through a link elsewhere, as in a bin folder
        # of links.
        link = os.path.join(self.dir.name, "plot-replay")
        os.symlink(os.path.abspath(PLOT), link)
        for program in (PLOT, link):
            with self.subTest(program):
                result = subprocess.run([program, os.path.join(EXAMPLES, "draining.csv"), self.picture],
                                        capture_output=True, text=True, env=env)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertEqual(png_size(self.picture), (1200, 700))
                os.unlink(self.picture)


if __name__ == "__main__":
    unittest.main()
