#!/usr/bin/env python3
"""Writes resources/DEFGAS.BIN and resources/DEFMAT.BIN, the unit's gas and material lists.

Run once from the repository root (or anywhere: paths are relative to this script); the two
files are checked in and compiled into the program.

DEFGAS.BIN (80 bytes): 8 gas codes, then 9 names of 8 blank-padded characters. The ninth name
has no code in the file; the loader gives it 255.
DEFMAT.BIN (800 bytes): 25 material entries of 32 bytes.
"""

import pathlib
import sys

NAME_LENGTH = 8

GASES = [  # name, code (None: the loader supplies it)
    ("99.999Ar", 0),
    ("Ar+O2", 4),
    ("Ar+O+CO2", 5),
    ("Ar+CO2+O", 6),
    ("Ar<9%CO2", 7),
    ("Ar>9%CO2", 8),
    ("Ar+He+", 12),
    ("100%CO2", 16),
    ("100%He", None),
]

# name | bytes 8..13 characteristic | 14..21 base values | 22 pulse flags | 23..30 pulse sets
# | 31 permissions
MATERIALS = """
FE   1-L | 0F 20 20 25 21 18 | 64 50 E1 05 B9 07 16 AF | 8A | 00 00 00 00 00 00 00 00 | 00
FE   2-S | 0F 20 20 25 21 18 | 64 50 E1 0A B9 07 16 A5 | 8A | 00 00 00 00 00 00 00 00 | 00
CrNi 1-L | 01 21 1C 20 1B 1C | 58 1E E1 05 B9 07 16 9B | 8A | 00 00 00 00 00 00 00 00 | 00
CRNI 2-S | 01 21 1C 20 1B 1C | 58 1E E1 0A B9 07 16 91 | 8A | 00 00 00 00 00 00 00 00 | 00
AL   1-L | 26 10 14 35 0E 11 | 6C 46 E1 05 6E 0A 12 91 | 8A | 00 00 00 00 00 00 00 00 | 00
AL   2-S | 26 10 14 35 0E 11 | 96 50 E1 0A A5 0C 16 87 | 8A | 00 00 00 00 00 00 00 00 | 00
CuSi 1-L | 00 21 18 40 10 14 | 96 3C E1 05 A5 19 12 91 | 8A | 00 00 00 00 00 00 00 00 | 00
CuSi 2-S | 00 21 18 40 10 14 | 96 3C E1 0A A5 19 12 87 | 8A | 00 00 00 00 00 00 00 00 | 00
AlSi5 -L | 44 10 14 35 0E 11 | 6C 46 E1 05 6E 0A 12 91 | 8A | 00 00 00 00 00 00 00 00 | 00
AlSi5 -S | 44 10 14 35 0E 11 | 96 50 E1 0A A5 0C 16 87 | 8A | 00 00 00 00 00 00 00 00 | 00
Cr-Flux  | 01 21 32 23 19 28 | 50 18 E1 0A A5 0C 16 87 | 8A | 00 00 00 00 00 00 00 00 | 00
KU01 1.2 | 00 20 20 17 18 1E | 64 1E E1 12 E1 0C 16 AA | 60 | 14 BA 01 28 8A 80 00 00 | C5
IM01 1.2 | 00 20 20 17 18 1E | 64 1E E1 19 AF 0C 14 AA | 18 | 00 00 00 00 00 00 22 F3 | 35
KU02 1.0 | 00 21 1C 17 1C 19 | 64 1E E1 19 B9 0C 14 96 | 60 | 0A E6 01 2D 6D 80 00 00 | C3
IM02 1.0 | 00 21 1C 17 1C 19 | 64 1E E1 19 B9 0C 14 AA | 18 | 00 00 00 00 00 00 20 B3 | 33
KU03 0.8 | 05 1D 1A 14 20 19 | 3F 14 E1 19 8C 0C 12 91 | 60 | 00 B4 01 14 68 64 00 00 | C1
IM03 0.8 | 05 1D 1A 14 20 19 | 3F 14 E1 19 8C 0C 12 91 | 18 | 00 00 00 00 00 00 08 41 | 31
KU03 1.0 | 03 21 20 13 1C 1D | 4B 1E E1 19 B9 14 14 9B | 60 | 00 EC 01 1E 68 78 00 00 | C3
IM03 1.0 | 03 21 20 13 1C 1D | 4B 1E E1 19 B9 14 14 9B | 18 | 00 00 00 00 00 00 00 40 | 33
KU03 1.2 | 01 20 25 1F 18 24 | 58 1E E1 19 C8 14 16 A5 | 60 | 00 00 03 1E 64 80 00 00 | C5
IM03 1.2 | 03 21 20 13 1C 1D | 58 1E E1 19 C3 14 14 A5 | 18 | 00 00 00 00 00 00 0C 78 | 35
IM04 1.6 | 24 13 28 19 16 25 | 4B 14 E1 19 E1 20 14 A5 | 18 | 00 00 00 00 00 00 20 E9 | 39
IM05 1.0 | 0F 20 20 32 19 18 | 7D 32 E1 32 E1 0F 10 A5 | 8A | 00 00 00 00 00 00 00 00 | 00
IM06 1.0 | 0F 20 20 2B 19 18 | 7D 32 E1 32 D7 0F 10 A5 | 8A | 00 00 00 00 00 00 00 00 | 00
KU04 1.0 | 0F 20 20 32 19 18 | 64 46 E1 32 B9 0F 12 A0 | 60 | 00 80 02 00 8F 00 00 00 | C3
"""


def name_bytes(name):
    data = name.encode("cp1252")
    if len(data) > NAME_LENGTH:
        sys.exit(f"name too long: {name!r}")
    return data.ljust(NAME_LENGTH, b" ")


def gas_file():
    codes = bytes(code for _, code in GASES if code is not None)
    names = b"".join(name_bytes(name) for name, _ in GASES)
    data = codes + names
    assert len(data) == 80, len(data)
    return data


def material_file():
    data = bytearray()
    for line in MATERIALS.strip("\n").splitlines():
        # The name is a fixed 8-character column: it may end in blanks ("Cr-Flux ").
        name, rest = line[:NAME_LENGTH], line[NAME_LENGTH:]
        entry = name_bytes(name) + bytes.fromhex(rest.replace("|", " "))
        assert len(entry) == 32, (name, len(entry))
        data += entry
    assert len(data) == 800, len(data)
    return bytes(data)


def main():
    resources = pathlib.Path(__file__).resolve().parent.parent / "resources"
    (resources / "DEFGAS.BIN").write_bytes(gas_file())
    (resources / "DEFMAT.BIN").write_bytes(material_file())


if __name__ == "__main__":
    main()
