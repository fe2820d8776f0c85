"""Shared helpers of the packaging scripts: the build's settings and what the
DLL says about itself (its compile units and its version resource)."""

import json
import re
import struct
import subprocess

DLL_NAME = "vorbis_input.dll"
CHECKSUM_NAME = DLL_NAME + ".sha256"
README_NAME = "README.txt"
CHANGES_NAME = "CHANGES.txt"
NOTICES_NAME = "THIRD-PARTY-NOTICES.txt"
LICENSE_NAME = "LICENSE.txt"
# The reference host and its demo, in a folder of their own, so that the
# plug-in folder's root never gets a second module.
PLUGHOST_NAME = "tools/plughost.exe"
DEMO_NAME = "tools/demo.ogg"
PACKAGE_FILES = (DLL_NAME, CHECKSUM_NAME, README_NAME, CHANGES_NAME, NOTICES_NAME, LICENSE_NAME,
                 PLUGHOST_NAME, DEMO_NAME)


def patch_summary(path):
    """What a patch in decoder/patches/ does: its first line, without the
    library's name in front."""
    with open(path, encoding="utf-8") as f:
        first = f.readline().strip()
    return re.sub(r"^lib\w+ [0-9.]+: ", "", first)

# Stripping for users: no symbols, no debug info. --preserve-dates also keeps
# the PE time stamp, so stripping the same DLL twice gives the same bytes.
STRIP_ARGUMENTS = ("--strip-all", "--preserve-dates")


