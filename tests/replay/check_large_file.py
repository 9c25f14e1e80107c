"""quillfen-replay on a file larger than 2 GiB, which a 32-bit program reads
only with large-file support: a sample, then 3 GiB of a line too long. The
file is sparse, so it takes almost no room on disk, and the program stops
at the long line after reading 1 MiB of it.

usage: check_large_file.py FOLDER REPLAY [EMULATOR...]"""

import os
import subprocess
import sys

folder, replay, emulator = sys.argv[1], sys.argv[2], sys.argv[3:]
path = os.path.join(folder, "large.csv")
os.makedirs(folder, exist_ok=True)
with open(path, "wb") as f:
    f.write(b"time,level\n0,0.9\n")
    f.seek(3 << 30)
    f.write(b"\n100,0.8\n")
try:
    result = subprocess.run([*emulator, replay, path], capture_output=True)
finally:
    os.unlink(path)
out = result.stdout.replace(b"\r\n", b"\n").decode(errors="replace")
err = result.stderr.replace(b"\r\n", b"\n").decode(errors="replace")
expected = (1, "x,y,interval\n0,0.9,7200\n", f"{path}:3: line longer than 1048576 bytes\n")
if (result.returncode, out, err) != expected:
    sys.exit(f"{sys.argv[0]}: {replay} {path} gave\n  status {result.returncode}, output {out!r}, "
             f"messages {err!r}\nexpected\n  status {expected[0]}, output {expected[1]!r}, messages {expected[2]!r}")
