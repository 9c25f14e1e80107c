"""A Windows build of the library as the loader of a clean Windows machine
sees it: imports from the operating system only, and exactly the expected
export table (names, and ordinals where they are fixed).

check_pe_file.py OBJDUMP DLL EXPORTS [IMPORTS], where EXPORTS is a
comma-separated list of NAME or NAME=ORDINAL, and IMPORTS, if given, a
comma-separated list of the only DLLs it may import from (any case); without
it, KERNEL32 and the C runtime that Windows ships."""

import re
import subprocess
import sys
import unittest

OBJDUMP, DLL, EXPORTS = sys.argv[1:4]
IMPORTS = sys.argv[4] if len(sys.argv) > 4 and not sys.argv[4].startswith("-") else None
del sys.argv[1:4 if IMPORTS is None else 5]

# KERNEL32 and the C runtime, old (msvcrt) or universal (api-ms-win-crt-*).
if IMPORTS is None:
    SYSTEM_DLL = re.compile(r"^(kernel32|msvcrt|api-ms-win-crt-[a-z0-9-]+)\.dll$", re.I)
else:
    SYSTEM_DLL = re.compile("^(" + "|".join(re.escape(name) for name in IMPORTS.split(",")) + ")$", re.I)


def headers():
    return subprocess.run([OBJDUMP, "-p", DLL], check=True, capture_output=True, text=True).stdout


def address_table_size(text):
    """Entries of the export address table, named or by ordinal only."""
    table = text.split("Export Address Table -- Ordinal Base", 1)[1]
    return len(re.findall(r"^\s+\[\s*\d+\] \+base\[\s*\d+\]", table.split("\n\n", 1)[0], re.M))


def exports(text):
    """{name: ordinal} from objdump's export table dump."""
    base = re.search(r"Ordinal Base\s+(\d+)", text)
    if base is None:
        return {}
    table = text.split("[Ordinal/Name Pointer] Table", 1)[1]
    names = {}
    for line in table.splitlines()[1:]:
        entry = re.match(r"\s+\[\s*(\d+)\]\s+(\S+)$", line)
        if entry is None:
            break
        names[entry.group(2)] = int(base.group(1)) + int(entry.group(1))
    return names


class PeFile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.text = headers()

    def test_imports_only_system_dlls(self):
        imported = re.findall(r"DLL Name:\s*(\S+)", self.text)
        self.assertIn("KERNEL32.dll", imported)
        others = [name for name in imported if not SYSTEM_DLL.match(name)]
        self.assertEqual(others, [], f"{DLL} needs DLLs that a clean Windows lacks")

    def test_export_table(self):
        found = exports(self.text)
        expected = [item.split("=") for item in EXPORTS.split(",")]
        self.assertEqual(sorted(found), sorted(name for name, *_ in expected), f"{DLL}: exported names")
        self.assertEqual(address_table_size(self.text), len(expected), f"{DLL}: entries by ordinal only")
        for name, *ordinal in expected:
            if ordinal:
                self.assertEqual(found[name], int(ordinal[0]), f"{DLL}: ordinal of {name}")

    def test_module_name(self):
        self.assertRegex(self.text, r"\nName\s+[0-9a-f]+\s+Quillfen\.dll\n", f"{DLL}: name in its export directory")


if __name__ == "__main__":
    unittest.main()
