"""The parts of a PE image that the Windows checks read: the file header,
the data directories and the sections, with their long names from the COFF
string table. Standard library only."""

import struct


class Pe:
    """A PE image read from its file; addresses are relative to its base."""

    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.data = data = f.read()
        (pe,) = struct.unpack_from("<I", data, 0x3C)
        if data[pe : pe + 4] != b"PE\0\0":
            raise ValueError(f"{path}: no PE signature at offset {pe:#x}")
        (self.machine, sections, self.timestamp, self.symbol_table, self.symbols,
         optional_size, _) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        self.dll_characteristics = struct.unpack_from("<H", data, optional + 70)[0]
        directories = optional + (96 if magic == 0x10B else 112)
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(16)]
        table = optional + optional_size
        self.sections = {}
        for i in range(sections):
            raw_name, size, address, raw_size, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
            name = raw_name.rstrip(b"\0").decode()
            if name.startswith("/"):  # a long name, kept in the string table
                at = self.symbol_table + 18 * self.symbols + int(name[1:])
                name = data[at : data.index(b"\0", at)].decode()
            self.sections[name] = (address, size, raw, raw_size)

    def at(self, rva):
        for address, size, raw, _ in self.sections.values():
            if address <= rva < address + size:
                return raw + rva - address
        raise ValueError(f"{self.path}: address {rva:#x} lies in no section")

    def section_bytes(self, name):
        _, size, raw, raw_size = self.sections[name]
        return self.data[raw : raw + min(size, raw_size)]
