"""Every place that states the version says the version of project() in
CMakeLists.txt, passed as the second argument. Each place is one entry of
PLACES: its path and how to read the versions it states, with their lines. A
template configured from project() (@PROJECT_VERSION@ and its parts) counts
as stating it."""

import json
import os
import re
import sys
import unittest

SOURCE, PROJECT_VERSION = sys.argv[1:3]
del sys.argv[1:3]

MAJOR, MINOR, PATCH = PROJECT_VERSION.split(".")
PLACEHOLDERS = {"@PROJECT_VERSION@": PROJECT_VERSION, "@PROJECT_VERSION_MAJOR@": MAJOR,
                "@PROJECT_VERSION_MINOR@": MINOR, "@PROJECT_VERSION_PATCH@": PATCH}


def configured(text):
    """text as configure_file would write it."""
    for placeholder, value in PLACEHOLDERS.items():
        text = text.replace(placeholder, value)
    return text


def numbered_lines(path):
    with open(path, encoding="utf-8") as f:
        return list(enumerate(f.read().splitlines(), start=1))


def matches(pattern, expand=lambda v: v, first_only=False):
    """A reader taking the first group of each line matching pattern."""

    def read(path):
        found = []
        for number, line in numbered_lines(path):
            m = re.search(pattern, line)
            if m:
                found.append((number, expand(configured(m.group(1)))))
                if first_only:
                    break
        return found

    return read


def header_macros(path):
    """The three number macros, joined, and the string macro."""
    numbers = {}
    found = []
    for number, line in numbered_lines(path):
        m = re.match(r"#define QUILLFEN_VERSION_(MAJOR|MINOR|PATCH) (\S+)$", line)
        if m:
            numbers[m.group(1)] = (number, m.group(2))
        m = re.match(r'#define QUILLFEN_VERSION "(.*)"$', line)
        if m:
            found.append((number, m.group(1)))
    if len(numbers) == 3:
        found.append((numbers["MAJOR"][0], ".".join(numbers[part][1] for part in ("MAJOR", "MINOR", "PATCH"))))
    return found


def json_version(path):
    with open(path, encoding="utf-8") as f:
        version = json.load(f).get("version")
    line = next((n for n, text in numbered_lines(path) if '"version"' in text), 1)
    return [(line, configured(version))] if version is not None else []


def four_part_numbers(text):
    """Windows' "1,0,0,0": the version and a build number, which is 0."""
    parts = text.split(",")
    return ".".join(parts[:3]) if len(parts) == 4 and parts[3] == "0" else text


PLACES = [
    ("include/quillfen.h", header_macros),
    # The top entry of each changelog is the version being made.
    ("CHANGELOG.md", matches(r"^## \[?(\d[^\]\s]*)", first_only=True)),
    ("packaging/debian/changelog", matches(r"^quillfen \(([^)-]+)", first_only=True)),
    ("src/version.rc.in", matches(r"^(?:FILEVERSION|PRODUCTVERSION)\s+(\S+)", four_part_numbers)),
    ("src/version.rc.in", matches(r'VALUE "(?:FileVersion|ProductVersion)",\s+"([^"]*)"')),
    ("packaging/npm/package.json.in", json_version),
]


class Versions(unittest.TestCase):
    def test_every_place_states_the_project_version(self):
        for path, read in PLACES:
            with self.subTest(path=path):
                full = os.path.join(SOURCE, path)
                self.assertTrue(os.path.isfile(full), f"{full}: missing")
                found = read(full)
                self.assertTrue(found, f"{full}: states no version that this check can read")
                for line, version in found:
                    self.assertEqual(version, PROJECT_VERSION,
                                     f"{full}:{line}: version {version}, but project() in CMakeLists.txt "
                                     f"says {PROJECT_VERSION}")


if __name__ == "__main__":
    unittest.main()
