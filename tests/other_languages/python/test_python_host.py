"""The Python host in examples/host.py, which docs/hosts.md shows: the page
quotes it verbatim, it prints what its comments say, and its load() gives
add and clear with declared types, exact results, a working clear and the
null result pointer; its Tanks gives each of the shared table's series,
interleaved, the bits that series gives alone. Standard library only.

usage: test_python_host.py LIBRARY SOURCE_DIR VECTORS_TEXT"""

import collections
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
VECTORS = sys.argv.pop(1)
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


def read_table(path):
    """{series: [(line, op, x, y, expected bits)]}, in the table's order."""
    series, name = {}, None
    with open(path, encoding="utf-8") as f:
        for number, text in enumerate(f, 1):
            op, _, rest = text.rstrip("\n").partition(" ")
            fields = rest.split(" ")
            if op == "series":
                name = rest
                series[name] = []
            elif op == "clear" and not rest:
                series[name].append((number, op, None, None, None))
            elif op in ("add", "null") and len(fields) == (3 if op == "add" else 2):
                x, y = from_bits(fields[0]), from_bits(fields[1])
                series[name].append((number, op, x, y, fields[2] if op == "add" else None))
            else:
                raise ValueError(f"{path}:{number}: not a step of the table: {text!r}")
    return series


def interleaved(series, run):
    """(name, step) for every step, runs of up to `run` steps of each series
    in turn, each series' own steps in their order."""
    queues = {name: collections.deque(steps) for name, steps in series.items()}
    while queues:
        for name in list(queues):
            for _ in range(run):
                if queues[name]:
                    yield name, queues[name].popleft()
            if not queues[name]:
                del queues[name]


def long_series():
    """(tank, x, y): three tanks of forty samples each, interleaved one by one
    and in runs. The same rows as the other hosts' tests."""
    rows, count, k = [], [0, 0, 0], 0
    while min(count) < 40:
        tank = (k % 7) % 3
        k += 1
        if count[tank] < 40:
            i = count[tank]
            rows.append((tank, 10.0 * i + tank, ((i * 37 + tank * 11) % 50) / 50.0 + 0.05))
            count[tank] += 1
    return rows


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
        cls.table = read_table(VECTORS)

    def test_interleaved_table_gives_each_tank_its_series_bits(self):
        # One step of each series in turn changes the tank on every call;
        # runs of three leave the window in place between a tank's samples.
        for run in (1, 3):
            with self.subTest(run=run):
                self.lib.add(0.0, 0.9, None)  # belongs to no tank
                tanks = host.Tanks(self.lib)
                wrong, adds = [], 0
                for name, (line, op, x, y, expected) in interleaved(self.table, run):
                    if op == "clear":
                        tanks.clear(name)
                        continue
                    got = tanks.add(name, x, y)
                    if op == "add":
                        adds += 1
                        if hex_bits(got) != expected:
                            wrong.append(f"{VECTORS}:{line}: {name}: {got!r}, expected {from_bits(expected)!r}")
                self.assertGreater(adds, 0)
                self.assertEqual(wrong, [])

    def test_long_series_agree_with_each_series_alone(self):
        # Forty samples a tank wrap each tank's nine-sample ring several times.
        rows = long_series()
        alone = {}
        for tank in sorted({t for t, _, _ in rows}):
            self.lib.clear()
            alone[tank] = []
            for t, x, y in rows:
                if t == tank:
                    out = ctypes.c_double(-1.0)
                    self.lib.add(x, y, ctypes.byref(out))
                    alone[tank].append(out.value)
        tanks = host.Tanks(self.lib)
        got = {tank: [] for tank in alone}
        for tank, x, y in rows:
            got[tank].append(tanks.add(tank, x, y))
        for tank in alone:
            self.assertEqual([hex_bits(g) for g in got[tank]], [hex_bits(a) for a in alone[tank]], f"tank {tank}")

    def test_keys_are_dict_keys(self):
        tanks = host.Tanks(self.lib)
        with self.assertRaises(TypeError):
            tanks.add(["north"], 0.0, 0.9)
        # 1 and "1" are two tanks: the second sample of each is a first
        # sample of its own series' line, not an extrapolation of the other's.
        self.assertEqual(bits(tanks.add(1, 0.0, 0.9)), bits(7200.0))
        self.assertEqual(bits(tanks.add("1", 0.0, 0.3)), bits(1800.0))
        self.assertEqual(bits(tanks.add(1, 100.0, 0.8)), bits(699.9999999999977))
        self.assertEqual(bits(tanks.add("1", 10.0, 0.29)), bits(190.00000000000068))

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
