"""docs/recordings.md's examples: each file it shows is written, each
command it shows is run with the built replay program and prints what the
page says, and each Python example is run as a doctest."""

import doctest
import os
import re
import shlex
import subprocess

import pytest

PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "docs", "recordings.md")
BLOCK = re.compile(r"(?:<!-- file (?P<file>\S+) -->\n)?```(?P<kind>\w+)\n(?P<body>.*?)```\n", re.S)


def blocks():
    with open(PAGE, encoding="utf-8") as f:
        return [(m["kind"], m["file"], m["body"]) for m in BLOCK.finditer(f.read())]


@pytest.fixture()
def folder(tmp_path):
    for kind, name, body in blocks():
        if name:
            (tmp_path / name).write_text(body, encoding="utf-8")
    return tmp_path


def test_the_page_shows_files_commands_and_python():
    kinds = [kind for kind, _, _ in blocks()]
    assert kinds.count("console") >= 3 and kinds.count("pycon") >= 3
    assert [name for _, name, _ in blocks() if name] == ["export.csv", "europa.csv"]


def test_each_command_prints_what_the_page_shows(folder):
    program = os.environ["QUILLFEN_REPLAY_PROGRAM"]
    for kind, _, body in blocks():
        if kind != "console":
            continue
        command, _, shown = body.partition("\n")
        assert command.startswith("$ quillfen-replay "), command
        words = shlex.split(command[2:])
        merged = words[-1] == "2>&1"
        words = [program] + words[1:len(words) - (1 if merged else 0)]
        done = subprocess.run(words, cwd=folder, stdout=subprocess.PIPE, check=False,
                              stderr=subprocess.STDOUT if merged else subprocess.PIPE)
        assert done.stdout.decode("utf-8") == shown, command
        if not merged:
            assert (done.returncode, done.stderr) == (0, b""), command


def test_each_python_example_runs_as_shown(folder, monkeypatch):
    pytest.importorskip("numpy", reason="needs numpy: install python3-numpy")
    pytest.importorskip("pandas", reason="needs pandas: install python3-pandas")
    monkeypatch.chdir(folder)
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    # One session: a later example uses the names of an earlier one.
    session = "".join(body for kind, _, body in blocks() if kind == "pycon")
    runner.run(parser.get_doctest(session, {}, "recordings.md", PAGE, 0))
    assert runner.failures == 0


def test_a_clear_line_does_what_the_rise_does(folder):
    """As the page says of its export: a tank's own clear line before the refill."""
    program = os.environ["QUILLFEN_REPLAY_PROGRAM"]
    text = (folder / "export.csv").read_text()
    (folder / "cleared.csv").write_text(text.replace("2024-03-04T00:30:00Z,T-01,97.40\n",
                                                     "2024-03-04T00:30:00Z,T-01,clear\n"
                                                     "2024-03-04T00:30:00Z,T-01,97.40\n"))
    common = ["--columns", "timestamp,level_pct", "--series", "tank_id", "--percent", "--missing", "skip"]
    rise = subprocess.run([program, *common, "--clear-on-rise", "0.2", "export.csv"], cwd=folder,
                          capture_output=True, check=True)
    cleared = subprocess.run([program, *common, "cleared.csv"], cwd=folder, capture_output=True, check=True)
    assert rise.stdout == cleared.stdout
