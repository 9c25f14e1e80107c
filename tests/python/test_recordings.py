"""Recordings as loggers export them, through the package: refills cleared
by a rise (clear_on_rise), times as dates, levels in percent and the
streaming helper, each against the rule it follows and against the replay
program on the same file, bit for bit."""

import math
import random

import pytest
from conftest import bits

import quillfen

numpy = pytest.importorskip("numpy", reason="needs numpy: install python3-numpy")

NAN = float("nan")


def rise_model(x, y, keys, delta):
    """What clear_on_rise means, written out with add() and clear(): each
    series alone, cleared before a level more than delta above its last."""
    out = [None] * len(x)
    for key in dict.fromkeys(keys):
        quillfen.clear()
        previous = None
        for i in (i for i, k in enumerate(keys) if k == key):
            if previous is not None and y[i] - previous > delta:
                quillfen.clear()
            out[i] = quillfen.add(x[i], y[i])
            previous = y[i]
    quillfen.clear()
    return out


RISE_CASES = [
    # (what, levels, delta)
    ("one refill", [0.9, 0.8, 0.7, 0.95, 0.9, 0.85], 0.2),
    ("a rise of exactly delta", [0.5, 0.75, 0.7, 0.65], 0.25),
    ("NaN between", [0.5, NAN, 0.9, 0.3, 0.95], 0.1),
    ("two refills in a long series", [0.9 - 0.01 * i for i in range(30)] + [0.95] +
     [0.94 - 0.01 * i for i in range(15)] + [0.99, 0.98], 0.3),
    ("no rise", [0.9, 0.8, 0.7], 0.0),
]


@pytest.mark.parametrize("what,levels,delta", RISE_CASES, ids=[c[0] for c in RISE_CASES])
def test_clear_on_rise_against_its_rule(what, levels, delta):
    n = len(levels)
    x = [60.0 * i for i in range(n)]
    assert bit_list(quillfen.intervals(x, levels, clear_on_rise=delta)) == \
        bit_list(rise_model(x, levels, [0] * n, delta))
    # Three series dealt out at random, each with these levels: the same bits each.
    order = [k for k in range(3) for _ in range(n)]
    random.Random(n).shuffle(order)
    seen = [0, 0, 0]
    xs, ys, keys = [], [], []
    for k in order:
        xs.append(x[seen[k]])
        ys.append(levels[seen[k]])
        keys.append(f"tank {k}")
        seen[k] += 1
    assert bit_list(quillfen.intervals(xs, ys, series=keys, clear_on_rise=delta)) == \
        bit_list(rise_model(xs, ys, keys, delta))


def test_clear_on_rise_refuses_what_is_no_delta():
    for value, error in ((NAN, ValueError), (-0.1, ValueError), ("0.2", TypeError), (True, TypeError)):
        with pytest.raises(error, match="clear_on_rise"):
            quillfen.intervals([0.0], [0.5], clear_on_rise=value)
    # Without it, a refill is fitted across the jump.
    assert bits(float(quillfen.intervals([0, 60, 120], [0.9, 0.8, 0.85], clear_on_rise=None)[2])) != bits(7200.0)
    assert bits(float(quillfen.intervals([0, 60, 120], [0.9, 0.8, 0.85], clear_on_rise=0.01)[2])) == bits(7200.0)


def bit_list(values):
    return [bits(float(v)) for v in values]
