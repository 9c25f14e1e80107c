"""quillfen.add and quillfen.clear: the library's one window, as a host uses
it. Standard library only."""

import pytest
from conftest import bits

import quillfen


def test_shared_table_bit_for_bit(table):
    for name, steps in table:
        quillfen.add(-50.0, 0.95)  # left over unless clear() forgets it
        quillfen.clear()
        for step in steps:
            if step[0] == "clear":
                quillfen.clear()
            elif step[0] == "null":
                quillfen.add(step[1], step[2])
            else:
                assert bits(quillfen.add(step[1], step[2])) == bits(step[3]), f"{name}: add{step[1:3]}"


def test_integers_and_numpy_like_floats_are_doubles():
    class Level:
        def __float__(self):
            return 0.29

    quillfen.clear()
    assert bits(quillfen.add(0, 0.3)) == bits(1800.0)
    assert bits(quillfen.add(10, Level())) == bits(190.00000000000068)


@pytest.mark.parametrize("x, y, name", [
    ("0", 0.5, "x"),
    (0.0, None, "y"),
    (True, 0.5, "x"),
    (0.0, b"0.5", "y"),
])
def test_refuses_what_is_not_a_real_number(x, y, name):
    quillfen.clear()
    quillfen.add(0.0, 0.3)
    with pytest.raises(TypeError, match=f"add\\(\\): {name} must be a real number"):
        quillfen.add(x, y)
    # Nothing was recorded.
    assert bits(quillfen.add(10.0, 0.29)) == bits(190.00000000000068)


