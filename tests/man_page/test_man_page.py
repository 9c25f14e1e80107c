"""The manual page of a tool (quillfen-replay, plot-replay): it passes a
man page linter, and it says what the program says of itself. Its
synopsis is the usage line of --help (and the one docs/replay.md quotes),
its OPTIONS are the options --help lists, no more and no fewer, its EXIT
STATUS the statuses --help names, and its title line the project's
version, which --version prints.

usage: test_man_page.py MAN_PAGE PROGRAM PAGE VERSION LINTER [unittest args]
LINTER is the path of mandoc or groff, or - for none."""

import os
import re
import subprocess
import sys
import unittest

MAN_PAGE = sys.argv.pop(1)
REPLAY = sys.argv.pop(1)
PAGE = sys.argv.pop(1)
VERSION = sys.argv.pop(1)
LINTER = sys.argv.pop(1)

# An option as a command line spells it: -h, --library, or -- alone.
OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][\w-]*|--)(?![\w-])")


def roff_text(text):
    """Roff escapes and font changes turned into the characters they show."""
    text = re.sub(r"\\f(\[[^]]*\]|\(..|.)", "", text)
    replacements = {r"\-": "-", r"\(aq": "'", r"\(dq": '"', r"\e": "\\", r"\&": "", r"\ ": " ", r"\~": " "}
    for escape, plain in replacements.items():
        text = text.replace(escape, plain)
    return text


def macro_arguments(rest):
    """The arguments of a macro line; double quotes group words."""
    return [quoted if quoted else bare for quoted, bare in re.findall(r'"([^"]*)"|(\S+)', rest)]


def line_text(line):
    """What one source line of a man(7) page shows, with its macro applied
    as far as the text goes (fonts are dropped)."""
    if not line.startswith("."):
        return roff_text(line)
    name, _, rest = line[1:].partition(" ")
    words = macro_arguments(rest)
    if name in ("B", "I", "SM", "SB"):
        return roff_text(" ".join(words))
    if name in ("BR", "RB", "BI", "IB", "RI", "IR"):
        return roff_text("".join(words))  # alternating fonts, no spaces between
    return ""


class ManPage:
    """The sections of a man(7) page: for each, its source lines with
    their line numbers, and the tags of its .TP paragraphs."""

    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            self.lines = f.read().splitlines()
        self.title = None
        self.sections = {}
        current = None
        for number, line in enumerate(self.lines, start=1):
            if line.startswith(".TH "):
                self.title = (number, macro_arguments(line[4:]))
            elif line.startswith(".SH "):
                current = " ".join(macro_arguments(line[4:]))
                self.sections[current] = (number, [])
            elif current is not None and not line.startswith('.\\"'):
                self.sections[current][1].append((number, line))

    def section(self, name):
        if name not in self.sections:
            raise AssertionError(f"{MAN_PAGE}: no section {name}")
        return self.sections[name]

    def text(self, name):
        """The section's running text, blanks collapsed."""
        _, lines = self.section(name)
        return " ".join(" ".join(line_text(line) for _, line in lines).split())

    def tags(self, name):
        """(line number, text) of every .TP tag in the section."""
        _, lines = self.section(name)
        return [(number, " ".join(line_text(line).split()))
                for (previous, (number, line)) in zip(lines, lines[1:]) if previous[1] == ".TP"]


def help_text():
    result = subprocess.run([REPLAY, "--help"], capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"{REPLAY} --help exited with {result.returncode}: {result.stderr}")
    return result.stdout


def help_usage(text):
    match = re.search(r"^usage: (.+)$", text, re.M)
    if not match:
        raise AssertionError(f"{REPLAY} --help has no line 'usage: ...'")
    return " ".join(match.group(1).split())


def help_options(text):
    """Options of the indented option lines: the part before the gap that
    starts the explanation."""
    options = set()
    for line in text.splitlines():
        if re.match(r"^\s+-", line):
            options.update(OPTION.findall(re.split(r"\s{2,}", line.strip())[0]))
    return options


def help_exit_statuses(text):
    match = re.search(r"^Exit status.*?(?:\n\s*\n|\Z)", text, re.M | re.S | re.I)
    if not match:
        raise AssertionError(f"{REPLAY} --help has no paragraph 'Exit status ...'")
    return set(re.findall(r"(?<![\w.])(\d+) (?:on|for|when|if|after)\b", match.group(0)))


class Lint(unittest.TestCase):
    def test_linter_finds_nothing(self):
        name = os.path.basename(LINTER)
        if name == "mandoc":
            command = [LINTER, "-T", "lint", "-W", "style", MAN_PAGE]
        elif name == "groff":
            command = [LINTER, "-ww", "-z", "-man", MAN_PAGE]
        else:
            self.skipTest("neither mandoc nor groff is installed")
        result = subprocess.run(command, capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""),
                         f"{' '.join(command)} reports problems")


class InStep(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = ManPage(MAN_PAGE)
        cls.help = help_text()

    def test_synopsis_is_the_usage_line_of_help_and_of_the_replay_page(self):
        usage = help_usage(self.help)
        number, _ = self.page.section("SYNOPSIS")
        self.assertEqual(self.page.text("SYNOPSIS"), usage,
                         f"{MAN_PAGE}:{number}: the SYNOPSIS differs from the usage line of --help")
        with open(PAGE, encoding="utf-8") as f:
            page = [line.strip() for line in f]
        self.assertIn(usage, page, f"{PAGE}: no line '{usage}', the usage line of --help")

    def test_options_are_those_of_help(self):
        documented = {}
        for number, tag in self.page.tags("OPTIONS"):
            for option in OPTION.findall(tag):
                documented.setdefault(option, number)
        listed = help_options(self.help)
        self.assertTrue(listed, f"{REPLAY} --help lists no options")
        errors = [f"{MAN_PAGE}:{number}: {option} is not among the options of --help"
                  for option, number in sorted(documented.items()) if option not in listed]
        section_line, _ = self.page.section("OPTIONS")
        errors += [f"{MAN_PAGE}:{section_line}: OPTIONS has no entry for {option}, which --help lists"
                   for option in sorted(listed - documented.keys())]
        if errors:
            self.fail("\n" + "\n".join(errors))

    def test_exit_statuses_are_those_of_help(self):
        documented = {tag: number for number, tag in self.page.tags("EXIT STATUS")}
        named = help_exit_statuses(self.help)
        errors = [f"{MAN_PAGE}:{number}: exit status {status} is not in the 'Exit status' of --help"
                  for status, number in sorted(documented.items()) if status not in named]
        section_line, _ = self.page.section("EXIT STATUS")
        errors += [f"{MAN_PAGE}:{section_line}: EXIT STATUS has no entry for {status}, which --help names"
                   for status in sorted(named - documented.keys())]
        if errors:
            self.fail("\n" + "\n".join(errors))

    def test_version_option_prints_the_version(self):
        # One line: the program's name first, the project's version last.
        result = subprocess.run([REPLAY, "--version"], capture_output=True, text=True)
        name = os.path.basename(REPLAY)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stdout, rf"\A{re.escape(name)}( .*)? {re.escape(VERSION)}\n\Z")

    def test_title_line_carries_the_version(self):
        self.assertIsNotNone(self.page.title, f"{MAN_PAGE}: no .TH line")
        number, fields = self.page.title
        self.assertGreaterEqual(len(fields), 4, f"{MAN_PAGE}:{number}: .TH needs title, section, date, source")
        self.assertEqual(fields[3], f"Quillfen {VERSION}",
                         f"{MAN_PAGE}:{number}: the source field should name version {VERSION}")


if __name__ == "__main__":
    unittest.main()
