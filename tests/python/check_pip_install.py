"""python/ installed as a user installs it: a copy of the source tree,
`pip install --no-build-isolation --no-index ./python` into a fresh virtual
environment of this Python (with its site packages, for numpy), and the
package's tests run against what was installed, with the library beside the
extension and found there.

usage: check_pip_install.py SOURCE_DIR SCRATCH_DIR VECTORS_TEXT"""

import glob
import os
import shutil
import subprocess
import sys

SOURCE, SCRATCH, VECTORS = sys.argv[1:4]


def run(command, **kwargs):
    print("+", " ".join(command), flush=True)
    result = subprocess.run(command, **kwargs)
    if result.returncode != 0:
        sys.exit(f"check_pip_install.py: {command[0]} exited with {result.returncode}")


def main():
    shutil.rmtree(SCRATCH, ignore_errors=True)
    tree = os.path.join(SCRATCH, "quillfen")
    # What a fresh clone holds: no build trees, no leftovers of an earlier pip run.
    shutil.copytree(SOURCE, tree, symlinks=True,
                    ignore=shutil.ignore_patterns(".git", "build", "node_modules", "*.egg-info", "__pycache__"))
    venv = os.path.join(SCRATCH, "venv")
    run([sys.executable, "-m", "venv", "--system-site-packages", venv])
    python = os.path.join(venv, "bin", "python")
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "QUILLFEN_PACKAGE_DIR")}
    run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-cache-dir",
         "--disable-pip-version-check", "./python"], cwd=tree, env=env)

    installed = subprocess.run([python, "-c", "import os, quillfen; print(os.path.dirname(quillfen.__file__))"],
                               capture_output=True, text=True, cwd=SCRATCH, env=env).stdout.strip()
    if not installed.startswith(venv + os.sep):
        sys.exit(f"check_pip_install.py: the venv imports quillfen from {installed!r}, not from {venv}")
    extensions = glob.glob(os.path.join(installed, "_native*.so"))
    library = os.path.join(installed, "libquillfen.so.1")
    if len(extensions) != 1 or not os.path.isfile(library) or os.path.islink(library):
        sys.exit(f"check_pip_install.py: {installed} holds {sorted(os.listdir(installed))}; expected one "
                 "extension and the library libquillfen.so.1 beside it")
    ldd = subprocess.run(["ldd", extensions[0]], capture_output=True, text=True).stdout
    loaded = [line.split("=>")[1].split("(")[0].strip() for line in ldd.splitlines() if "libquillfen.so.1 =>" in line]
    if loaded != [library]:
        sys.exit(f"check_pip_install.py: {extensions[0]} loads {loaded}, not {library}:\n{ldd}")

    env.update(QUILLFEN_PACKAGE_DIR=os.path.dirname(installed), QUILLFEN_VECTORS_TEXT=VECTORS,
               PYTHONDONTWRITEBYTECODE="1")
    run([python, "-m", "pytest", "-q", "-rs", "-p", "no:cacheprovider", os.path.join(tree, "tests", "python")],
        cwd=SCRATCH, env=env)
    shutil.rmtree(SCRATCH)


if __name__ == "__main__":
    main()
