"""quillfen.replay: the replay engine on a recording, with the program's
options. Its columns are those of intervals() on the same samples and those
the program prints, bit for bit; bad lines and usage errors carry the
program's own messages.

QUILLFEN_REPLAY_PROGRAM names the program to compare with."""

import csv
import inspect
import os
import pathlib
import random
import re
import subprocess
import threading

import pytest
from conftest import bit_list, bits

import quillfen

numpy = pytest.importorskip("numpy", reason="needs numpy: install python3-numpy")

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "examples")
# The options the examples' comments give.
EXAMPLE_OPTIONS = {"tanks.csv": (dict(columns=("time", "level"), series="tank"),
                                 ["--columns", "time,level", "--series", "tank"])}
LINE_END = re.compile(r"\r\n|\r|\n")


@pytest.fixture(scope="session")
def program():
    path = os.environ.get("QUILLFEN_REPLAY_PROGRAM")
    if not path:
        pytest.fail("QUILLFEN_REPLAY_PROGRAM is not set: it names quillfen-replay, "
                    "build/default/bin/quillfen-replay after a build")
    return path


def write(tmp_path, content, name="recording.csv"):
    path = tmp_path / name
    path.write_bytes(content.encode() if isinstance(content, str) else content)
    return str(path)


def run_program(program, path, argv):
    return subprocess.run([program, *argv, path], capture_output=True)


def printed_rows(stdout, with_series):
    """The program's result lines as (series, x, y, interval) and the number
    of the run of lines between empty lines that each belongs to."""
    rows, runs, run = [], [], 0
    for fields in list(csv.reader(stdout.decode("utf-8").splitlines()))[1:]:
        if not fields:
            run += 1
            continue
        series = fields.pop(0) if with_series else None
        rows.append((series, *(float(f) for f in fields)))
        runs.append(run)
    return rows, runs


def assert_as_printed(program, path, kwargs, argv):
    """replay() gives what the program prints, and with keep_going the
    messages it reports; returns the replay."""
    got = quillfen.replay(path, **kwargs)
    printed = run_program(program, path, argv)
    messages = printed.stderr.decode("utf-8").splitlines()
    rows, _ = printed_rows(printed.stdout, "series" in kwargs)
    assert bit_list(got.x) == bit_list(r[1] for r in rows)
    assert bit_list(got.y) == bit_list(r[2] for r in rows)
    assert bit_list(got.interval) == bit_list(r[3] for r in rows)
    if "series" in kwargs:
        assert list(got.series) == [r[0] for r in rows]
    else:
        assert got.series is None
    if got.bad_lines:
        assert printed.returncode == 1
        assert [m for _, m in got.bad_lines] == messages[:-1]
        assert messages[-1].endswith(" skipped")
        for line, message in got.bad_lines:
            assert message.startswith(f"{path}:{line}: ")
    else:
        assert (printed.returncode, messages) == (0, [])
    assert got.x.dtype == got.interval.dtype == numpy.float64 and got.line.dtype == numpy.int64
    return got


def assert_lines_hold_samples(got, path, delimiter=","):
    """Each result's line number is that of a line of the file holding its x and y."""
    with open(path, "rb") as f:
        lines = LINE_END.split(f.read().decode("utf-8"))
    for line, x, y in zip(got.line, got.x, got.y):
        fields = [f.strip('" ') for f in re.split(r"[ \t]+" if delimiter == " " else re.escape(delimiter),
                                                    lines[line - 1].strip())]
        numbers = set()
        for field in fields:
            try:
                numbers.add(bits(float(field.replace(",", "."))))
            except ValueError:
                pass
        assert {bits(float(x)), bits(float(y))} <= numbers, f"{path}:{line}"


def cleared_before(path, lines):
    """For each line number, how many lines 'clear' come before it."""
    with open(path, encoding="utf-8") as f:
        clears = [n for n, text in enumerate(LINE_END.split(f.read()), start=1) if text.strip() == "clear"]
    return [sum(c < line for c in clears) for line in lines]


