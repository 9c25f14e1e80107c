"""Rewrites a zip so that its bytes depend on the files in it and on
SOURCE_DATE_EPOCH alone: entries in name order, every one dated
SOURCE_DATE_EPOCH in UTC (a zip's DOS dates have no time zone, so the
writer's local time would otherwise go in), fixed modes (0755 for folders,
.exe and .dll, 0644 for the rest, whatever the umask), no extra fields (the
builder's uid and gid, local timestamps) and one compression level.

normalize_zip.py SOURCE_DATE_EPOCH ZIP..."""

import os
import sys
import time
import zipfile


def dos_date(epoch):
    # DOS dates count in two-second steps; rounding down keeps the date the
    # same for every entry.
    return time.gmtime(epoch - epoch % 2)[:6]


def mode_of(name):
    if name.endswith("/") or name.lower().endswith((".exe", ".dll")):
        return 0o755
    return 0o644


def normalize(path, epoch):
    with zipfile.ZipFile(path) as source:
        entries = [(info.filename, source.read(info)) for info in source.infolist()]
    names = [name for name, _ in entries]
    duplicates = sorted({name for name in names if names.count(name) > 1})
    if duplicates:
        raise SystemExit(f"{path}: entries stored twice: {', '.join(duplicates)}")
    # Every folder gets an entry of its own, so that the listing does not
    # depend on whether the writer stored them.
    folders = {name[: i + 1] for name, _ in entries for i, c in enumerate(name) if c == "/"}
    contents = dict(entries)
    for folder in folders:
        contents.setdefault(folder, b"")
    scratch = path + ".normalizing"
    with zipfile.ZipFile(scratch, "w") as target:
        for name in sorted(contents):
            info = zipfile.ZipInfo(name, dos_date(epoch))
            info.create_system = 3  # Unix, so that the modes mean something
            mode = mode_of(name)
            if name.endswith("/"):
                info.external_attr = (0o040000 | mode) << 16 | 0x10  # and MS-DOS's folder bit
                info.compress_type = zipfile.ZIP_STORED
            else:
                info.external_attr = (0o100000 | mode) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
            target.writestr(info, contents[name], compresslevel=9)
    os.replace(scratch, path)


def main(argv):
    if len(argv) < 3 or not argv[1].isdigit():
        raise SystemExit("usage: normalize_zip.py SOURCE_DATE_EPOCH ZIP...")
    for path in argv[2:]:
        normalize(path, int(argv[1]))


if __name__ == "__main__":
    main(sys.argv)
