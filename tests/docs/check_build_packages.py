"""The line that installs what every build needs (`apt-get install
build-essential ...`) names the same packages on every page that shows it:
README.md and docs/*.md each repeat it beside the lines of their own
subject, and a package added to one (libcli11-dev, once) is easily missed in
another.

check_build_packages.py SOURCE_DIR"""

import collections
import glob
import os
import re
import sys
import unittest

SOURCE_DIR = os.path.abspath(sys.argv.pop(1))

LINE = re.compile(r"apt-get install (build-essential\b[^#\n]*)")


class BuildPackages(unittest.TestCase):
    def test_every_page_names_the_same_packages(self):
        found = collections.defaultdict(list)  # the packages, sorted -> where
        pages = [os.path.join(SOURCE_DIR, "README.md")] + sorted(glob.glob(os.path.join(SOURCE_DIR, "docs", "*.md")))
        for page in pages:
            with open(page, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    match = LINE.search(line)
                    if match:
                        packages = " ".join(sorted(match.group(1).split()))
                        found[packages].append(f"{os.path.relpath(page, SOURCE_DIR)}:{number}")
        self.assertTrue(found, "no page shows the packages of every build")
        if len(found) > 1:
            self.fail("the packages of every build differ between the pages:\n" +
                      "\n".join(f"  {packages}: {', '.join(where)}" for packages, where in sorted(found.items())))


if __name__ == "__main__":
    unittest.main()
