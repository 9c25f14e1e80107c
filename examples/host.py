"""A host in Python with nothing but the standard library.

usage: python3 examples/host.py build/default/bin/libquillfen.so.1
"""
import ctypes
import sys


def load(path):
    """The library at path, with the types of add and clear declared."""
    lib = ctypes.CDLL(path)
    lib.add.argtypes = [ctypes.c_double, ctypes.c_double, ctypes.POINTER(ctypes.c_double)]
    lib.add.restype = None
    lib.clear.argtypes = []
    lib.clear.restype = None
    return lib


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print("usage: python3 examples/host.py LIBRARY, such as build/default/bin/libquillfen.so.1",
              file=sys.stderr)
        sys.exit(2)
    lib = load(sys.argv[1])
    out = ctypes.c_double()
    lib.clear()
    lib.add(0.0, 0.9, ctypes.byref(out))
    print(out.value)  # 7200.0
    lib.add(100.0, 0.8, ctypes.byref(out))
    print(out.value)  # 699.9999999999977
    lib.add(200.0, 0.7, None)  # recorded; nothing is written
    lib.add(300.0, 0.6, ctypes.byref(out))
    print(out.value)  # 499.9999999999993