@pytest.mark.parametrize("name", sorted(n for n in os.listdir(EXAMPLES) if n.endswith(".csv")))
def test_examples_equal_intervals_and_the_program(program, name):
    path = os.path.join(EXAMPLES, name)
    kwargs, argv = EXAMPLE_OPTIONS.get(name, ({}, []))
    got = assert_as_printed(program, path, kwargs, argv)
    assert len(got.x) > 10
    assert_lines_hold_samples(got, path)
    # A clear starts every series anew: each part between clears is a series of its own.
    parts = cleared_before(path, got.line)
    keys = list(zip(parts, got.series)) if got.series is not None else parts
    assert bit_list(quillfen.intervals(got.x, got.y, series=keys)) == bit_list(got.interval)


def interleaved_recording(rng, lines):
    """A historian's export of many tanks in every form the engine reads:
    quoted fields, CR LF, comments, blank lines and clears. Returns the text
    and, by sample, (line number, part between clears, tank, x, y)."""
    text = ["\ufeff# exported by a historian", "time,tank,level"]
    samples, part = [], 0
    state = {}
    while len(text) < lines:
        r = rng.random()
        if r < 0.002:
            text.append("clear")
            part += 1
            continue
        if r < 0.004:
            text.append(rng.choice(["", "# a comment", "   "]))
            continue
        tank = rng.choice(["north", "south", "west, upper", 'the "big" one', "t7", "\u00e9tang"])
        x, y = state.get(tank, (rng.uniform(0, 1e9), rng.uniform(0.2, 1.0)))
        x += rng.choice([300.0, 60.0, 0.0, -1.0, rng.uniform(0, 600)])
        y += rng.choice([-0.003, -0.01, 0.0, 0.002, rng.uniform(-0.02, 0.01)])
        state[tank] = (x, y)
        quoted = '"' + tank.replace('"', '""') + '"'
        field = quoted if ("," in tank or '"' in tank or rng.random() < 0.3) else tank
        level = rng.choice([repr(y), f'"{y!r}"', f"{y:.17e}", "nan" if rng.random() < 0.05 else repr(y)])
        text.append(f"{x!r},{field},{level}")
        samples.append((len(text), part, tank, x, float(level.strip('"'))))
    return "\r\n".join(text), samples


def test_an_interleaved_recording_read_in_many_pieces(program, tmp_path):
    # Far more than one piece of the file, lines and CR LF across the pieces' ends.
    content, samples = interleaved_recording(random.Random(29), 60000)
    assert len(content.encode()) > 20 * (1 << 16)
    path = write(tmp_path, content)
    got = assert_as_printed(program, path, dict(columns=("time", "level"), series="tank"),
                            ["--columns", "time,level", "--series", "tank"])
    assert got.line.tolist() == [s[0] for s in samples]
    assert got.series.tolist() == [s[2] for s in samples]
    assert bit_list(got.x) == bit_list(s[3] for s in samples)
    assert bit_list(got.y) == bit_list(s[4] for s in samples)
    want = quillfen.intervals([s[3] for s in samples], [s[4] for s in samples],
                              series=[(s[1], s[2]) for s in samples])
    assert bit_list(got.interval) == bit_list(want)


SAMPLES = [(0.0, 0.9), (300.0, 0.85), (600.5, 0.8125), (900.0, 0.75), (1200.0, 0.7), (1500.0, 0.64)]


def table(rows, delimiter=",", decimal_comma=False):
    def number(v):
        return repr(v).replace(".", ",") if decimal_comma else repr(v)

    return "\n".join(delimiter.join(number(v) if isinstance(v, float) else v for v in row) for row in rows) + "\n"


TANKS = [("a" if i % 2 else "b", x + i, y - i / 100) for i, (x, y) in enumerate(SAMPLES * 2)]

