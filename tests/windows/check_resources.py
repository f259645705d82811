#!/usr/bin/python3
"""Checks the resources compiled into the Windows executable.

Usage:
  /usr/bin/python3 tests/windows/check_resources.py KELOMD5_EXE [unittest options]

Reads the executable's resource section with pefile and decodes the version
block, the manifest, the icon groups and their images, both dialog templates
and the string table itself, comparing each with the product's values.

Exit status 0 when every check passes, 1 when any fails, 2 for bad arguments.

Needs Debian's python3-pefile, hence /usr/bin/python3.
"""

import os
import struct
import sys
import unittest
import xml.etree.ElementTree as ET

import pefile

EXE = None  # set by main() before the tests run

RT_ICON, RT_DIALOG, RT_STRING, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 5, 6, 14, 16, 24
LANG_CHINESE_PRC = 2052
LANG_ENGLISH_US = 1033

TITLE = "Kelo MD5 计算工具 v1.0.3"

# Window, dialog and control styles, as the Windows headers define them.
STYLE = {
    "WS_POPUP": 0x80000000,
    "WS_CHILD": 0x40000000,
    "WS_VISIBLE": 0x10000000,
    "WS_CAPTION": 0x00C00000,
    "WS_BORDER": 0x00800000,
    "WS_VSCROLL": 0x00200000,
    "WS_HSCROLL": 0x00100000,
    "WS_SYSMENU": 0x00080000,
    "WS_THICKFRAME": 0x00040000,
    "WS_GROUP": 0x00020000,
    "WS_TABSTOP": 0x00010000,
    "WS_MINIMIZEBOX": 0x00020000,
    "WS_MAXIMIZEBOX": 0x00010000,
    "DS_FIXEDSYS": 0x0008,
    "DS_SETFONT": 0x0040,
    "DS_MODALFRAME": 0x0080,
    "SS_LEFT": 0x0000,
    "SS_ICON": 0x0003,
    "SS_NOPREFIX": 0x0080,
    "SS_NOTIFY": 0x0100,
    "ES_LEFT": 0x0000,
    "ES_MULTILINE": 0x0004,
    "ES_AUTOHSCROLL": 0x0080,
    "ES_READONLY": 0x0800,
    "BS_PUSHBUTTON": 0x0000,
    "BS_DEFPUSHBUTTON": 0x0001,
    "WS_EX_ACCEPTFILES": 0x00000010,
    "WS_EX_TRANSPARENT": 0x00000020,
    "WS_EX_CLIENTEDGE": 0x00000200,
}
STYLE["DS_SHELLFONT"] = STYLE["DS_SETFONT"] | STYLE["DS_FIXEDSYS"]


def styles(*names):
    value = 0
    for name in names:
        value |= STYLE[name]
    return value


# The predefined classes a template may give as an atom instead of a name.
CLASS_ATOMS = {0x80: "button", 0x81: "edit", 0x82: "static", 0x83: "listbox",
               0x84: "scrollbar", 0x85: "combobox"}

IDC_STATIC, IDOK = -1, 1
ANY_TEXT = object()  # texts the product leaves to its maker: any, but not empty


def icon(nID):
    return ("icon", nID)


LABEL = ("WS_CHILD", "WS_VISIBLE", "WS_GROUP", "SS_LEFT")
PUSH = ("WS_CHILD", "WS_VISIBLE", "WS_GROUP", "BS_PUSHBUTTON")

# (id, class, text, (x, y, cx, cy), styles, extended styles), in template order.
MAIN_CONTROLS = [
    (IDC_STATIC, "Static", "当前计算文件", (7, 23, 59, 11), LABEL, ()),
    (1001, "Edit", "", (61, 20, 310, 15),
     ("WS_CHILD", "WS_VISIBLE", "WS_BORDER", "ES_LEFT", "ES_AUTOHSCROLL", "ES_READONLY"), ()),
    (1004, "msctls_progress32", "进度", (7, 38, 406, 7),
     ("WS_CHILD", "WS_VISIBLE", "WS_BORDER"), ()),
    (1000, "RICHEDIT", "", (7, 53, 406, 160),
     ("WS_CHILD", "WS_VISIBLE", "WS_VSCROLL", "WS_HSCROLL", "ES_MULTILINE", "ES_AUTOHSCROLL",
      "ES_READONLY"), ("WS_EX_CLIENTEDGE",)),
    (IDC_STATIC, "Static", "请将需要计算 MD5 的文件拖入", (7, 6, 187, 8), LABEL, ()),
    (1002, "Static", icon(130), (381, 6, 21, 20),
     ("WS_CHILD", "WS_VISIBLE", "WS_GROUP", "SS_ICON", "SS_NOTIFY"), ("WS_EX_TRANSPARENT",)),
    (1003, "Static", "Lumivar", (376, 29, 37, 8), LABEL, ()),
    (1005, "Button", "退出", (356, 214, 57, 17), PUSH, ()),
    (1006, "Button", "复制", (294, 214, 57, 17), PUSH, ()),
]

