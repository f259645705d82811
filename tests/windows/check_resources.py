#!/usr/bin/python3
"""Checks the resources compiled into the Windows executable.

Usage:
  /usr/bin/python3 tests/windows/check_resources.py KELOMD5_EXE [unittest options]

Reads the executable's resource section with pefile and decodes the version
block, the manifest, the icon groups and their images, both dialog templates
and the string table itself. The manifest is compared with the values below;
everything else with tests/resources.json, which the Linux build's reader test
reads too.

Exit status 0 when every check passes, 1 when any fails, 2 for bad arguments.

Needs Debian's python3-pefile, hence /usr/bin/python3.
"""

import json
import os
import struct
import sys
import unittest
import xml.etree.ElementTree as ET

import pefile

EXE = None  # set by main() before the tests run

RT_ICON, RT_DIALOG, RT_STRING, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 5, 6, 14, 16, 24
LANG_ENGLISH_US = 1033

# What the resources must hold, written once for this check and the Linux
# build's: templates, strings, icons and the version block.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                       "resources.json"), encoding="utf-8") as _file:
    EXPECTED = json.load(_file)


def text(value):
    """An expected text, with the title put in."""
    return None if value is None else value.replace("{title}", EXPECTED["title"])


def constant(name):
    return int(EXPECTED["constants"][name], 16)


def number(value):
    """A number written as one, or as a hexadecimal text, or as a constant's name."""
    if isinstance(value, int):
        return value
    return constant(value) if value in EXPECTED["constants"] else int(value, 16)


def styles(names):
    value = 0
    for name in names:
        value |= constant(name)
    return value


# The predefined classes a template may give as an atom instead of a name.
CLASS_ATOMS = {0x80: "button", 0x81: "edit", 0x82: "static", 0x83: "listbox",
               0x84: "scrollbar", 0x85: "combobox"}

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
WINDOWS_SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def version(dotted):
    """A four-part version as VS_FIXEDFILEINFO holds it: two DWORDs."""
    a, b, c, d = (int(part) for part in dotted.split("."))
    return (a << 16 | b, c << 16 | d)


# ---- Reading the resource section ----------------------------------------------

