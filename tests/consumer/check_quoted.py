"""check_quoted.py DOC FILE: DOC shows FILE whole, as one fenced code block,
so that the file the tests build is the one a reader copies."""

import re
import sys

doc, path = sys.argv[1:3]
with open(doc, encoding="utf-8") as f:
    text = f.read()
with open(path, encoding="utf-8") as f:
    quoted = f.read()
blocks = [m.group(1) for m in re.finditer(r"^```[a-z]*\n(.*?)^```$", text, re.S | re.M)]
if quoted not in blocks:
    sys.exit(f"{doc}: no code block is a copy of {path}:\n{quoted}")
