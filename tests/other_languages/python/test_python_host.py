"""The Python host in examples/host.py, which docs/hosts.md shows: the page
quotes it verbatim, it prints what its comments say, and its load() gives
add and clear with declared types, exact results, a working clear and the
null result pointer; its Tanks gives each of the shared table's series,
interleaved in the shared orders, the bits that series gives alone, and
holds the rule of what is one series. Standard library only.

usage: test_python_host.py LIBRARY SOURCE_DIR INTERLEAVED_TEXT"""

import ctypes
import math
import difflib
import os
import re
import struct
import subprocess
import sys
import unittest

LIBRARY = sys.argv.pop(1)
SOURCE_DIR = sys.argv.pop(1)
ORDERS = sys.argv.pop(1)
HOST = os.path.join(SOURCE_DIR, "examples", "host.py")

sys.path.insert(0, os.path.dirname(HOST))
import host  # noqa: E402


def bits(value):
    return struct.pack("<d", value)


def hex_bits(value):
    """The table's form: the 64 bits as 16 hex digits, most significant first."""
    return struct.pack(">d", value).hex()


def from_bits(hex_digits):
    return struct.unpack(">d", bytes.fromhex(hex_digits))[0]


def read_orders(path):
    """[(name, [(line, op, key, x, y, expected bits)])]: the orders of
    interleaved.txt, a stray sample's key None."""
    orders = []
    with open(path, encoding="utf-8") as f:
        for number, text in enumerate(f, 1):
            op, *fields = text.rstrip("\n").split(" ")
            if op == "order" and len(fields) == 2:
                orders.append((fields[0], []))
                continue
            shape = {"stray": 2, "add": 4, "null": 3, "clear": 1}.get(op)
            if shape != len(fields) or not orders:
                raise ValueError(f"{path}:{number}: not a line of the orders: {text!r}")
            key = None if op == "stray" else fields.pop(0)
            x, y = (from_bits(f) for f in fields[:2]) if len(fields) >= 2 else (None, None)
            orders[-1][1].append((number, op, key, x, y, fields[2] if op == "add" else None))
    return orders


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
        expected = re.findall(r"print\(.*\)  # (\S+)", host_text())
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


class Tanks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lib = host.load(LIBRARY)
        cls.orders = read_orders(ORDERS)

    def test_interleaved_orders_give_each_tank_its_series_bits(self):
        # Every order of the shared text, each on a new Tanks: the table's
        # series and the long series, interleaved one by one and in runs.
        for name, rows in self.orders:
            with self.subTest(order=name):
                tanks = host.Tanks(self.lib)
                wrong, adds = [], 0
                for line, op, key, x, y, expected in rows:
                    if op == "stray":
                        self.lib.add(x, y, None)  # belongs to no tank
                    elif op == "clear":
                        tanks.clear(key)
                    else:
                        got = tanks.add(key, x, y)
                        if op == "add":
                            adds += 1
                            if hex_bits(got) != expected:
                                wrong.append(f"{ORDERS}:{line}: key {key}: {got!r}, expected {from_bits(expected)!r}")
                self.assertGreater(adds, 0)
                self.assertEqual(wrong, [])

    def test_keys_are_dict_keys(self):
        tanks = host.Tanks(self.lib)
        with self.assertRaises(TypeError):
            tanks.add(["north"], 0.0, 0.9)
        # Each case: two keys, a sample of each in turn; the second sample of
        # the first key is a line through both first samples if the two
        # are one series, through its own first sample alone if not.
        one, two = 733.3333333333306, 699.9999999999977
        cases = [
            ("1, 1.0 and True are one series", 1, 1.0, one),
            ("True and 1", True, 1, one),
            ("NaN objects are one series", float("nan"), float("-nan"), one),
            ("math.nan and a NaN made otherwise", math.nan, float("inf") - float("inf"), one),
            ("2**53 and 2**53 + 1 are two", 2**53, 2**53 + 1, two),
            ("big integers are two", 2**64 + 1, 2**64, two),
            ("0 and -0.0 are one", 0, -0.0, one),
            ("'north' and 'North' are two", "north", "North", two),
        ]
        for what, first, second, expected in cases:
            with self.subTest(what):
                tanks = host.Tanks(self.lib)
                got = [tanks.add(first, 0.0, 0.9), tanks.add(second, 50.0, 0.95), tanks.add(first, 100.0, 0.8)]
                self.assertEqual(bits(got[2]), bits(expected))

    def test_keys_of_two_types_that_print_alike_are_refused(self):
        cases = [
            (1, "1", "series keys 1 (int) and '1' (str) print alike; at sample 2"),
            ("1", 1, "series keys '1' (str) and 1 (int) print alike; at sample 2"),
            (1.0, "1.0", "series keys 1.0 (float) and '1.0' (str) print alike; at sample 2"),
            (float("nan"), "nan", "series keys nan (float) and 'nan' (str) print alike; at sample 2"),
            ("nan", float("nan"), "series keys 'nan' (str) and nan (float) print alike; at sample 2"),
            (None, "None", "series keys None (NoneType) and 'None' (str) print alike; at sample 2"),
        ]
        for first, second, message in cases:
            with self.subTest(first=first, second=second):
                tanks = host.Tanks(self.lib)
                tanks.add(first, 0.0, 0.9)
                tanks.add("other", 0.0, 0.3)
                with self.assertRaises(ValueError) as caught:
                    tanks.add(second, 100.0, 0.8)
                self.assertEqual(str(caught.exception), message)
                # Refused before anything reached the library: the first
                # key's series goes on.
                self.assertEqual(bits(tanks.add(first, 100.0, 0.8)), bits(699.9999999999977))

    def test_two_tanks_objects_share_the_window_safely(self):
        first, second = host.Tanks(self.lib), host.Tanks(self.lib)
        got = [first.add("north", 0.0, 0.9), second.add("south", 0.0, 0.3),
               first.add("north", 100.0, 0.8), second.add("south", 10.0, 0.29)]
        self.assertEqual([bits(g) for g in got],
                         [bits(e) for e in (7200.0, 1800.0, 699.9999999999977, 190.00000000000068)])

    def test_a_refused_sample_leaves_the_tank_as_it_was(self):
        tanks = host.Tanks(self.lib)
        tanks.add("north", 0.0, 0.9)
        with self.assertRaises(ctypes.ArgumentError):
            tanks.add("north", "100", 0.8)
        self.assertEqual(bits(tanks.add("north", 100.0, 0.8)), bits(699.9999999999977))


if __name__ == "__main__":
    unittest.main()
