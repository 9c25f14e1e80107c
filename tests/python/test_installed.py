"""The package as cmake --install lays it out: the extension loads the
library from the prefix's library folder (QUILLFEN_LIBRARY_DIR), through its
relative RUNPATH, and the pure-Python files and py.typed are beside it."""

import os

import pytest

import quillfen

if "QUILLFEN_LIBRARY_DIR" not in os.environ:
    pytest.skip("for an installed package: QUILLFEN_LIBRARY_DIR names the library folder it must load from",
                allow_module_level=True)


def loaded_libraries():
    with open("/proc/self/maps", encoding="utf-8") as maps:
        return {line.split()[-1] for line in maps if "libquillfen.so" in line}


def test_loads_the_installed_library():
    quillfen.add(0.0, 0.5)
    expected = os.path.realpath(os.path.join(os.environ["QUILLFEN_LIBRARY_DIR"], "libquillfen.so.1"))
    assert {os.path.realpath(path) for path in loaded_libraries()} == {expected}


def test_package_files():
    folder = os.path.dirname(quillfen.__file__)
    assert {"__init__.py", "_arrays.py", "py.typed"} <= set(os.listdir(folder))
