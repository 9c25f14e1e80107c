"""The version resource of a Windows DLL or program, read back from the PE
file itself: the fixed file and product versions and the strings that
Explorer and installers show must be the project's.

check_version_resource.py IMAGE VERSION COPYRIGHT [NAME], where VERSION is
project()'s MAJOR.MINOR.PATCH, COPYRIGHT the line LICENSE starts with and
NAME the OriginalFilename expected (Quillfen.dll unless given), which IMAGE
must also be called; a NAME ending in .exe is an application."""

import os
import struct
import sys
import unittest

from pe_image import Pe

DLL, VERSION, COPYRIGHT = sys.argv[1:4]
given = sys.argv[4:5] if len(sys.argv) > 4 and not sys.argv[4].startswith("-") else []
ORIGINAL_FILENAME = given[0] if given else "Quillfen.dll"
del sys.argv[1 : 4 + len(given)]

RT_VERSION = 16
FIXED_SIGNATURE = 0xFEEF04BD
VFT_APP, VFT_DLL = 1, 2
FILE_TYPE = VFT_APP if ORIGINAL_FILENAME.lower().endswith(".exe") else VFT_DLL


def version_resource(path):
    """The bytes of the first RT_VERSION resource of a PE image."""
    pe = Pe(path)
    image, offset_of = pe.data, pe.at
    resource_rva, resource_size = pe.directories[2]
    if resource_size == 0:
        raise ValueError(f"{path}: the image has no resources")
    root = offset_of(resource_rva)

    def first_entry(directory, wanted=None):
        named, numbered = struct.unpack_from("<HH", image, directory + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", image, directory + 16 + 8 * i)
            if wanted is None or (not name & 0x80000000 and name == wanted):
                return target
        raise ValueError(f"{DLL}: no resource of type {wanted}")

    # type -> name -> language -> data entry
    entry = first_entry(root, RT_VERSION)
    for _ in range(2):
        entry = first_entry(root + (entry & 0x7FFFFFFF))
    data_rva, data_size = struct.unpack_from("<II", image, root + entry)
    start = offset_of(data_rva)
    return image[start : start + data_size]


def parse_block(data, at):
    """One VS_VERSIONINFO-style block: (key, value, children, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end : key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6 : key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    if kind == 1:  # text, value_length counts UTF-16 units including the NUL
        value = data[value_at : value_at + 2 * value_length].decode("utf-16-le").rstrip("\0")
        value_end = value_at + 2 * value_length
    else:
        value = data[value_at : value_at + value_length]
        value_end = value_at + value_length
    children = []
    child = (value_end + 3) & ~3
    while child < end:
        block = parse_block(data, child)
        children.append(block)
        child = (block[3] + 3) & ~3
    return key, value, children, end


class VersionResource(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        data = version_resource(DLL)
        cls.key, cls.fixed, children, _ = parse_block(data, 0)
        cls.strings = {}
        cls.translations = []
        for key, _, blocks, _ in children:
            for name, value, entries, _ in blocks:
                if key == "StringFileInfo":
                    cls.strings[name] = {k: v for k, v, _, _ in entries}
                elif key == "VarFileInfo" and name == "Translation":
                    cls.translations += struct.iter_unpack("<HH", value)

    def test_fixed_versions_are_the_projects(self):
        self.assertEqual(self.key, "VS_VERSION_INFO")
        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", self.fixed)
        self.assertEqual(signature, FIXED_SIGNATURE, f"{DLL}: VS_FIXEDFILEINFO signature")
        expected = [int(part) for part in VERSION.split(".")] + [0]
        for what, ms, ls in (("file", file_ms, file_ls), ("product", product_ms, product_ls)):
            found = [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]
            self.assertEqual(found, expected, f"{DLL}: fixed {what} version")
        file_type = struct.unpack_from("<I", self.fixed, 36)[0]
        self.assertEqual(file_type, FILE_TYPE, f"{DLL}: file type")

    def test_file_is_called_as_its_resource_says(self):
        self.assertEqual(os.path.basename(DLL), ORIGINAL_FILENAME)

    def test_strings(self):
        self.assertEqual(list(self.strings), ["040904b0"], f"{DLL}: string tables")
        self.assertEqual(self.translations, [(0x409, 1200)], f"{DLL}: translation of the string table")
        strings = self.strings["040904b0"]
        for name, value in (("FileVersion", VERSION), ("ProductVersion", VERSION),
                            ("ProductName", "Quillfen"), ("OriginalFilename", ORIGINAL_FILENAME),
                            ("LegalCopyright", COPYRIGHT)):
            with self.subTest(name=name):
                self.assertEqual(strings.get(name), value, f"{DLL}: {name}")
        self.assertTrue(strings.get("FileDescription"), f"{DLL}: FileDescription is missing or empty")


if __name__ == "__main__":
    unittest.main()