ABOUT_CONTROLS = [
    (1004, "Static", icon(128), (11, 17, 20, 20),
     ("WS_CHILD", "WS_VISIBLE", "SS_ICON", "SS_NOTIFY"), ()),
    (IDC_STATIC, "Static", TITLE, (39, 18, 119, 8),
     ("WS_CHILD", "WS_VISIBLE", "WS_GROUP", "SS_LEFT", "SS_NOPREFIX"), ()),
    (IDC_STATIC, "Static", ANY_TEXT, (66, 52, 162, 8), LABEL, ()),  # credits
    (IDOK, "Button", "OK", (178, 7, 50, 14),
     ("WS_CHILD", "WS_VISIBLE", "WS_GROUP", "WS_TABSTOP", "BS_DEFPUSHBUTTON"), ()),
    (IDC_STATIC, "Static", ANY_TEXT, (39, 26, 100, 8), LABEL, ()),  # notice
    (1003, "Static", "Kelo", (7, 43, 37, 9), LABEL, ()),
]

DIALOGS = {
    102: dict(rect=(0, 0, 419, 234), caption=TITLE, ex_style=styles("WS_EX_ACCEPTFILES"),
              style=styles("WS_POPUP", "WS_VISIBLE", "WS_CAPTION", "WS_SYSMENU", "WS_THICKFRAME",
                           "WS_MINIMIZEBOX", "WS_MAXIMIZEBOX", "DS_SHELLFONT"),
              controls=MAIN_CONTROLS),
    100: dict(rect=(0, 0, 235, 67), caption="关于 " + TITLE, ex_style=0,
              style=styles("WS_POPUP", "WS_CAPTION", "WS_SYSMENU", "DS_MODALFRAME",
                           "DS_SHELLFONT"),
              controls=ABOUT_CONTROLS),
}


def version(a, b, c, d):
    return (a << 16 | b, c << 16 | d)


VERSION_STRINGS = {
    "CompanyName": "Kelo",
    "FileDescription": TITLE,
    "FileVersion": "1.0.3.0",
    "InternalName": TITLE,
    "OriginalFilename": TITLE,
    "ProductName": TITLE,
    "ProductVersion": "1.0.3.0",
}
VOS__WINDOWS32, VFT_APP = 0x4, 0x1

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
WINDOWS_SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"

