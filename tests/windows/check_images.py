"""Every DLL and program of an unpacked Windows zip, read from its PE headers:
stripped (no COFF symbol table, no DWARF), dated SOURCE_DATE_EPOCH (the file
header and the export directory), with the loader's mitigations on
(DYNAMIC_BASE and NX_COMPAT; HIGH_ENTROPY_VA on 64-bit; NO_SEH or a SafeSEH
table on 32-bit, and then no handler registered on the stack), and a debug
link naming the .debug file beside it, which objdump follows to the DWARF.
The text files have Windows' line ends only.

check_images.py OBJDUMP FOLDER SOURCE_DATE_EPOCH, where FOLDER is the zip's
top folder with the debug zip unpacked over it."""

import glob
import os
import re
import struct
import subprocess
import sys
import unittest
import zlib

from pe_image import Pe

OBJDUMP, FOLDER, EPOCH = sys.argv[1:4]
del sys.argv[1:4]
EPOCH = int(EPOCH)

IMAGE_FILE_MACHINE_I386 = 0x14C
DYNAMIC_BASE, NX_COMPAT, NO_SEH, HIGH_ENTROPY_VA = 0x40, 0x100, 0x400, 0x20
TEXT_FILES = ("README.txt", "LICENSE", "THIRD-PARTY-NOTICES.txt")


def images():
    found = sorted(glob.glob(os.path.join(FOLDER, "bin", "*.dll")) + glob.glob(os.path.join(FOLDER, "bin", "*.exe")))
    if not found:
        raise SystemExit(f"{FOLDER}/bin: no .dll or .exe to check")
    return found


class Images(unittest.TestCase):
    def test_stripped_and_dated(self):
        for path in images():
            with self.subTest(image=os.path.basename(path)):
                pe = Pe(path)
                self.assertEqual(pe.symbols, 0, f"{path}: COFF symbols")
                if pe.symbol_table:
                    # What is left is the string table of the section names
                    # longer than eight bytes, and nothing else.
                    (size,) = struct.unpack_from("<I", pe.data, pe.symbol_table)
                    strings = pe.data[pe.symbol_table + 4 : pe.symbol_table + size].split(b"\0")[:-1]
                    names = sorted(name.decode() for name in strings)
                    self.assertEqual(names, sorted(n for n in pe.sections if len(n) > 8), f"{path}: string table")
                debug = sorted(name for name in pe.sections if name.startswith((".debug", ".zdebug", ".stab")))
                self.assertEqual(debug, [], f"{path}: debug sections")
                self.assertEqual(pe.timestamp, EPOCH, f"{path}: TimeDateStamp")
                export_rva, export_size = pe.directories[0]
                if export_size:
                    (stamp,) = struct.unpack_from("<I", pe.data, pe.at(export_rva) + 4)
                    self.assertEqual(stamp, EPOCH, f"{path}: export directory's TimeDateStamp")

    def test_loader_mitigations(self):
        for path in images():
            with self.subTest(image=os.path.basename(path)):
                pe = Pe(path)
                flags = pe.dll_characteristics
                wanted = DYNAMIC_BASE | NX_COMPAT
                if pe.machine != IMAGE_FILE_MACHINE_I386:
                    wanted |= HIGH_ENTROPY_VA
                self.assertEqual(flags & wanted, wanted, f"{path}: DllCharacteristics {flags:#x}")
                if pe.machine == IMAGE_FILE_MACHINE_I386 and not flags & NO_SEH:
                    load_config_rva, load_config_size = pe.directories[10]
                    self.assertTrue(load_config_size, f"{path}: neither NO_SEH nor a load configuration")
                    # SEHandlerTable and SEHandlerCount close the 32-bit structure's first 72 bytes.
                    table, count = struct.unpack_from("<II", pe.data, pe.at(load_config_rva) + 64)
                    self.assertTrue(table and count, f"{path}: neither NO_SEH nor a SafeSEH table")

    def test_no_handler_registered_under_no_seh(self):
        # On 32-bit Windows a frame's handler is registered by storing to
        # fs:[0]; Windows refuses to call one in an image marked NO_SEH.
        for path in images():
            pe = Pe(path)
            if pe.machine != IMAGE_FILE_MACHINE_I386 or not pe.dll_characteristics & NO_SEH:
                continue
            with self.subTest(image=os.path.basename(path)):
                code = subprocess.run([OBJDUMP, "-d", path], check=True, capture_output=True, text=True).stdout
                stores = re.findall(r"^.*\bmov[lw]?\s+\S+,%fs:0x0\s*$", code, re.M)
                self.assertEqual(stores, [], f"{path} is NO_SEH but registers a handler")

    def test_debug_link_finds_the_debug_file(self):
        for path in images():
            with self.subTest(image=os.path.basename(path)):
                pe = Pe(path)
                self.assertIn(".gnu_debuglink", sorted(pe.sections), f"{path}: no debug link")
                link = pe.section_bytes(".gnu_debuglink")
                name = link[: link.index(b"\0")].decode()
                self.assertEqual(name, os.path.basename(path) + ".debug", f"{path}: debug link's file name")
                (crc,) = struct.unpack_from("<I", link, (len(name) + 4) & ~3)
                debug_file = os.path.join(os.path.dirname(path), name)
                self.assertTrue(os.path.isfile(debug_file), f"{debug_file}: missing beside the image")
                with open(debug_file, "rb") as f:
                    self.assertEqual(zlib.crc32(f.read()), crc, f"{debug_file}: not the file the link names")
                debug = Pe(debug_file)
                self.assertIn(".debug_info", debug.sections, f"{debug_file}: no DWARF")
                self.assertGreater(debug.symbols, 0, f"{debug_file}: no symbol table")
                # What a debugger does: follow the link from the image.
                info = subprocess.run([OBJDUMP, "--dwarf=info", "--dwarf=follow-links", path],
                                      check=True, capture_output=True, text=True).stdout
                self.assertRegex(info, r"DW_AT_name\s*:.*\./(src|tools)/", f"{path}: objdump finds none of its own sources")

    def test_text_files_have_windows_line_ends(self):
        for name in TEXT_FILES:
            with self.subTest(file=name):
                with open(os.path.join(FOLDER, name), "rb") as f:
                    text = f.read()
                self.assertTrue(text.endswith(b"\r\n"), f"{name}: last line")
                bare = [n + 1 for n, line in enumerate(text.split(b"\r\n")) if b"\n" in line or b"\r" in line]
                self.assertEqual(bare, [], f"{name}: lines ending otherwise than in CR LF")


if __name__ == "__main__":
    unittest.main()