class Resources:
    """The resource tree as {type: [(id or name, {language: bytes})]}, in directory order."""

    def __init__(self, path):
        self.pe = pefile.PE(path, fast_load=True)
        self.pe.parse_data_directories(
            directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
        self.types = {}
        if not hasattr(self.pe, "DIRECTORY_ENTRY_RESOURCE"):
            return
        for t in self.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            key = t.id if t.name is None else str(t.name)
            entries = []
            for e in t.directory.entries:
                langs = {}
                for lang in e.directory.entries:
                    data = lang.data.struct
                    langs[lang.id] = self.pe.get_data(data.OffsetToData, data.Size)
                entries.append((e.id if e.name is None else str(e.name), langs))
            self.types[key] = entries

    def entries(self, rtype):
        return self.types.get(rtype, [])

    def languages(self, rtype, rid):
        for name, langs in self.entries(rtype):
            if name == rid:
                return langs
        return {}


_resources = None


def resources():
    global _resources
    if _resources is None:
        _resources = Resources(EXE)
    return _resources


class Reader:
    """Little-endian fields of a resource, with the alignments its formats need."""

    def __init__(self, data, pos=0):
        self.data, self.pos = data, pos

    def take(self, fmt):
        values = struct.unpack_from("<" + fmt, self.data, self.pos)
        self.pos += struct.calcsize("<" + fmt)
        return values if len(values) > 1 else values[0]

    def align(self, n=4):
        self.pos = (self.pos + n - 1) // n * n

    def wstring(self):
        end = self.pos
        while self.data[end:end + 2] != b"\0\0":
            if end + 2 > len(self.data):
                raise ValueError("UTF-16 string without its terminator")
            end += 2
        text = self.data[self.pos:end].decode("utf-16-le")
        self.pos = end + 2
        return text

    def sz_or_ord(self):
        """None for an empty field, an int for an ordinal, else the string."""
        first = struct.unpack_from("<H", self.data, self.pos)[0]
        if first == 0:
            self.pos += 2
            return None
        if first == 0xFFFF:
            self.pos += 2
            return self.take("H")
        return self.wstring()


def decode_dialog(data):
    r = Reader(data)
    ver, signature, help_id, ex_style, style, count = r.take("HHIIIH")
    if (ver, signature) != (1, 0xFFFF):
        raise ValueError(f"not an extended dialog template: {ver}, {signature:#x}")
    d = dict(help_id=help_id, ex_style=ex_style, style=style, rect=r.take("hhhh"),
             menu=r.sz_or_ord(), cls=r.sz_or_ord(), caption=r.wstring(), font=None, controls=[])
    if style & constant("DS_SETFONT"):
        size, weight, italic, charset = r.take("HHBB")
        d["font"] = (size, weight, italic, charset, r.wstring())
    for _ in range(count):
        r.align()
        c_help, c_ex, c_style = r.take("III")
        rect = r.take("hhhh")
        c_id = r.take("i")
        cls = r.sz_or_ord()
        text = r.sz_or_ord()
        extra = r.take("H")
        r.pos += extra
        d["controls"].append(dict(help_id=c_help, ex_style=c_ex, style=c_style, rect=rect,
                                  id=c_id, cls=cls, text=text, extra=extra))
    return d


def class_name(cls):
    if isinstance(cls, int):
        return CLASS_ATOMS.get(cls, f"atom {cls:#x}")
    return cls.lower()  # window class names are not case-sensitive


def decode_version_node(data, pos=0):
    """One VS_VERSIONINFO-style node: (key, value bytes, is text, children)."""
    length, value_length, vtype = struct.unpack_from("<HHH", data, pos)
    r = Reader(data[:pos + length], pos + 6)
    key = r.wstring()
    r.align()
    size = value_length * 2 if vtype == 1 else value_length
    value = data[r.pos:r.pos + size]
    r.pos += size
    children = []
    while True:
        r.align()
        if r.pos >= pos + length:
            break
        child = decode_version_node(data, r.pos)
        children.append(child)
        r.pos += struct.unpack_from("<H", data, r.pos)[0]
    return key, value, vtype == 1, children


def text_value(value):
    return value.decode("utf-16-le").split("\0", 1)[0]


# ---- Checks ---------------------------------------------------------------------

class VersionBlock(unittest.TestCase):
    def setUp(self):
        entries = resources().entries(RT_VERSION)
        self.assertEqual([name for name, _ in entries], [1], "one version block, VS_VERSION_INFO")
        langs = entries[0][1]
        self.assertEqual(len(langs), 1)
        self.root = decode_version_node(next(iter(langs.values())))

    def child(self, node, key):
        found = [c for c in node[3] if c[0] == key]
        self.assertEqual(len(found), 1, f"one {key} block")
        return found[0]

    def test_fixed_part(self):
        key, value, _, _ = self.root
        self.assertEqual(key, "VS_VERSION_INFO")
        fields = struct.unpack("<13I", value)
        self.assertEqual(fields[0], 0xFEEF04BD, "VS_FIXEDFILEINFO signature")
        e = EXPECTED["version"]
        expected = {
            "file version": (fields[2:4], version(e["fileVersion"])),
            "product version": (fields[4:6], version(e["productVersion"])),
            "file flags mask": (fields[6], number(e["fileFlagsMask"])),
            "file flags": (fields[7], number(e["fileFlags"])),
            "file OS": (fields[8], number(e["fileOS"])),
            "file type": (fields[9], number(e["fileType"])),
            "file subtype": (fields[10], number(e["fileSubtype"])),
        }
        for name, (actual, wanted) in expected.items():
            with self.subTest(name):
                self.assertEqual(actual, wanted)

    def test_strings(self):
        e = EXPECTED["version"]
        info = self.child(self.root, "StringFileInfo")
        self.assertEqual([t[0] for t in info[3]], [e["stringTable"]])
        table = info[3][0]
        values = {}
        for key, value, is_text, _ in table[3]:
            self.assertTrue(is_text, key)
            values[key] = text_value(value)
        self.assertEqual(values, {key: text(value) for key, value in e["strings"].items()})

    def test_translation(self):
        var = self.child(self.child(self.root, "VarFileInfo"), "Translation")
        self.assertFalse(var[2], "Translation is binary")
        self.assertEqual(list(struct.unpack(f"<{len(var[1]) // 2}H", var[1])),
                         [number(n) for n in EXPECTED["version"]["translation"]])


class Manifest(unittest.TestCase):
    def setUp(self):
        entries = resources().entries(RT_MANIFEST)
        self.assertEqual([name for name, _ in entries], [1])
        langs = entries[0][1]
        self.assertEqual(list(langs), [LANG_ENGLISH_US])
        self.root = ET.fromstring(langs[LANG_ENGLISH_US])

    def only(self, path):
        found = self.root.findall(path)
        self.assertEqual(len(found), 1, path)
        return found[0]

    def test_common_controls_dependency(self):
        identity = self.only(f"{ASM_V1}dependency/{ASM_V1}dependentAssembly/"
                             f"{ASM_V1}assemblyIdentity")
        self.assertEqual(identity.attrib, {
            "type": "win32",
            "name": "Microsoft.Windows.Common-Controls",
            "version": "6.0.0.0",
            # The executable is 64-bit; an x86 dependency would not bind.
            "processorArchitecture": "amd64",
            "publicKeyToken": "6595b64144ccf1df",
            "language": "*",
        })

    def test_execution_level(self):
        level = self.only(f"{ASM_V3}trustInfo/{ASM_V3}security/{ASM_V3}requestedPrivileges/"
                          f"{ASM_V3}requestedExecutionLevel")
        self.assertEqual(level.attrib, {"level": "asInvoker", "uiAccess": "false"})

    def test_dpi_aware(self):
        dpi = self.only(f"{ASM_V3}application/{ASM_V3}windowsSettings/"
                        f"{WINDOWS_SETTINGS_2005}dpiAware")
        self.assertEqual(dpi.text.strip().lower(), "true")


class Icons(unittest.TestCase):
    def group(self, e):
        langs = resources().languages(RT_GROUP_ICON, e["id"])
        self.assertEqual(list(langs), [e["language"]], f"icon group {e['id']}'s languages")
        r = Reader(langs[e["language"]])
        reserved, rtype, count = r.take("HHH")
        self.assertEqual((reserved, rtype), (0, 1), "an icon group")
        images = []
        for _ in range(count):
            width, height, colours, _, planes, bits, size, image_id = r.take("BBBBHHIH")
            images.append(dict(width=width or 256, height=height or 256, colours=colours,
                               planes=planes, bits=bits, size=size, id=image_id))
        return images

    def image(self, entry):
        langs = resources().languages(RT_ICON, entry["id"])
        self.assertEqual(len(langs), 1, f"RT_ICON {entry['id']}")
        return next(iter(langs.values()))

    def test_first_group_is_the_shells(self):
        names = [name for name, _ in resources().entries(RT_GROUP_ICON)]
        self.assertEqual(names[:1], [EXPECTED["icons"]["first"]])

    def test_groups(self):
        groups = EXPECTED["icons"]["groups"]
        self.assertEqual(sorted(name for name, _ in resources().entries(RT_GROUP_ICON)),
                         sorted(e["id"] for e in groups))
        for e in groups:
            with self.subTest(group=e["name"]):
                images = self.group(e)
                self.assertEqual(sorted((i["width"], i["height"], i["bits"]) for i in images),
                                 sorted((i["size"], i["size"], i["bitCount"])
                                        for i in e["images"]))
                for i in images:
                    with self.subTest(size=i["width"]):
                        data = self.image(i)
                        self.assertEqual(len(data), i["size"], "the group's byte count")
                        if e.get("format") == "bitmap with mask":
                            self.check_bitmap(i, data)

    def check_bitmap(self, e, data):
        side = e["width"]
        self.assertEqual((e["planes"], e["colours"]), (1, 0))
        self.assertNotEqual(data[:8], PNG_SIGNATURE, "a PNG image")
        header = struct.unpack_from("<IiiHHI", data)
        # BITMAPINFOHEADER: the height counts the colour rows and the mask's.
        self.assertEqual(header, (40, side, 2 * side, 1, e["bits"], 0),
                         "size, w, h, planes, bpp, BI_RGB")
        stride = (side * e["bits"] + 31) // 32 * 4
        mask_stride = (side + 31) // 32 * 4
        self.assertEqual(len(data), 40 + stride * side + mask_stride * side,
                         "colour pixels and an AND mask")


class Dialogs(unittest.TestCase):
    def test_templates(self):
        self.assertEqual(sorted(name for name, _ in resources().entries(RT_DIALOG)),
                         sorted(e["id"] for e in EXPECTED["dialogs"]))
        for e in EXPECTED["dialogs"]:
            with self.subTest(dialog=e["name"]):
                langs = resources().languages(RT_DIALOG, e["id"])
                self.assertEqual(list(langs), [e["language"]])
                d = decode_dialog(langs[e["language"]])
                self.check_dialog(d, e)

    def check_dialog(self, d, e):
        self.assertEqual(hex(d["style"]), hex(styles(e["style"])), "style")
        self.assertEqual(hex(d["ex_style"]), hex(styles(e["exStyle"])), "extended style")
        self.assertEqual(d["rect"], tuple(e["rect"]))
        self.assertEqual((d["help_id"], d["menu"], d["cls"]), (0, None, None),
                         "help id, menu, class")
        self.assertEqual(d["caption"], text(e["caption"]))
        f = e["font"]
        self.assertEqual(d["font"], (f["pointSize"], f["weight"], int(f["italic"]), f["charset"],
                                     f["typeface"]))
        self.assertEqual(len(d["controls"]), len(e["controls"]))
        for n, (c, wanted) in enumerate(zip(d["controls"], e["controls"]), 1):
            with self.subTest(control=n):
                self.check_control(c, wanted)

    def check_control(self, c, e):
        self.assertEqual(c["id"], e["id"], "id")
        self.assertEqual(class_name(c["cls"]), e["class"].lower(), "class")
        if "icon" in e:
            self.assertEqual(c["text"], e["icon"], "icon ordinal")
        elif e["text"] is None:  # the maker's to choose: any, but not empty
            self.assertIsInstance(c["text"], str)
            self.assertTrue(c["text"].strip(), "text")
        else:
            self.assertEqual(c["text"] or "", text(e["text"]), "text")
        self.assertEqual(c["rect"], tuple(e["rect"]), "x, y, cx, cy")
        self.assertEqual(hex(c["style"]), hex(styles(e["style"])), "style")
        self.assertEqual(hex(c["ex_style"]), hex(styles(e["exStyle"])), "extended style")
        self.assertEqual((c["help_id"], c["extra"]), (0, 0), "help id, creation data")


class StringTable(unittest.TestCase):
    def test_every_string(self):
        e = EXPECTED["strings"]
        strings = {}
        for block, langs in resources().entries(RT_STRING):
            self.assertEqual(list(langs), [e["language"]], f"string block {block}")
            r = Reader(langs[e["language"]])
            for index in range(16):
                length = r.take("H")
                value = r.data[r.pos:r.pos + 2 * length].decode("utf-16-le")
                r.pos += 2 * length
                if length:
                    strings[(block - 1) * 16 + index] = value
        self.assertEqual(strings, {int(k): text(v) for k, v in e["table"].items()})


# ---- The executable itself ---------------------------------------------------

# What every Windows system has: a copy of the program needs nothing beside it.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "comdlg32.dll",
               "shell32.dll", "msvcrt.dll", "advapi32.dll", "ole32.dll"}


class Executable(unittest.TestCase):
    def test_64_bit_gui_program(self):
        pe = pefile.PE(EXE, fast_load=True)
        self.assertEqual(pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
        self.assertEqual(pe.OPTIONAL_HEADER.Subsystem,
                         pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])

    def test_imports_system_dlls_only(self):
        pe = pefile.PE(EXE, fast_load=True)
        pe.parse_data_directories(
            directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
        imported = {entry.dll.decode().lower() for entry in pe.DIRECTORY_ENTRY_IMPORT}
        self.assertIn("user32.dll", imported)
        self.assertLessEqual(imported, SYSTEM_DLLS)


def main(argv):
    global EXE
    if len(argv) < 2 or argv[1].startswith("-"):
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    EXE = argv[1]
    if not os.path.isfile(EXE):
        print(f"check_resources.py: no such file: {EXE}", file=sys.stderr)
        return 2
    program = unittest.main(argv=[argv[0]] + argv[2:], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