APP_ICON_SIZES = [16, 24, 32, 48, 64, 96, 128, 192, 256]
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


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
    if style & STYLE["DS_SETFONT"]:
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
        expected = {
            "file version": (fields[2:4], version(1, 0, 3, 0)),
            "product version": (fields[4:6], version(1, 0, 3, 0)),
            "file flags mask": (fields[6], 0x3F),
            "file flags": (fields[7], 0),
            "file OS": (fields[8], VOS__WINDOWS32),
            "file type": (fields[9], VFT_APP),
            "file subtype": (fields[10], 0),
        }
        for name, (actual, wanted) in expected.items():
            with self.subTest(name):
                self.assertEqual(actual, wanted)

    def test_strings(self):
        info = self.child(self.root, "StringFileInfo")
        self.assertEqual([t[0] for t in info[3]], ["080404b0"])
        table = info[3][0]
        values = {}
        for key, value, is_text, _ in table[3]:
            self.assertTrue(is_text, key)
            values[key] = text_value(value)
        self.assertEqual(values, VERSION_STRINGS)

    def test_translation(self):
        var = self.child(self.child(self.root, "VarFileInfo"), "Translation")
        self.assertFalse(var[2], "Translation is binary")
        self.assertEqual(list(struct.unpack(f"<{len(var[1]) // 2}H", var[1])), [0x0804, 1200])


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
    def group(self, nID):
        langs = resources().languages(RT_GROUP_ICON, nID)
        self.assertEqual(list(langs), [LANG_CHINESE_PRC], f"icon group {nID}'s languages")
        r = Reader(langs[LANG_CHINESE_PRC])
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

    def test_application_icon_is_the_first_group(self):
        names = [name for name, _ in resources().entries(RT_GROUP_ICON)]
        self.assertEqual(names[:1], [128])

    def test_application_icon_images(self):
        images = self.group(128)
        self.assertEqual(sorted(e["width"] for e in images), APP_ICON_SIZES)
        for e in images:
            with self.subTest(size=e["width"]):
                self.check_bitmap(e)

    def test_game_icon(self):
        images = self.group(130)
        self.assertEqual([(e["width"], e["height"], e["bits"]) for e in images], [(48, 48, 32)])

    def check_bitmap(self, e):
        side = e["width"]
        self.assertEqual((e["height"], e["bits"], e["planes"], e["colours"]), (side, 32, 1, 0))
        data = self.image(e)
        self.assertEqual(len(data), e["size"], "the group's byte count")
        self.assertNotEqual(data[:8], PNG_SIGNATURE, "a PNG image")
        header = struct.unpack_from("<IiiHHI", data)
        # BITMAPINFOHEADER: the height counts the colour rows and the mask's.
        self.assertEqual(header, (40, side, 2 * side, 1, 32, 0), "size, w, h, planes, bpp, BI_RGB")
        mask_stride = (side + 31) // 32 * 4
        self.assertEqual(len(data), 40 + side * side * 4 + mask_stride * side,
                         "colour pixels and an AND mask")


class Dialogs(unittest.TestCase):
    def test_templates(self):
        for nID, e in DIALOGS.items():
            with self.subTest(dialog=nID):
                langs = resources().languages(RT_DIALOG, nID)
                self.assertEqual(list(langs), [LANG_CHINESE_PRC])
                d = decode_dialog(langs[LANG_CHINESE_PRC])
                self.check_dialog(d, e)

    def check_dialog(self, d, e):
        self.assertEqual(hex(d["style"]), hex(e["style"]), "style")
        self.assertEqual(hex(d["ex_style"]), hex(e["ex_style"]), "extended style")
        self.assertEqual(d["rect"], e["rect"])
        self.assertEqual((d["help_id"], d["menu"], d["cls"]), (0, None, None),
                         "help id, menu, class")
        self.assertEqual(d["caption"], e["caption"])
        self.assertEqual(d["font"], (8, 400, 0, 134, "MS Shell Dlg"))
        self.assertEqual(len(d["controls"]), len(e["controls"]))
        for n, (c, wanted) in enumerate(zip(d["controls"], e["controls"]), 1):
            with self.subTest(control=n):
                self.check_control(c, *wanted)

    def check_control(self, c, nID, cls, text, rect, style_names, ex_names):
        self.assertEqual(c["id"], nID, "id")
        self.assertEqual(class_name(c["cls"]), cls.lower(), "class")
        if text is ANY_TEXT:
            self.assertIsInstance(c["text"], str)
            self.assertTrue(c["text"].strip(), "text")
        elif isinstance(text, tuple):
            self.assertEqual(c["text"], text[1], "icon ordinal")
        else:
            self.assertEqual(c["text"] or "", text, "text")
        self.assertEqual(c["rect"], rect, "x, y, cx, cy")
        self.assertEqual(hex(c["style"]), hex(styles(*style_names)), "style")
        self.assertEqual(hex(c["ex_style"]), hex(styles(*ex_names)), "extended style")
        self.assertEqual((c["help_id"], c["extra"]), (0, 0), "help id, creation data")


class StringTable(unittest.TestCase):
    def test_about_item(self):
        strings = {}
        for block, langs in resources().entries(RT_STRING):
            self.assertEqual(list(langs), [LANG_CHINESE_PRC], f"string block {block}")
            r = Reader(langs[LANG_CHINESE_PRC])
            for index in range(16):
                length = r.take("H")
                text = r.data[r.pos:r.pos + 2 * length].decode("utf-16-le")
                r.pos += 2 * length
                if length:
                    strings[(block - 1) * 16 + index] = text
        self.assertEqual(strings, {101: "&关于" + TITLE})


# ---- The executable itself ---------------------------------------------------

# What every Windows system has: a copy of the program needs nothing beside it.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "shell32.dll",
               "msvcrt.dll", "advapi32.dll", "ole32.dll"}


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