# (name, content, replay()'s keywords, the program's options): each the same replay.
OPTION_CASES = [
    ("two columns", table(SAMPLES), {}, []),
    ("columns by name", table([("level", "id", "time")] + [(y, "7", x) for x, y in SAMPLES]),
     dict(columns=("time", "level")), ["--columns", "time,level"]),
    ("columns by number", table([(y, "7", x) for x, y in SAMPLES]), dict(columns=(3, 1)), ["--columns", "3,1"]),
    ("columns by digits", table([(y, "7", x) for x, y in SAMPLES]), dict(columns=("3", "1")), ["--columns", "3,1"]),
    ("series by name", table([("tank", "t", "l")] + TANKS), dict(series="tank"), ["--series", "tank"]),
    ("series by number, no header", table([(x, t, y) for t, x, y in TANKS]), dict(series=2), ["--series", "2"]),
    ("series and columns", table([("x", "tank", "level", "time")] + [("0", t, y, x) for t, x, y in TANKS]),
     dict(series="tank", columns=("time", "level")), ["--series", "tank", "--columns", "time,level"]),
    ("tab", table([("time", "level")] + SAMPLES, "\t"), dict(delimiter="tab"), ["--delimiter", "tab"]),
    ("tab as a character", table(SAMPLES, "\t"), dict(delimiter="\t"), ["--delimiter", "tab"]),
    ("space", table(SAMPLES, "   \t "), dict(delimiter="space"), ["--delimiter", "space"]),
    ("space as a character", table(SAMPLES, "  "), dict(delimiter=" "), ["--delimiter", "space"]),
    ("semicolon, decimal comma", table([("time", "level")] + SAMPLES, ";", True),
     dict(delimiter=";", decimal_comma=True), ["--delimiter", ";", "--decimal-comma"]),
    ("a series limit not reached", table([("tank", "t", "l")] + TANKS), dict(series="tank", max_series=2),
     ["--series", "tank", "--max-series", "2"]),
    ("keep going past bad lines", "0,0.9\n1,x\n300,0.8\n600\n\"7,0.5\n900,0.7\n", dict(keep_going=True),
     ["--keep-going"]),
    ("keep going past a line too long", "0,0.9\n" + "1" * (1 << 20) + "1,0.5\r\n300,0.8\n", dict(keep_going=True),
     ["--keep-going"]),
    ("keep going with nothing bad", table(SAMPLES), dict(keep_going=True), ["--keep-going"]),
]


@pytest.mark.parametrize("name,content,kwargs,argv", OPTION_CASES, ids=[c[0] for c in OPTION_CASES])
def test_options_as_the_program_takes_them(program, tmp_path, name, content, kwargs, argv):
    path = write(tmp_path, content)
    got = assert_as_printed(program, path, kwargs, argv)
    assert len(got.x) >= 2
    if len(content) < 1000:
        assert_lines_hold_samples(got, path, " " if kwargs.get("delimiter") in ("space", " ") else
                                  {"tab": "\t"}.get(kwargs.get("delimiter"), kwargs.get("delimiter") or ","))


def test_bad_lines_kept_with_their_numbers(tmp_path):
    path = write(tmp_path, "0,0.9\n1,x\n300,0.8\n\n600\n")
    got = quillfen.replay(path, keep_going=True)
    assert got.bad_lines == [(2, f"{path}:2: y 'x' is not a number"),
                             (5, f"{path}:5: expected two fields x,y, found one: '600'")]
    assert got.line.tolist() == [1, 3]


# (name, content, replay()'s keywords, the program's options): the program
# stops with a message, and replay() raises ValueError with it.
ERROR_CASES = [
    ("a bad line", "0,0.9\n300,0.8x\n600,0.7\n", {}, []),
    ("a header without the named column", "time,lvl\n0,0.9\n", dict(columns=("time", "level")),
     ["--columns", "time,level"]),
    ("a series column not in the header", "time,level\n0,0.9\n", dict(series="tank"), ["--series", "tank"]),
    ("a series column named twice", "tank,tank,time,level\n", dict(series="tank"), ["--series", "tank"]),
    ("a column beyond the fields", "0,0.9\n", dict(columns=(1, 5)), ["--columns", "1,5"]),
    ("more series than the limit", table([("tank", "t", "l")] + TANKS), dict(series="tank", max_series=1),
     ["--series", "tank", "--max-series", "1"]),
    ("the series limit with keep going", "tank,t,l\na,0,1\nb,x,1\nc,0,1\nd,0,1\n", dict(series="tank", max_series=2,
                                                                                keep_going=True),
     ["--series", "tank", "--max-series", "2", "--keep-going"]),
    ("one field with another delimiter", "time;level\n0;0.9\n", {}, []),
    ("a decimal comma without the option", "time;level\n0,5;0,9\n", dict(delimiter=";"), ["--delimiter", ";"]),
]


