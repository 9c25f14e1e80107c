"""Builds the extension of the package quillfen with the project's CMake: the library
libquillfen.so.1, with the project's flags, and the extension that links it.
Both go into the package, the library beside the extension, which finds it
there through its RUNPATH ($ORIGIN). Nothing is downloaded:

    pip install --no-build-isolation ./python

CMake, a C++20 compiler, Python's headers and CLI11 must be installed
(Debian: cmake g++ python3-dev libcli11-dev); numpy is needed at run time."""

import glob
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(PACKAGE_DIR)


def project_version():
    """The one version of the project, from project() in CMakeLists.txt."""
    path = os.path.join(SOURCE_DIR, "CMakeLists.txt")
    try:
        with open(path, encoding="utf-8") as f:
            found = re.search(r"^project\(Quillfen VERSION ([0-9.]+)", f.read(), re.M)
    except FileNotFoundError:
        sys.exit(f"{path}: missing; python/ is built from within the Quillfen source tree")
    if not found:
        sys.exit(f"{path}: no line 'project(Quillfen VERSION ...)' to take the version from")
    return found.group(1)


class CMakeBuild(build_ext):
    """The extension as the project's CMake builds it, instead of
    setuptools' own compiler calls."""

    def build_extension(self, ext):
        cmake = shutil.which("cmake")
        if cmake is None:
            sys.exit("quillfen: cmake is missing (Debian cmake); the package is built with the project's CMake")
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        stage = os.path.abspath(os.path.join(self.build_temp, "stage"))
        shutil.rmtree(stage, ignore_errors=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")
        commands = [
            [cmake, "-S", SOURCE_DIR, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
             f"-DPython_EXECUTABLE={sys.executable}", "-DQUILLFEN_PYTHON_INSTALL_DIR=.",
             "-DQUILLFEN_PYTHON_LIBRARY_BESIDE=ON"],
            [cmake, "--build", build, "--target", "quillfen_python", "--parallel", jobs],
            [cmake, "--install", build, "--component", "python", "--prefix", stage],
        ]
        for command in commands:
            print(" ".join(command), flush=True)
            subprocess.run(command, check=True)
        extension = glob.glob(os.path.join(stage, "quillfen", "_native*.so"))
        if len(extension) != 1:
            sys.exit(f"quillfen: expected one extension in {stage}/quillfen, found {extension}")
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(extension[0], target)
        shutil.copyfile(os.path.join(stage, "quillfen", "libquillfen.so.1"),
                        os.path.join(os.path.dirname(target), "libquillfen.so.1"))


# The metadata is in pyproject.toml; here only what it cannot say: the
# version from CMakeLists.txt and the extension built with CMake.
setup(
    version=project_version(),
    ext_modules=[Extension("quillfen._native", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
