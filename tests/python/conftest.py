"""What the tests of the Python package share: the package under test, and
the shared table of series as text (build/<preset>/vectors/add_vectors.txt).

QUILLFEN_VECTORS_TEXT names the table; QUILLFEN_PACKAGE_DIR, when set, is the
folder the package must be imported from, so that a copy elsewhere on the
path is never what is tested."""

import os
import struct

import pytest

# Under the sanitize preset the interpreter was started with AddressSanitizer's
# shared runtime preloaded (tests/python/CMakeLists.txt); the programs that
# the tests run are linked with a runtime of their own and refuse a second.
if "libclang_rt.asan" in os.environ.get("LD_PRELOAD", ""):
    del os.environ["LD_PRELOAD"]


def bits(value):
    return struct.pack("<d", value)


def bit_list(values):
    return [bits(float(v)) for v in values]


# Four samples falling 0.1 each 100, for tables of which keys are one series.
FOUR = [(0, 0.9), (100, 0.8), (200, 0.7), (300, 0.6)]


def results_of_groups(groups):
    """The bits of each sample of FOUR, groups[i] naming its series: the
    result of its place in its own series, fed alone."""
    import quillfen

    want = []
    for i, group in enumerate(groups):
        quillfen.clear()
        for j in range(i + 1):
            if groups[j] == group:
                last = quillfen.add(*FOUR[j])
        want.append(last)
    return bit_list(want)


def _double(text):
    return struct.unpack("<d", bytes.fromhex(text)[::-1])[0]


def read_table(path):
    """[(name, steps)], each step ("add", x, y, expected), ("null", x, y) or ("clear",)."""
    series = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, start=1):
            word, _, rest = line.rstrip("\n").partition(" ")
            if word == "series":
                series.append((rest, []))
            elif word in ("add", "null") and series:
                series[-1][1].append((word, *(_double(v) for v in rest.split())))
            elif word == "clear" and series:
                series[-1][1].append(("clear",))
            else:
                raise ValueError(f"{path}:{number}: not a step of the table: {line!r}")
    return series


@pytest.fixture(scope="session")
def table():
    path = os.environ.get("QUILLFEN_VECTORS_TEXT")
    if not path:
        pytest.fail("QUILLFEN_VECTORS_TEXT is not set: it names the shared table as text, "
                    "build/default/vectors/add_vectors.txt after a build")
    series = read_table(path)
    assert len(series) > 20, f"{path}: only {len(series)} series"
    return series


@pytest.fixture(scope="session", autouse=True)
def package_under_test():
    import quillfen

    expected = os.environ.get("QUILLFEN_PACKAGE_DIR")
    found = os.path.dirname(os.path.dirname(os.path.realpath(quillfen.__file__)))
    if expected and found != os.path.realpath(expected):
        pytest.fail(f"quillfen was imported from {found}, not from {expected}")
    return quillfen
