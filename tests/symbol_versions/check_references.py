"""The two builds of linked_host.c reference what they should: the one
linked against the library asks for add and clear in QUILLFEN_1.0, the one
linked against the unversioned stand-in for the plain names, as a host built
before the version node does. Without this, the run of the second would
prove nothing about old hosts."""

import subprocess
import sys
import unittest

VERSIONED_HOST, UNVERSIONED_HOST = sys.argv[1:3]
del sys.argv[1:3]


def undefined_references(program):
    """{name: version or None} of the program's undefined dynamic symbols
    among add and clear."""
    table = subprocess.run(["readelf", "-W", "--dyn-syms", program], check=True, capture_output=True,
                           text=True).stdout
    found = {}
    for line in table.splitlines():
        # POWER's ELFv2 puts "[<localentry>: 8]" before the section index,
        # so the name is found after "UND" rather than at a fixed column.
        fields = line.split()
        if "UND" in fields[6:-1]:
            name, _, version = fields[fields.index("UND", 6) + 1].partition("@")
            if name in ("add", "clear"):
                found[name] = version or None
    return found


class References(unittest.TestCase):
    def test_host_linked_now_asks_for_the_node(self):
        self.assertEqual(undefined_references(VERSIONED_HOST), {"add": "QUILLFEN_1.0", "clear": "QUILLFEN_1.0"})

    def test_host_linked_before_asks_for_plain_names(self):
        self.assertEqual(undefined_references(UNVERSIONED_HOST), {"add": None, "clear": None})


if __name__ == "__main__":
    unittest.main()
