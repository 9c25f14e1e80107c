"""Runs an example host and requires it to print, line by line, what the
comments of its printing lines say.

usage: check_example_output.py SOURCE REGEX COMMAND [ARG...]

REGEX matches a printing line of SOURCE; its one group is the output the
line's comment promises. Standard library only."""

import re
import subprocess
import sys


def main():
    source, pattern, command = sys.argv[1], re.compile(sys.argv[2]), sys.argv[3:]
    with open(source, encoding="utf-8") as f:
        promised = [(number, m.group(1)) for number, line in enumerate(f, 1) if (m := pattern.search(line))]
    if not promised:
        sys.exit(f"{source}:1: no line matches {pattern.pattern!r}")
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"{source}: {' '.join(command)} exited with {run.returncode}:\n{run.stderr}")
    printed = run.stdout.splitlines()
    for i, (number, expected) in enumerate(promised):
        got = printed[i] if i < len(printed) else "nothing"
        if got != expected:
            sys.exit(f"{source}:{number}: the comment says {expected}, the program printed {got}")
    if len(printed) > len(promised):
        sys.exit(f"{source}: printed more lines than its comments say: {printed[len(promised):]}")
    print(f"{source}: printed what its {len(promised)} comments say")


if __name__ == "__main__":
    main()
