"""The page on hosts in other languages shows the tested declarations as
they are: a fenced block right after a line

    <!-- verbatim from PATH -->

must be a run of whole, consecutive lines of PATH (relative to the source
folder), and every file named on the command line must be quoted so.

usage: check_hosts_page.py SOURCE_DIR PAGE [QUOTED_FILE...]

Standard library only."""

import difflib
import os
import re
import sys

MARK = re.compile(r"^<!-- verbatim from (\S+) -->$")
FENCE = re.compile(r"^```\w*$")


def blocks(page):
    """(line number of the mark, quoted path, block lines) for each mark."""
    with open(page, encoding="utf-8") as f:
        lines = f.read().splitlines()
    found = []
    for i, line in enumerate(lines):
        m = MARK.match(line)
        if not m:
            continue
        if i + 1 >= len(lines) or not FENCE.match(lines[i + 1]):
            found.append((i + 1, m.group(1), None))
            continue
        end = next((j for j in range(i + 2, len(lines)) if lines[j] == "```"), None)
        found.append((i + 1, m.group(1), None if end is None else lines[i + 2:end]))
    return found


def closest(block, text):
    """The run of text's lines most like the block, for the message."""
    best, start = 0.0, 0
    for s in range(max(1, len(text) - len(block) + 1)):
        ratio = difflib.SequenceMatcher(None, block, text[s:s + len(block)]).ratio()
        if ratio > best:
            best, start = ratio, s
    return start, text[start:start + len(block)]


def main():
    source_dir, page, required = sys.argv[1], sys.argv[2], sys.argv[3:]
    errors, quoted = [], set()
    for line, path, block in blocks(page):
        if block is None:
            errors.append(f"{page}:{line}: the mark is not followed by a complete fenced block")
            continue
        quoted.add(path)
        try:
            with open(os.path.join(source_dir, path), encoding="utf-8") as f:
                text = f.read().splitlines()
        except OSError as e:
            errors.append(f"{page}:{line}: {path}: {e.strerror}")
            continue
        if not block or not any(text[s:s + len(block)] == block for s in range(len(text))):
            start, near = closest(block, text)
            diff = difflib.unified_diff(near, block, f"{path} from line {start + 1}", page, lineterm="")
            errors.append(f"{page}:{line + 2}: the block is not a verbatim part of {path}:\n" + "\n".join(diff))
    for path in required:
        if path not in quoted:
            errors.append(f"{page}:1: no block is marked as taken from {path}")
    if errors:
        sys.exit("\n".join(errors))
    print(f"{page}: {len(quoted)} files quoted verbatim")


if __name__ == "__main__":
    main()
