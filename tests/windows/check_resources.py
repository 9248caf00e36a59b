#!/usr/bin/env python3
"""Reads the built executable back and checks its resources and PE header.

Usage: check_resources.py PROGRAM.exe ICONS-DIR

Expected values are written out here from the design, not taken from the
build: the icon group's six entries, the version block, the manifest, the
GUI subsystem, the 1 MiB main-thread stack and imports of system DLLs only.
"""

import pathlib
import struct
import sys
import xml.etree.ElementTree as ET

import pefile

LANGUAGE = 1033
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
# Group order: (size, icon resource id).
GROUP = [(32, 1), (16, 2), (24, 3), (48, 4), (64, 5), (256, 6)]
STRINGS = [
    ("CompanyName", "mirodel"),
    ("FileDescription", "ハルモリ"),
    ("FileVersion", "0.1.8"),
    ("ProductName", "ハルモリ"),
    ("ProductVersion", "0.1.8"),
]
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "ole32.dll", "comctl32.dll",
               "advapi32.dll", "bcrypt.dll", "msvcrt.dll"}

problems = []


def expect(condition, message):
    if not condition:
        problems.append(message)
    return condition


def resources(pe):
    """{type: {id: [(language, bytes)]}} of every resource."""
    table = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for named in kind.directory.entries:
            for language in named.directory.entries:
                entry = language.data.struct
                data = pe.get_data(entry.OffsetToData, entry.Size)
                key = named.id if named.id is not None else str(named.name)
                table.setdefault(kind.id, {}).setdefault(key, []).append((language.id, data))
    return table


def png_format(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">IIBBBBB", data[16:29])


def check_icons(table, icons_dir):
    icons = table.get(RT_ICON, {})
    groups = table.get(RT_GROUP_ICON, {})
    expect(sorted(icons) == [1, 2, 3, 4, 5, 6], f"icon resources {sorted(icons)}, want 1 to 6")
    expect(list(groups) == [32512], f"icon groups {list(groups)}, want 32512 only")
    for size, icon_id in GROUP:
        entries = icons.get(icon_id, [])
        if not expect(len(entries) == 1, f"icon {icon_id}: {len(entries)} language entries"):
            continue
        language, data = entries[0]
        expect(language == LANGUAGE, f"icon {icon_id}: language {language}")
        png = (pathlib.Path(icons_dir) / f"{size}x{size}.png").read_bytes()
        expect(data == png, f"icon {icon_id} is not the bytes of {size}x{size}.png")
        # width, height, depth 8, colour type 6, compression, filter, interlace 0
        expect(png_format(data) == (size, size, 8, 6, 0, 0, 0), f"icon {icon_id}: PNG header {png_format(data)}")

    group = groups.get(32512, [])
    if not expect(len(group) == 1, f"group 32512: {len(group)} language entries"):
        return
    language, data = group[0]
    expect(language == LANGUAGE, f"group 32512: language {language}")
    expect(len(data) == 6 + 14 * 6, f"group 32512: {len(data)} bytes, want {6 + 14 * 6}")
    expect(struct.unpack("<HHH", data[:6]) == (0, 1, 6), f"group header {struct.unpack('<HHH', data[:6])}")
    for index, (size, icon_id) in enumerate(GROUP):
        fields = struct.unpack("<BBBBHHIH", data[6 + 14 * index:6 + 14 * (index + 1)])
        side = 0 if size == 256 else size
        byte_count = len(icons[icon_id][0][1]) if icon_id in icons else -1
        want = (side, side, 0, 0, 1, 32, byte_count, icon_id)
        expect(fields == want, f"group entry {index + 1}: {fields}, want {want}")


def text(value):
    return value.decode("utf-8") if isinstance(value, bytes) else value


