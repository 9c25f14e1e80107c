"""python/ installed as a user installs it: a copy of the source tree,
`pip install --no-build-isolation --no-index ./python` into a fresh virtual
environment of this Python (with its site packages, for numpy), and the
package's tests run against what was installed; the library must be the copy
beside the extension.

usage: check_pip_install.py SOURCE_DIR BUILD_DIR SCRATCH_DIR VECTORS_TEXT"""

import os
import shutil
import subprocess
import sys

SOURCE, BUILD, SCRATCH, VECTORS = sys.argv[1:5]


def run(command, **kwargs):
    print("+", " ".join(command), flush=True)
    result = subprocess.run(command, **kwargs)
    if result.returncode != 0:
        sys.exit(f"check_pip_install.py: {command[0]} exited with {result.returncode}")


def main():
    shutil.rmtree(SCRATCH, ignore_errors=True)
    tree = os.path.join(SCRATCH, "quillfen")
    # What a fresh clone holds: no build trees, no leftovers of an earlier pip run.
    # The build tree may lie inside the source tree (a Debian build's obj-*), and this copy inside it.
    leftovers = shutil.ignore_patterns(".git", "build", "node_modules", "*.egg-info", "__pycache__")
    build_tree = os.path.realpath(BUILD)

    def ignore(folder, names):
        inside = {n for n in names if os.path.realpath(os.path.join(folder, n)) == build_tree}
        return set(leftovers(folder, names)) | inside

    shutil.copytree(SOURCE, tree, symlinks=True, ignore=ignore)
    venv = os.path.join(SCRATCH, "venv")
    run([sys.executable, "-m", "venv", "--system-site-packages", venv])
    python = os.path.join(venv, "bin", "python")
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH", "QUILLFEN_PACKAGE_DIR")}
    run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-cache-dir",
         "--disable-pip-version-check", "./python"], cwd=tree, env=env)

    installed = subprocess.run([python, "-c", "import os, quillfen; print(os.path.dirname(quillfen.__file__))"],
                               capture_output=True, text=True, cwd=SCRATCH, env=env).stdout.strip()
    if not installed.startswith(venv + os.sep):
        sys.exit(f"check_pip_install.py: the venv imports quillfen from {installed!r}, not from {venv}")
    # test_installed.py: the library loaded is the copy beside the extension.
    env.update(QUILLFEN_PACKAGE_DIR=os.path.dirname(installed), QUILLFEN_LIBRARY_DIR=installed,
               QUILLFEN_VECTORS_TEXT=VECTORS, PYTHONDONTWRITEBYTECODE="1")
    run([python, "-m", "pytest", "-q", "-rs", "-p", "no:cacheprovider", os.path.join(tree, "tests", "python")],
        cwd=SCRATCH, env=env)
    shutil.rmtree(SCRATCH)


if __name__ == "__main__":
    main()
