#!/usr/bin/env python3
"""A stand-in for the replay program: prints the file named by
CANNED_OUTPUT as its output, writes the arguments it was given, as JSON,
to the file named by CANNED_ARGUMENTS, and exits with CANNED_STATUS
(default 0). It lets plot-replay be tested on output forms, such as the
series column's, that the replay program in this tree may not print yet."""

import json
import os
import sys

with open(os.environ["CANNED_ARGUMENTS"], "w", encoding="utf-8") as f:
    json.dump(sys.argv[1:], f)
with open(os.environ["CANNED_OUTPUT"], "rb") as f:
    sys.stdout.buffer.write(f.read())
sys.exit(int(os.environ.get("CANNED_STATUS", "0")))