def check_version(pe, table):
    blocks = table.get(RT_VERSION, {})
    if not expect(list(blocks) == [1] and len(blocks[1]) == 1, f"version resources {blocks.keys()}"):
        return
    language, raw = blocks[1][0]
    expect(language == LANGUAGE, f"version: language {language}")
    fixed = pe.VS_FIXEDFILEINFO[0]
    want = {
        "FileVersionMS": 0x00000001, "FileVersionLS": 0x00080000,
        "ProductVersionMS": 0x00000001, "ProductVersionLS": 0x00080000,
        "FileFlagsMask": 0x3F, "FileFlags": 0, "FileOS": 0x40004, "FileType": 1, "FileSubtype": 0,
        "FileDateMS": 0, "FileDateLS": 0,
    }
    for field, value in want.items():
        expect(getattr(fixed, field) == value, f"version {field} = {getattr(fixed, field):#x}, want {value:#x}")

    tables, translations = [], []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            tables += info.StringTable
        elif info.Key == b"VarFileInfo":
            for var in info.Var:
                translations += [(text(k), text(v)) for k, v in var.entry.items()]
    if expect(len(tables) == 1, f"{len(tables)} string tables, want 1"):
        expect(tables[0].LangID == b"000004b0", f"string table {tables[0].LangID!r}, want 000004b0")
        got = [(text(k), text(v)) for k, v in tables[0].entries.items()]
        expect(got == STRINGS, f"strings {got}, want exactly {STRINGS} in that order")
    expect(translations == [("Translation", "0x0000 0x04b0")], f"translations {translations}, want 0x0000 0x04b0")
    # The product name is stored as UTF-16, not as mangled bytes.
    expect("ハルモリ".encode("utf-16-le") + b"\0\0" in raw, "ハルモリ is not in the version block as UTF-16")


def check_manifest(table):
    manifests = table.get(RT_MANIFEST, {})
    if not expect(list(manifests) == [1] and len(manifests[1]) == 1, f"manifests {list(manifests)}"):
        return
    language, data = manifests[1][0]
    expect(language == LANGUAGE, f"manifest: language {language}")
    ns = "{urn:schemas-microsoft-com:asm.v1}"
    root = ET.fromstring(data)
    expect(root.tag == ns + "assembly" and root.attrib == {"manifestVersion": "1.0"},
           f"manifest root {root.tag} {root.attrib}")
    children = list(root)
    expect([c.tag for c in children] == [ns + "dependency"], f"manifest content {[c.tag for c in children]}")
    identities = list(root.iter(ns + "assemblyIdentity"))
    want = {"type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
            "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df", "language": "*"}
    expect(len(identities) == 1 and identities[0].attrib == want,
           f"assembly identities {[i.attrib for i in identities]}, want {want}")
    expect(len(list(root.iter())) == 4, "the manifest holds more than the one dependency")


def check_header(pe):
    expect(pe.OPTIONAL_HEADER.Subsystem == 2, f"subsystem {pe.OPTIONAL_HEADER.Subsystem}, want 2 (GUI)")
    expect(pe.OPTIONAL_HEADER.SizeOfStackReserve == 1048576,
           f"main-thread stack reserve {pe.OPTIONAL_HEADER.SizeOfStackReserve}, want 1048576")
    expect(pe.FILE_HEADER.Machine == 0x8664, f"machine {pe.FILE_HEADER.Machine:#x}, want x86-64")
    imported = {entry.dll.decode().lower() for entry in pe.DIRECTORY_ENTRY_IMPORT}
    expect(imported <= SYSTEM_DLLS, f"imports DLLs outside the system: {sorted(imported - SYSTEM_DLLS)}")


def main():
    program, icons_dir = sys.argv[1:]
    pe = pefile.PE(program)
    table = resources(pe)
    expect(sorted(table) == [RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST],
           f"resource types {sorted(table)}, want icon, group icon, version and manifest only")
    check_icons(table, icons_dir)
    check_version(pe, table)
    check_manifest(table)
    check_header(pe)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
