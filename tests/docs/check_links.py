"""Every relative link of README.md and docs/*.md resolves: the file or
folder it names exists, and an anchor (#...) names a heading of the page it
points into, as the repository's web view makes them. Links to other sites
are not followed.

check_links.py SOURCE_DIR"""

import glob
import os
import re
import sys
import unittest

SOURCE_DIR = os.path.abspath(sys.argv.pop(1))

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"^```")


def pages():
    return [os.path.join(SOURCE_DIR, "README.md")] + sorted(glob.glob(os.path.join(SOURCE_DIR, "docs", "*.md")))


def lines_outside_code(path):
    """(line number, text) of each line that is not inside a fenced block."""
    inside = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if FENCE.match(line):
                inside = not inside
            elif not inside:
                yield number, line


def anchor_of(heading):
    """The anchor the web view gives a heading: lower case, punctuation but
    '-' and '_' dropped, spaces made '-'."""
    text = re.sub(r"`", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    found = set()
    for _, line in lines_outside_code(path):
        heading = re.match(r"^#{1,6} (.*)$", line)
        if heading:
            anchor = anchor_of(heading.group(1))
            n = 1
            while anchor in found:  # repeated headings get -1, -2, ...
                anchor = f"{anchor_of(heading.group(1))}-{n}"
                n += 1
            found.add(anchor)
    return found


class Links(unittest.TestCase):
    def test_every_relative_link_resolves(self):
        broken = []
        for page in pages():
            for number, line in lines_outside_code(page):
                for target in LINK.findall(line):
                    if re.match(r"^[a-z]+:", target):
                        continue
                    path, _, anchor = target.partition("#")
                    resolved = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
                    where = f"{os.path.relpath(page, SOURCE_DIR)}:{number}"
                    if not resolved.startswith(SOURCE_DIR):
                        broken.append(f"{where}: {target} points outside the repository")
                    elif not os.path.exists(resolved):
                        broken.append(f"{where}: {target}: no such file")
                    elif anchor and not resolved.endswith(".md"):
                        broken.append(f"{where}: {target}: an anchor into a file that is not a page")
                    elif anchor and anchor not in anchors(resolved):
                        broken.append(f"{where}: {target}: {os.path.relpath(resolved, SOURCE_DIR)} "
                                      f"has no heading with the anchor #{anchor}")
        if broken:
            self.fail("broken links:\n" + "\n".join(broken))

    def test_every_page_is_listed_in_the_readme(self):
        with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        missing = [os.path.relpath(p, SOURCE_DIR) for p in pages()[1:]
                   if f"]({os.path.relpath(p, SOURCE_DIR)})" not in readme]
        if missing:
            self.fail("README.md: pages missing from its table of pages: " + ", ".join(missing))


if __name__ == "__main__":
    unittest.main()
