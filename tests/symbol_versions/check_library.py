"""The shared library exports add and clear only, both in the version node
QUILLFEN_1.0, and needs nothing at run time but the C library."""

import subprocess
import sys
import unittest

LIBRARY = sys.argv.pop(1)


def tool(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


class LibraryFile(unittest.TestCase):
    def test_exports_exactly_add_and_clear_in_their_version_node(self):
        # nm names each symbol with its version; "@@" marks the default one,
        # which unversioned references and dlsym bind to. The node itself
        # shows as an absolute symbol of its own name.
        symbols = {line.split()[-1] for line in tool("nm", "-D", "--defined-only", LIBRARY).splitlines()}
        self.assertEqual(symbols, {"add@@QUILLFEN_1.0", "clear@@QUILLFEN_1.0", "QUILLFEN_1.0"})

    def test_needs_only_the_c_library(self):
        dynamic = tool("readelf", "-d", LIBRARY)
        needed = {line.split("[")[1].rstrip("]") for line in dynamic.splitlines() if "(NEEDED)" in line}
        self.assertTrue(needed <= {"libc.so.6", "libm.so.6"}, needed)
        self.assertIn("Library soname: [libquillfen.so.1]", dynamic)


if __name__ == "__main__":
    unittest.main()