@pytest.mark.parametrize("name,content,kwargs,argv", ERROR_CASES, ids=[c[0] for c in ERROR_CASES])
def test_errors_found_in_the_recording_carry_the_programs_message(program, tmp_path, name, content, kwargs, argv):
    path = write(tmp_path, content)
    printed = run_program(program, path, argv)
    assert printed.returncode in (1, 2)
    with pytest.raises(ValueError) as raised:
        quillfen.replay(path, **kwargs)
    assert str(raised.value) == printed.stderr.decode("utf-8").splitlines()[-1]
    assert str(raised.value).startswith(f"{path}:")


# Usage errors the program also finds on its command line: replay() gives its text after "replay(): ".
SETTINGS_CASES = [
    ("a decimal comma with the comma", dict(decimal_comma=True), ["--decimal-comma"]),
    ("a delimiter of two characters", dict(delimiter="ab"), ["--delimiter", "ab"]),
    ("a digit as delimiter", dict(delimiter="5"), ["--delimiter", "5"]),
    ("a quote as delimiter", dict(delimiter='"'), ["--delimiter", '"']),
    ("an empty delimiter", dict(delimiter=""), ["--delimiter", ""]),
]


@pytest.mark.parametrize("name,kwargs,argv", SETTINGS_CASES, ids=[c[0] for c in SETTINGS_CASES])
def test_usage_errors_carry_the_engines_text(program, tmp_path, name, kwargs, argv):
    path = write(tmp_path, table(SAMPLES))
    printed = run_program(program, path, argv)
    assert printed.returncode == 2
    text = printed.stderr.decode("utf-8").splitlines()[0]
    assert text.startswith("quillfen-replay: ")
    with pytest.raises(ValueError) as raised:
        quillfen.replay(path, **kwargs)
    assert str(raised.value) == "replay(): " + text[len("quillfen-replay: "):]


@pytest.mark.parametrize("kwargs,error,message", [
    (dict(columns=(0, 1)), ValueError, "replay(): columns: there is no column 0; columns are counted from 1"),
    (dict(columns=("1", "0")), ValueError, "replay(): columns: there is no column 0; columns are counted from 1"),
    (dict(columns=(-2, 1)), ValueError, "replay(): columns: there is no column -2; columns are counted from 1"),
    (dict(columns=("", "level")), ValueError, "replay(): columns names an empty column"),
    (dict(series=""), ValueError, "replay(): series names an empty column"),
    (dict(series=0), ValueError, "replay(): series: there is no column 0; columns are counted from 1"),
    (dict(max_series=0), ValueError, "replay(): max_series must be at least 1, not 0"),
    (dict(columns="time,level"), TypeError, "replay(): columns must be a pair"),
    (dict(columns=("time",)), TypeError, "replay(): columns must be a pair"),
    (dict(columns=("time", 1.5)), TypeError, "replay(): columns must be a column name"),
    (dict(series=True), TypeError, "replay(): series must be a column name"),
    (dict(delimiter=b";"), TypeError, "replay(): delimiter must be a str"),
    (dict(max_series="3"), TypeError, "replay(): max_series must be an int"),
    (dict(max_series=True), TypeError, "replay(): max_series must be an int"),
    (dict(max_series=10**9), ValueError, "replay(): max_series takes a number from 1 to 999999999, found '1000000000'"),
    (dict(frob=1), TypeError, "replay() got an unexpected keyword argument 'frob'"),
    (dict(keep_going=True, library="x"), TypeError, "replay() got an unexpected keyword argument 'library'"),
], ids=lambda v: repr(v) if isinstance(v, dict) else "")
def test_arguments_refused(tmp_path, kwargs, error, message):
    path = write(tmp_path, table(SAMPLES))
    with pytest.raises(error) as raised:
        quillfen.replay(path, **kwargs)
    assert str(raised.value).startswith(message)


def test_keywords_are_the_engines_table_of_options(program):
    # Each option of the program's table, in its order, with "_" for "-",
    # and its help in replay()'s docstring as in the program's.
    table = quillfen._native._replay_options()
    assert [name for name, *_ in table][:3] == ["columns", "series", "max-series"]
    parameters = inspect.signature(quillfen.replay).parameters
    assert list(parameters) == ["path"] + [name.replace("-", "_") for name, *_ in table]
    usage = " ".join(subprocess.run([program, "--help"], capture_output=True, check=True).stdout.decode().split())
    for name, kind, value, default, choices, help_text in table:
        assert parameters[name.replace("-", "_")].default is (False if kind == "flag" else None)
        assert f"--{name}" + (f" {value}" if value else "") in quillfen.replay.__doc__
        assert " ".join(help_text.split()) in usage


