"""The Python host in examples/host.py, which docs/hosts.md shows: the page
quotes it verbatim, it prints what its comments say, and its load() gives
add and clear with declared types, exact results, a working clear and the
null result pointer. Standard library only."""

import ctypes
import difflib
import os
import re
import struct
import subprocess
import sys
import unittest

LIBRARY = sys.argv.pop(1)
SOURCE_DIR = sys.argv.pop(1)
HOST = os.path.join(SOURCE_DIR, "examples", "host.py")

sys.path.insert(0, os.path.dirname(HOST))
import host  # noqa: E402


def bits(value):
    return struct.pack("<d", value)


def host_text():
    with open(HOST, encoding="utf-8") as f:
        return f.read()


class Readme(unittest.TestCase):
    def test_readme_quotes_the_host_verbatim(self):
        readme = os.path.join(SOURCE_DIR, "docs", "hosts.md")
        with open(readme, encoding="utf-8") as f:
            text = f.read()
        blocks = [(text.count("\n", 0, m.start()) + 2, m.group(1))
                  for m in re.finditer(r"^```python\n(.*?)^```$", text, re.S | re.M)]
        self.assertTrue(blocks, f"{readme}: no Python block")
        line, block = blocks[0]
        if block != host_text():
            diff = difflib.unified_diff(host_text().splitlines(), block.splitlines(), HOST, readme, lineterm="")
            self.fail(f"{readme}:{line}: the Python block is not a copy of {HOST}:\n" + "\n".join(diff))


class Script(unittest.TestCase):
    def test_prints_what_its_comments_say(self):
        expected = re.findall(r"print\(out\.value\)  # (\S+)", host_text())
        self.assertTrue(expected)
        result = subprocess.run([sys.executable, HOST, LIBRARY], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.split(), expected)

    def test_without_one_library_prints_its_usage(self):
        for args in [[], [LIBRARY, LIBRARY]]:
            with self.subTest(args=args):
                result = subprocess.run([sys.executable, HOST, *args], capture_output=True, text=True)
                self.assertEqual((result.returncode, result.stdout), (2, ""))
                self.assertEqual(result.stderr,
                                 "usage: python3 examples/host.py LIBRARY, such as build/default/bin/libquillfen.so.1\n")


class Load(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lib = host.load(LIBRARY)

    def add(self, x, y):
        out = ctypes.c_double(-1.0)
        self.lib.add(x, y, ctypes.byref(out))
        return out.value

    def test_series_bit_for_bit_and_clear_starts_anew(self):
        cases = [
            ([(0, 0.9), (100, 0.8), (200, 0.7)], [7200.0, 699.9999999999977, 599.9999999999986]),
            ([(0, 0.3), (10, 0.29), (20, 0.28)], [1800.0, 190.00000000000068, 179.99999999999955]),
            ([(100, 0.35), (110, 0.34), (120, 0.33)], [1800.0, 240.00000000000307, 229.99999999999943]),
            ([(0, 0.5), (10, float("nan")), (20, 0.3)], [7200.0, 60.0, 60.0]),
        ]
        for samples, expected in cases:
            with self.subTest(samples=samples):
                # Left over from the case before unless clear() forgets it.
                self.add(-50.0, 0.95)
                self.lib.clear()
                self.assertEqual([bits(self.add(x, y)) for x, y in samples], [bits(e) for e in expected])

    def test_null_result_pointer_records_the_sample(self):
        self.lib.clear()
        self.assertIsNone(self.lib.add(0.0, 0.3, None))
        self.assertEqual(bits(self.add(10.0, 0.29)), bits(190.00000000000068))

    def test_declared_types_convert_and_refuse_arguments(self):
        # Integers become doubles only because argtypes says so.
        self.lib.clear()
        self.assertEqual([bits(self.add(0, 0.3)), bits(self.add(10, 0.29))], [bits(1800.0), bits(190.00000000000068)])
        with self.assertRaises(ctypes.ArgumentError):
            self.lib.add(0.0, 0.5, ctypes.byref(ctypes.c_int()))
        with self.assertRaises(ctypes.ArgumentError):
            self.lib.add("0", 0.5, None)


if __name__ == "__main__":
    unittest.main()
