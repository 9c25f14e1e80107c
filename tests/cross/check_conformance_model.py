"""The output of quillfen-conformance against the independent model, bit for
bit: the series it replayed is in the output itself, one call a line, as
`clear`, `add X Y RESULT` or `add X Y null` with every double as its 64 bits
in hex."""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "oracle"))
from model import Model  # noqa: E402


def double(hex_bits):
    return struct.unpack("<d", struct.pack("<Q", int(hex_bits, 16)))[0]


def bits(value):
    return "%016x" % struct.unpack("<Q", struct.pack("<d", value))[0]


def main(path):
    model = Model()
    adds = clears = nulls = 0
    with open(path, newline="") as lines:
        for number, line in enumerate(lines, 1):
            fields = line.rstrip("\n").split(" ")
            if fields == ["clear"]:
                model.clear()
                clears += 1
                continue
            if len(fields) != 4 or fields[0] != "add":
                sys.exit(f"{path}:{number}: not a call: {line!r}")
            x, y = double(fields[1]), double(fields[2])
            expected = model.add(x, y)
            if fields[3] == "null":
                nulls += 1
                continue
            adds += 1
            if fields[3] != bits(expected):
                sys.exit(f"{path}:{number}: add({x!r}, {y!r}) gave {double(fields[3])!r} ({fields[3]}), "
                         f"the model {expected!r} ({bits(expected)})")
    if adds + nulls < 10000 or clears == 0 or nulls == 0:
        sys.exit(f"{path}: only {adds} results, {nulls} null pointers, {clears} clears")
    print(f"{path}: {adds} results match the model ({nulls} null pointers, {clears} clears)")


if __name__ == "__main__":
    main(sys.argv[1])
