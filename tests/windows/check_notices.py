"""THIRD-PARTY-NOTICES.txt against what the linker put into each image:
every object file or archive member from outside the project that a link
map shows, and the code compiled from a library of headers, is attributed
to a component, and the notices' table lists for each image exactly the
components found in it, each with a section of its own.

check_notices.py NOTICES SOURCE_DIR MAP..., where each MAP is the link map
of bin/<image> and is called <image>.map."""

import os
import re
import sys
import unittest

NOTICES, SOURCE_DIR = sys.argv[1:3]
MAPS = [arg for arg in sys.argv[3:] if not arg.startswith("-")]
del sys.argv[1 : 3 + len(MAPS)]

# What is linked in from the toolchain, by path (and member) as the map shows
# it, and the component of the notices it belongs to. The first match counts.
RULES = [
    (r"/libstdc\+\+\.a\(floating_from_chars\.o\)$", ["GCC runtime libraries", "fast_float"]),
    (r"/libstdc\+\+\.a\(floating_to_chars\.o\)$", ["GCC runtime libraries", "Ryu"]),
    (r"^/usr/lib/gcc/[^/]+-w64-mingw32/[^/]+/(libgcc|libgcc_eh|libstdc\+\+|libssp)\.a\(", ["GCC runtime libraries"]),
    (r"^/usr/lib/gcc/[^/]+-w64-mingw32/[^/]+/crt(begin|end)\.o$", ["GCC runtime libraries"]),
    (r"^/usr/[^/]+-w64-mingw32/lib/lib(win)?pthread\.a\(", ["winpthreads"]),
    (r"^/usr/[^/]+-w64-mingw32/lib/[^/]+\.(o|a\(.*)$", ["MinGW-w64 runtime"]),
]


# Libraries of headers only leave no file of their own in a map, only the
# sections of the functions compiled from them, named by their symbols.
HEADER_LIBRARIES = [
    (r"^ \.\w+\$_ZN[KVRO]*3CLI\d", "CLI11"),
]


def compiled_from_headers(text):
    """The components of HEADER_LIBRARIES whose code a map shows."""
    return {component for pattern, component in HEADER_LIBRARIES if re.search(pattern, text, re.M)}


def linked_from_elsewhere(text):
    """The object files and archive members from outside the project that
    the link map text shows."""
    found = set()
    members = text.split("Archive member included to satisfy reference by file (symbol)", 1)
    if len(members) == 2:
        block = re.split(r"\n(?:Discarded input sections|Memory Configuration|Allocating common symbols)", members[1])[0]
        for line in block.splitlines():
            entry = re.match(r"^(/\S+?\.a)\(([^)]+)\)", line)
            if entry:
                found.add(f"{os.path.normpath(entry.group(1))}({entry.group(2)})")
    for line in re.findall(r"^LOAD (/\S+\.o)$", text, re.M):
        found.add(os.path.normpath(line))
    source = os.path.realpath(SOURCE_DIR) + os.sep
    return sorted(item for item in found if not item.startswith(source))


def components_of(item):
    for pattern, components in RULES:
        if re.search(pattern, item):
            return components
    return None


def notices_table(text):
    """{image: [component]} from the table under 'What each file contains'."""
    table = text.split("What each file contains from elsewhere", 1)[1].split("\n\n", 1)[0]
    rows, image = {}, None
    for line in table.splitlines()[2:]:
        row = re.match(r"^  bin\\(\S+)\s+(.*)$", line)
        if row:
            image = row.group(1)
            rows[image] = row.group(2)
        elif image and line.startswith(" " * 10):
            rows[image] += " " + line.strip()
    return {image: [c.strip() for c in value.split(";") if c.strip()] for image, value in rows.items()}


class Notices(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(NOTICES, encoding="utf-8", newline="") as f:
            cls.text = f.read().replace("\r\n", "\n")
        cls.table = notices_table(cls.text)
        cls.sections = set(re.findall(r"\n\n\n([^\n]+)\n-+\n", cls.text))

    def test_every_image_lists_what_it_contains(self):
        for map_path in MAPS:
            image = os.path.basename(map_path)[: -len(".map")]
            with self.subTest(image=image):
                with open(map_path) as f:
                    text = f.read()
                linked = linked_from_elsewhere(text)
                unknown = [item for item in linked if components_of(item) is None]
                self.assertEqual(unknown, [], f"{map_path}: linked in from elsewhere, in no component of "
                                              f"{os.path.basename(__file__)}'s RULES; name it in {NOTICES}")
                found = {c for item in linked for c in components_of(item)}
                found = sorted(found | compiled_from_headers(text))
                self.assertIn(image, self.table, f"{NOTICES}: no row for bin\\{image}")
                self.assertEqual(sorted(self.table[image]), found, f"{NOTICES}: the row of bin\\{image}")

    def test_every_component_has_its_section(self):
        listed = {c for components in self.table.values() for c in components}
        self.assertEqual(sorted(listed - self.sections), [], f"{NOTICES}: components without a section")
        self.assertEqual(sorted(self.table), sorted(os.path.basename(m)[: -len(".map")] for m in MAPS),
                         f"{NOTICES}: rows for images that are not shipped")


if __name__ == "__main__":
    unittest.main()