def test_files_that_cannot_be_read(tmp_path):
    missing = str(tmp_path / "missing.csv")
    with pytest.raises(FileNotFoundError) as raised:
        quillfen.replay(missing)
    assert raised.value.filename == missing
    with pytest.raises(IsADirectoryError) as raised:
        quillfen.replay(tmp_path)
    assert raised.value.filename == tmp_path
    with pytest.raises(TypeError, match=r"replay\(\): path must be"):
        quillfen.replay(3)
    with pytest.raises(ValueError, match="NUL"):
        quillfen.replay("a\0b")


def test_paths_of_every_kind_are_named_as_given(tmp_path):
    path = write(tmp_path, "0,0.9\n1,y\n", name="caf\u00e9 \udcff.csv")
    for given, shown in [(path, os.fsencode(path).decode("utf-8", "backslashreplace")),
                         (pathlib.Path(path), os.fsencode(path).decode("utf-8", "backslashreplace")),
                         (os.fsencode(path), os.fsencode(path).decode("utf-8", "backslashreplace"))]:
        got = quillfen.replay(given, keep_going=True)
        assert got.bad_lines == [(2, f"{shown}:2: y 'y' is not a number")]
    assert shown.endswith("caf\u00e9 \\xff.csv")


def test_series_values_keep_their_bytes(tmp_path):
    # Latin-1 and UTF-8 spellings of one name are two series, each given back as read.
    path = write(tmp_path, b"tank,x,y\ncaf\xe9,0,0.9\ncaf\xc3\xa9,0,0.5\ncaf\xe9,300,0.8\n")
    got = quillfen.replay(path, series="tank")
    assert [v.encode("utf-8", "surrogateescape") for v in got.series] == [b"caf\xe9", b"caf\xc3\xa9", b"caf\xe9"]
    assert bit_list(got.interval) == bit_list(quillfen.intervals([0, 0, 300], [0.9, 0.5, 0.8], series=[1, 2, 1]))


def test_an_empty_recording_gives_empty_columns(tmp_path):
    for content, kwargs in [("", {}), ("# nothing\n", dict(series="tank")), ("tank,x,y\n", dict(series="tank"))]:
        got = quillfen.replay(write(tmp_path, content), **kwargs)
        assert len(got.x) == len(got.y) == len(got.interval) == len(got.line) == 0
        assert (got.series is None) == ("series" not in kwargs)
        if got.series is not None:
            assert got.series.dtype == object and len(got.series) == 0


def test_the_window_is_empty_after_a_replay_and_after_its_errors(tmp_path):
    # A sample that would continue any series left in the window.
    first = (1800.0, 0.6)
    quillfen.clear()
    alone = quillfen.add(*first)
    good = write(tmp_path, table(SAMPLES), "good.csv")
    bad = write(tmp_path, "0,0.9\n300,0.8\n1,x\n", "bad.csv")
    for path, kwargs, error in [(good, {}, None), (bad, {}, ValueError), (bad, dict(keep_going=True), None),
                                (write(tmp_path, table([("t", "x", "y")] + TANKS), "tanks.csv"),
                                 dict(series="t"), None)]:
        for x, y in SAMPLES:
            quillfen.add(x, y)
        if error:
            with pytest.raises(error):
                quillfen.replay(path, **kwargs)
        else:
            quillfen.replay(path, **kwargs)
        assert bits(quillfen.add(*first)) == bits(alone), (path, kwargs)
        quillfen.clear()


def test_threads_each_get_their_own_results(tmp_path):
    rng = random.Random(7)
    jobs = []
    for i in range(4):
        path = write(tmp_path, interleaved_recording(rng, 3000)[0], f"tanks{i}.csv")
        jobs.append((path, bit_list(quillfen.replay(path, columns=("time", "level"), series="tank").interval)))
    failures = []

    def run(path, want):
        for _ in range(5):
            if bit_list(quillfen.replay(path, columns=("time", "level"), series="tank").interval) != want:
                failures.append(path)

    def meddle():
        for i in range(20000):
            quillfen.add(float(i), 0.4)

    threads = [threading.Thread(target=run, args=job) for job in jobs] + [threading.Thread(target=meddle)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []
