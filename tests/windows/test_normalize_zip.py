"""packaging/windows/normalize_zip.py on zips that hold the same files but
were written differently: in another order, at other times, under another
time zone's DOS dates, with other modes and with the extra fields of
another user. Normalized, they are the same bytes, dated SOURCE_DATE_EPOCH
in UTC.

test_normalize_zip.py NORMALIZE_ZIP"""

import os
import runpy
import struct
import sys
import tempfile
import time
import unittest
import zipfile

# Fourteen hours ahead of UTC: a date taken from local time shows.
os.environ["TZ"] = "Pacific/Kiritimati"
time.tzset()
NORMALIZE = runpy.run_path(sys.argv.pop(1))["normalize"]

FILES = {
    "Quillfen-1.0.0-win32/bin/Quillfen.dll": b"MZ" + bytes(range(256)) * 4,
    "Quillfen-1.0.0-win32/LICENSE": b"MIT License\r\n",
    "Quillfen-1.0.0-win32/include/quillfen.h": b"void clear(void);\r\n" * 20,
}
EPOCH = 1798107009  # 2026-12-24 10:10:09 UTC, odd: DOS dates count in steps of two seconds


def uid_gid_field(uid, gid):
    """Info-ZIP's 0x7875 extra field, as archivers on Unix write it."""
    return struct.pack("<HHBB", 0x7875, 11, 1, 4) + struct.pack("<I", uid) + struct.pack("<BI", 4, gid)


def write(path, order, date, mode, uid, folders):
    with zipfile.ZipFile(path, "w") as z:
        if folders:
            for folder in ("Quillfen-1.0.0-win32/", "Quillfen-1.0.0-win32/bin/"):
                info = zipfile.ZipInfo(folder, date)
                info.external_attr = (0o040000 | mode | 0o111) << 16
                z.writestr(info, b"")
        for name in order:
            info = zipfile.ZipInfo(name, date)
            info.external_attr = (0o100000 | mode) << 16
            info.extra = uid_gid_field(uid, uid)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, FILES[name], compresslevel=1)


class NormalizeZip(unittest.TestCase):
    def test_differently_written_zips_become_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as scratch:
            one, other = os.path.join(scratch, "one.zip"), os.path.join(scratch, "other.zip")
            write(one, sorted(FILES), (2026, 12, 24, 10, 10, 8), 0o644, 0, folders=False)
            write(other, sorted(FILES, reverse=True), (2026, 12, 25, 0, 10, 8), 0o600, 65534, folders=True)
            for path in (one, other):
                NORMALIZE(path, EPOCH)
            with open(one, "rb") as a, open(other, "rb") as b:
                self.assertEqual(a.read(), b.read())
            with zipfile.ZipFile(one) as z:
                infos = z.infolist()
                self.assertEqual([i.filename for i in infos], sorted(i.filename for i in infos))
                self.assertIn("Quillfen-1.0.0-win32/include/", [i.filename for i in infos])
                for info in infos:
                    with self.subTest(entry=info.filename):
                        self.assertEqual(info.date_time, (2026, 12, 24, 10, 10, 8))
                        self.assertEqual(info.extra, b"")
                        mode = info.external_attr >> 16 & 0o777
                        executable = info.filename.endswith(("/", ".dll"))
                        self.assertEqual(mode, 0o755 if executable else 0o644)
                        if not info.filename.endswith("/"):
                            self.assertEqual(z.read(info), FILES[info.filename])

    def test_an_entry_stored_twice_is_refused(self):
        with tempfile.TemporaryDirectory() as scratch:
            path = os.path.join(scratch, "twice.zip")
            with zipfile.ZipFile(path, "w") as z:
                z.writestr("a/LICENSE", b"one")
                z.writestr("a/LICENSE", b"two")
            with self.assertRaises(SystemExit) as raised:
                NORMALIZE(path, EPOCH)
            self.assertIn("a/LICENSE", str(raised.exception))


if __name__ == "__main__":
    unittest.main()