def load_settings(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def strip(settings, source, destination):
    subprocess.run([settings["strip"], *STRIP_ARGUMENTS, "-o", destination, source], check=True)


def to_crlf(text):
    """Windows line ends, for users who open the files in old editors."""
    return text.replace("\r\n", "\n").replace("\n", "\r\n")


_CU_START = re.compile(r"^\s*<0><[0-9a-f]+>: Abbrev Number: \d+ \(DW_TAG_compile_unit\)")
_NEXT_DIE = re.compile(r"^\s*<\d+><[0-9a-f]+>:")
_CU_NAME = re.compile(
    r"^\s*<[0-9a-f]+>\s+DW_AT_name\s*:\s*(?:\(indirect (?:line )?string, offset: 0x[0-9a-f]+\):\s*)?(.*?)\s*$")


def compile_units(settings, dll):
    """Source file names of the compile units whose debug info is in the DLL."""
    out = subprocess.run([settings["objdump"], "--dwarf=info", "--dwarf-depth=1", dll],
                         check=True, capture_output=True, text=True, errors="replace").stdout
    names = []
    inside = False
    for line in out.splitlines():
        if _CU_START.match(line):
            inside = True
            continue
        if inside and _NEXT_DIE.match(line):
            inside = False
        if inside:
            m = _CU_NAME.match(line)
            if m:
                names.append(m.group(1))
                inside = False
    return names


RUNTIME_PREFIXES = ("mingw-w64-crt/", "mingw-w64-libraries/")


def runtime_unit(name):
    """The path inside mingw-w64's source of a compile unit, or None."""
    name = name.replace("\\", "/")
    for prefix in RUNTIME_PREFIXES:
        i = name.find(prefix)
        if i == 0 or (i > 0 and name[i - 1] == "/"):
            return name[i:]
    return None


# --- PE version resource ------------------------------------------------------

RT_VERSION = 16


class PeImage:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("not a PE image: no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE image: no PE signature")
        (self.machine, sections, _, self.symbol_table, self.symbol_count, optional_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        self.magic = struct.unpack_from("<H", data, optional)[0]
        # The oldest Windows the image asks for, and its subsystem (2 GUI, 3 console).
        (self.os_version, self.image_version, self.subsystem_version) = (
            struct.unpack_from("<HH", data, optional + 40), struct.unpack_from("<HH", data, optional + 44),
            struct.unpack_from("<HH", data, optional + 48))
        self.subsystem = struct.unpack_from("<H", data, optional + 68)[0]
        # DllCharacteristics sits at the same offset in PE32 and PE32+.
        self.dll_characteristics = struct.unpack_from("<H", data, optional + 70)[0]
        directories = optional + (96 if self.magic == 0x10B else 112)
        (self.export_rva, self.export_size, self.import_rva, self.import_size, self.resource_rva,
         self.resource_size) = struct.unpack_from("<6I", data, directories)
        self.relocation_rva, self.relocation_size = struct.unpack_from("<II", data, directories + 5 * 8)
        self.sections = []
        table = optional + optional_size
        strings = self.symbol_table + 18 * self.symbol_count
        for i in range(sections):
            raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
            name = raw[0].rstrip(b"\0").decode("latin-1")
            if name.startswith("/") and name[1:].isdigit() and self.symbol_table:
                # A long name, kept in the COFF string table.
                start = strings + int(name[1:])
                name = data[start:data.index(b"\0", start)].decode("latin-1")
            self.sections.append((name, raw[2], raw[1], raw[4], raw[3]))

    def offset(self, rva):
        for _, address, virtual_size, raw_offset, raw_size in self.sections:
            if address <= rva < address + max(virtual_size, raw_size):
                return raw_offset + rva - address
        raise ValueError(f"RVA {rva:#x} is in no section")

    def _string(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("latin-1")

    def _import_descriptors(self):
        """(DLL name, address of its lookup table) of each import descriptor, in table order."""
        if not self.import_rva:
            return
        at = self.offset(self.import_rva)
        while True:
            lookup, _, _, name_rva, thunks = struct.unpack_from("<5I", self.data, at)
            if not (lookup or name_rva or thunks):
                return
            yield self._string(name_rva), lookup or thunks
            at += 20

    def imported_dlls(self):
        """The names of the DLLs the image imports from, in table order."""
        return [name for name, _ in self._import_descriptors()]

    def imported_functions(self):
        """(DLL name in capitals, function name or #ordinal) of every import."""
        found = []
        for name, table in self._import_descriptors():
            dll = name.upper()
            entry = self.offset(table)
            while True:
                value = struct.unpack_from("<I", self.data, entry)[0]
                if value == 0:
                    break
                if value & 0x80000000:
                    found.append((dll, f"#{value & 0xFFFF}"))
                else:
                    found.append((dll, self._string(value + 2)))
                entry += 4
        return found

    def exported_names(self):
        """The names the image exports."""
        if not self.export_rva:
            return []
        at = self.offset(self.export_rva)
        _, count, _, names_rva = struct.unpack_from("<4I", self.data, at + 20)
        return [self._string(struct.unpack_from("<I", self.data, self.offset(names_rva) + 4 * i)[0])
                for i in range(count)]

    def _directory_entries(self, directory):
        named, numbered = struct.unpack_from("<HH", self.data, directory + 12)
        for i in range(named + numbered):
            ident, target = struct.unpack_from("<II", self.data, directory + 16 + 8 * i)
            yield ident, target

    def resources(self, resource_type):
        """The data of every resource of one type, in all names and languages."""
        if not self.resource_rva:
            return []
        root = self.offset(self.resource_rva)
        found = []

        def walk(target, depth):
            if target & 0x80000000:
                for _, child in self._directory_entries(root + (target & 0x7FFFFFFF)):
                    walk(child, depth + 1)
            else:
                rva, size = struct.unpack_from("<II", self.data, root + target)
                start = self.offset(rva)
                found.append(self.data[start:start + size])

        for ident, target in self._directory_entries(root):
            if ident == resource_type:
                walk(target, 1)
        return found


def _version_block(data, at):
    """(key, value bytes, value type, children offsets end, next offset) of one block."""
    length, value_length, value_type = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_start = at + 6
    key_end = key_start
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[key_start:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = data[value_at:value_at + value_bytes]
    children = (value_at + value_bytes + 3) & ~3
    return key, value, value_type, children, end


def _children(data, start, end):
    at = start
    while at < end:
        block = _version_block(data, at)
        if block[4] <= at:
            raise ValueError("malformed version resource")
        yield block
        at = (block[4] + 3) & ~3


def version_info(dll_bytes):
    """{'fixed': 'a.b.c.d' of the file version, and each StringFileInfo string}."""
    image = PeImage(dll_bytes)
    blocks = image.resources(RT_VERSION)
    if len(blocks) != 1:
        raise ValueError(f"expected one version resource, found {len(blocks)}")
    data = blocks[0]
    key, value, _, children, end = _version_block(data, 0)
    if key != "VS_VERSION_INFO":
        raise ValueError(f"version resource starts with {key!r}")
    signature, _, ms, ls = struct.unpack_from("<IIII", value, 0)
    if signature != 0xFEEF04BD:
        raise ValueError("version resource has no VS_FIXEDFILEINFO")
    info = {"fixed": f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"}
    for key, _, _, child_start, child_end in _children(data, children, end):
        if key != "StringFileInfo":
            continue
        for _, _, _, table_start, table_end in _children(data, child_start, child_end):
            for name, text, _, _, _ in _children(data, table_start, table_end):
                info[name] = text.decode("utf-16-le").rstrip("\0")
    return info
