#!/usr/bin/python3
"""End-to-end tests of the Windows executable under Wine, in an X server.

Usage: /usr/bin/python3 e2e_test.py [unittest arguments, e.g. a class name]

The program is started and watched from outside, as a user would: the test
driver (a Windows console program run under Wine) starts it with a raw command
line, reads its controls and clicks them; files are dropped with a real X
drag-and-drop; the clipboard is read from X. The environment names the files:
KELOMD5_EXE, KELOMD5_DRIVER, KELOMD5_XDND_DROP, KELOMD5_WORK_DIR and
KELOMD5_SCREENSHOT_DIR; Wine's own (WINEPREFIX, LANG, DISPLAY, ...) are set by
the caller.
"""

import itertools
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

EXE = os.environ.get("KELOMD5_EXE", "")
DRIVER = os.environ.get("KELOMD5_DRIVER", "")
XDND_DROP = os.environ.get("KELOMD5_XDND_DROP", "")
WORK_DIR = os.environ.get("KELOMD5_WORK_DIR", tempfile.gettempdir())
SCREENSHOT_DIR = os.environ.get("KELOMD5_SCREENSHOT_DIR", WORK_DIR)

TITLE = "Kelo MD5 计算工具 v1.0.3"
IDEOGRAPHIC_SPACE = "\u3000"
DONE_TEXT = "所有任务都已经完成"
IDC_RESULT_EDIT = 1000
IDC_CURRENT_FILE = 1001
IDC_EXIT = 1005
IDC_COPY = 1006
WAIT_MS = "30000"

EXIT_TEXTS = {
    0: "还没有计算过 MD5 就要退出了嘛！\r\n\r\n确定要退出了嘛！",
    1: "不复制一下吗？\r\n这样下去就要退出了哦！\r\n\r\n确定要退出了嘛！",
    2: "我知道我知道，你已经拷贝了计算结果\r\n\r\n但是这样就确定要退出了嘛不再和我玩一下？",
    3: "好像又计算了新的 MD5 哦？\r\n是不是要复制一下再退出比较好呢？\r\n\r\n确定要退出了嘛！",
}
COPIED_ALL_TEXT = "我成功的复制了所有的内容 [还不快夸我聪明]\r\n可以使用Ctrl+V粘贴到别的地方哦"
NOTHING_TO_COPY_TEXT = ("亲，是不是还没有计算过 MD5\r\n把文件拖到工具上就可以看到它的 MD5 了哦~"
                        "\r\n\r\n快去试试看吧~")


def windows_path(path):
    """The path as Wine's Z: drive shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# Longer than any time-out a command is given, so the driver's own message says
# what it waited for.
DRIVER_TIMEOUT_S = 330


def run_driver(*args):
    return subprocess.run(["wine", DRIVER, *map(str, args)], capture_output=True,
                          timeout=DRIVER_TIMEOUT_S)


def driver_bytes(*args):
    """The driver's output as it printed it; a failure fails the test."""
    result = run_driver(*args)
    if result.returncode != 0:
        raise AssertionError(f"driver {' '.join(map(str, args))}: exit {result.returncode}: "
                             f"{result.stderr.decode(errors='replace').strip()}")
    return result.stdout


def driver(*args):
    """The driver's text output."""
    return driver_bytes(*args).decode("utf-8")


def driver_ok(*args):
    return run_driver(*args).returncode == 0


# Names the ANSI code page cannot hold, as the pane shows them: '?' for a character
# GBK lacks (one for each half of a surrogate pair), never a look-alike such as the
# system's best fit makes ("p2q.txt" for "p²q.txt"), which would name another file.
SHOWN = {
    "p²q.txt": "p?q.txt",
    "µs.txt": "?s.txt",  # micro sign, not Greek mu
    "¥.txt": "?.txt",  # yen sign, not the full-width one
    "드롭.txt": "??.txt",
    "한국어.txt": "???.txt",
    "crème brûlée.txt": "crème br?lée.txt",
    "😀.txt": "??.txt",
}


def result_line(path):
    """What the pane shows for a file: md5sum's digest, U+3000, the file's name."""
    digest = subprocess.run(["md5sum", "--", path], capture_output=True, check=True).stdout[:32]
    name = os.path.basename(path)
    return digest.decode() + IDEOGRAPHIC_SPACE + SHOWN.get(name, name) + "\r\n"


def files_under(path):
    if os.path.isfile(path):
        return [path]
    return [os.path.join(root, name) for root, _, names in os.walk(path) for name in names]


class Program:
    """One run of the executable, closed at the end of the test that started it."""

    def __init__(self, test, command_line=""):
        # The program inherits the driver's output, so that is not a pipe that
        # would stay open as long as the program runs.
        with tempfile.TemporaryFile() as output:
            started = subprocess.run(["wine", DRIVER, "start", windows_path(EXE), command_line],
                                     stdout=output, stderr=output, timeout=120)
            output.seek(0)
            printed = output.read().decode(errors="replace")
            test.assertEqual(started.returncode, 0, printed)
        self.pid = int(printed.split()[-1])
        driver("wait-window", WAIT_MS)
        test.addCleanup(self.close)

    @staticmethod
    def close():
        if driver_ok("wait-gone", "0"):
            return
        driver_ok("answer", "cancel", "0")  # a box left open by a failed test
        driver_ok("key", "esc")
        if not driver_ok("wait-gone", WAIT_MS):
            subprocess.run(["wineserver", "-k"], timeout=60)

    @staticmethod
    def pane_after(lines):
        return driver("wait-lines", lines, WAIT_MS)

    @staticmethod
    def box():
        """The open message box: (caption, text, buttons)."""
        lines = driver("box", WAIT_MS).split("\n")
        return lines[0], "\n".join(lines[1:-2]), lines[-2]

    def exit_text(self, route):
        if route == "button":
            driver("click", IDC_EXIT)
        else:
            driver("syscommand", "close")
        return self.box()


class FileTree(unittest.TestCase):
    def make_tree(self, files):
        """files: {relative path: bytes}. Returns the tree's root."""
        root = tempfile.mkdtemp(dir=WORK_DIR)
        self.addCleanup(shutil.rmtree, root)
        for name, content in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)
        return root

    def assertPaneHolds(self, pane, groups, ordered=True):
        """groups: lists of files, the group hashed first first, or in any order
        when not ordered; within a group the order is the file system's listing
        order, which is not checked. Groups never interleave."""
        lines = pane.splitlines(keepends=True)
        self.assertEqual(len(lines), sum(map(len, groups)), "the number of result lines")

        def as_hashed(order):
            at, found = 0, []
            for group in order:
                found.append(sorted(lines[at:at + len(group)]))
                at += len(group)
            return found

        def results(order):
            return [sorted(result_line(path) for path in group) for group in order]

        if ordered:
            self.assertEqual(as_hashed(groups), results(groups))
        else:
            self.assertTrue(any(as_hashed(order) == results(order)
                                for order in itertools.permutations(groups)), pane)


class CommandLine(FileTree):
    def test_quoted_paths_are_hashed_last_first(self):
        root = self.make_tree({
            "a.txt": b"hello\n",
            "with space.bin": bytes(range(256)) * 40,
            "目录/文件一.txt": b"",
            "目录/子目录/文件二.dat": os.urandom(5 * 1024 * 1024 + 3),  # past one progress step
            "unquoted.txt": b"never hashed",
        })
        a, spaced, folder = (os.path.join(root, n) for n in ("a.txt", "with space.bin", "目录"))
        # Text outside the quotes, the unquoted path included, is ignored.
        command_line = (f'x "{windows_path(a)}" {windows_path(root)}\\unquoted.txt '
                        f'"{windows_path(spaced)}""{windows_path(folder)}" y')
        program = Program(self, command_line)
        pane = program.pane_after(4)
        self.assertPaneHolds(pane, [files_under(folder), [spaced], [a]])
        self.assertEqual(driver("field"), DONE_TEXT + "\n")

    def test_empty_and_unterminated_quotes_queue_nothing_to_show(self):
        # Were the unterminated folder queued, it would be hashed first, c.txt with it.
        root = self.make_tree({"b.txt": b"b", "c.txt": b"c"})
        b = os.path.join(root, "b.txt")
        program = Program(self, f'"" "{windows_path(b)}" "{windows_path(root)}')
        self.assertPaneHolds(program.pane_after(1), [[b]])
        self.assertEqual(driver("field"), DONE_TEXT + "\n")


class BigFiles(FileTree):
    def test_big_and_small_files_of_a_folder(self):
        # More than the lanes hash at once, big ones among small ones, so that
        # results wait for the files before them; mostly zeros, so quick to make.
        files = {f"目录/small{i}.txt": bytes([i]) * (i * 1000) for i in range(40)}
        files.update({f"目录/sub/tiny{i}": b"t" * i for i in range(5)})
        root = self.make_tree(files)
        folder = os.path.join(root, "目录")
        for i, size in enumerate([64 << 20, (64 << 20) + 1, (4 << 20) - 1, 200 << 20]):
            path = os.path.join(folder, f"big{i}.bin")
            with open(path, "wb") as f:
                f.write(os.urandom(4099))
            os.truncate(path, size)
        program = Program(self, f'"{windows_path(folder)}"')
        self.assertPaneHolds(program.pane_after(len(files_under(folder))), [files_under(folder)])
        self.assertEqual(driver("field"), DONE_TEXT + "\n")


class UnreadableFile(FileTree):
    def test_error_box_then_the_rest_of_the_folder(self):
        root = self.make_tree({"locked.txt": b"locked", "free.txt": b"free"})
        locked, free = os.path.join(root, "locked.txt"), os.path.join(root, "free.txt")
        # Another program holds the file open with no sharing, so it cannot be read.
        holder = subprocess.Popen(["wine", DRIVER, "lock", windows_path(locked), "60000"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline(), b"locked\n")

        program = Program(self, f'"{windows_path(root)}"')
        caption, text, buttons = program.box()
        # A worker's box carries the application's name; 0xd is EACCES.
        self.assertEqual((caption, text, buttons),
                         ("kelomd5", "啊嘞，有奇怪的错误码混进来了（Error : 0x0000000d）",
                          "[buttons] 确定"))
        driver("answer", "ok", WAIT_MS)
        self.assertPaneHolds(program.pane_after(1), [[free]])
        self.assertEqual(driver("field"), DONE_TEXT + "\n")


class Drop(FileTree):
    def test_dropped_file_and_folder_are_hashed(self):
        root = self.make_tree({
            "拖放/测试文件.txt": "中文内容".encode("gbk"),
            "拖放/文件夹/一.txt": b"1",
            "拖放/文件夹/二/三.txt": b"3",
        })
        file, folder = (os.path.join(root, "拖放", n) for n in ("测试文件.txt", "文件夹"))
        program = Program(self)
        drop = subprocess.run(["/usr/bin/python3", XDND_DROP, "--title", TITLE, file, folder],
                              capture_output=True, timeout=60)
        self.assertEqual(drop.returncode, 0, drop.stderr.decode(errors="replace"))
        # Each item is queued as it is read from the drop; an idle worker may take the
        # first before the second is queued, so either may be hashed first.
        self.assertPaneHolds(program.pane_after(3), [files_under(folder), [file]], ordered=False)


def drop(test, *paths):
    dropped = subprocess.run(["/usr/bin/python3", XDND_DROP, "--title", TITLE, *paths],
                             capture_output=True, timeout=60)
    test.assertEqual(dropped.returncode, 0, dropped.stderr.decode(errors="replace"))


# Past 300 bytes from the root of the tree.
LONG_FOLDER = "/".join(letter * 60 for letter in "vwxyz")


class RealNames(FileTree):
    """Every file is hashed as itself and shown under the name the code page makes of
    it, however its name is spelled and however long its path."""

    def make_foreign_tree(self):
        root = self.make_tree({
            # Each look-alike beside the name it is shown as.
            "混合/p²q.txt": b"superscript two",
            "混合/p2q.txt": b"plain two",
            "混合/µs.txt": b"micro sign",
            "混合/μs.txt": b"Greek mu",
            "混合/¥.txt": b"yen sign",
            "混合/￥.txt": b"full-width yen",
            "混合/드롭.txt": b"korean",
            "混合/crème brûlée.txt": b"latin",
            "混合/café.txt": b"GBK holds it",
            "混合/폴더/a.txt": b"in a korean folder",
            "混合/emoji😀dir/😀.txt": b"emoji",
            # Wine lists these Linux names as they are, though no Windows path may
            # hold them; as a pattern, what?.txt would reach whatX.txt too.
            "混合/pipe|dir/b|c.txt": b"pipe",
            "混合/star*dir/x.txt": b"star",
            "混合/what?.txt": b"question mark",
            "混合/whatX.txt": b"X",
            "混合/naïve/c.txt": b"diacritics",
            f"混合/{LONG_FOLDER}/deep.txt": os.urandom(70000),
            "드롭.txt": b"dropped",
            "드롭폴더/드롭.txt": b"inside",
            "드롭폴더/d.txt": b"d",
        })
        self.assertGreater(len(windows_path(os.path.join(root, "混合", LONG_FOLDER))), 300)
        return root

    def assertNoNameOfAnother(self, pane, root):
        """No line shows a file under the name of another file in the tree."""
        digests = {}
        for path in files_under(root):
            digests.setdefault(os.path.basename(path), set()).add(result_line(path)[:32])
        for line in pane.splitlines():
            digest, name = line.split(IDEOGRAPHIC_SPACE, 1)
            if name in digests:
                self.assertIn(digest, digests[name], line)

    def test_paths_on_the_command_line(self):
        root = self.make_foreign_tree()
        mixed, folder = os.path.join(root, "混合"), os.path.join(root, "드롭폴더")
        lookalike = os.path.join(mixed, "p²q.txt")
        program = Program(self, f'"{windows_path(mixed)}" "{windows_path(folder)}" '
                                f'"{windows_path(lookalike)}"')
        groups = [[lookalike], files_under(folder), files_under(mixed)]
        pane = program.pane_after(sum(map(len, groups)))
        self.assertNoNameOfAnother(pane, root)
        self.assertPaneHolds(pane, groups)
        self.assertFalse(driver_ok("box", "0"), "an error box")

    def test_dropped_items(self):
        root = self.make_foreign_tree()
        items = [os.path.join(root, "드롭.txt"), os.path.join(root, "드롭폴더"),
                 os.path.join(root, "混合", "p²q.txt"), os.path.join(root, "混合", LONG_FOLDER),
                 os.path.join(root, "混合", "what?.txt")]
        program = Program(self)
        drop(self, *items)
        groups = [files_under(item) for item in items]
        self.assertPaneHolds(program.pane_after(sum(map(len, groups))), groups, ordered=False)
        self.assertFalse(driver_ok("box", "0"), "an error box")

    def test_names_no_path_can_reach_are_reported(self):
        # Wine's short names for these keep the '\' and the ':' (X\Y~~R2L.TXT, CO:L~GRW).
        root = self.make_tree({"x\\y.txt": b"", "co:lon/in.txt": b"", "ok.txt": b"ok"})
        program = Program(self, f'"{windows_path(root)}"')
        for _ in range(2):  # the file, and the folder that cannot be listed
            self.assertEqual(program.box()[1], "啊嘞，有奇怪的错误码混进来了（Error : 0x00000016）")
            driver("answer", "ok", WAIT_MS)
        self.assertPaneHolds(program.pane_after(1), [[os.path.join(root, "ok.txt")]])


class Links(FileTree):
    def test_links_to_folders_are_not_walked_unless_named(self):
        root = self.make_tree({"top/five.txt": b"12345", "top/sub/inner.txt": b"xyz",
                               "other/o.txt": b"o", "marker.txt": b"last"})
        top, again, marker = (os.path.join(root, n) for n in ("top", "top/again", "marker.txt"))
        os.symlink("..", os.path.join(top, "sub", "up"))  # a loop
        os.symlink("../other", again)  # a sibling
        # Hashed last first: the link given by name, the folder that holds both
        # links, then the marker, after anything the links could add.
        program = Program(self, f'"{windows_path(marker)}" "{windows_path(top)}" '
                                f'"{windows_path(again)}"')
        groups = [[os.path.join(again, "o.txt")],
                  [os.path.join(top, "five.txt"), os.path.join(top, "sub", "inner.txt")], [marker]]
        self.assertPaneHolds(program.pane_after(4), groups)
        self.assertFalse(driver_ok("box", "0"), "an error box")


class ErrorBoxes(FileTree):
    def test_closing_while_a_box_is_up_ends_the_run_of_boxes(self):
        # Twenty entries that no path can name (Wine's short names keep the '\'):
        # twenty boxes, one after another.
        root = self.make_tree({f"x\\{n}.txt": b"" for n in range(20)})
        program = Program(self, f'"{windows_path(root)}"')
        self.assertEqual(program.box()[1], "啊嘞，有奇怪的错误码混进来了（Error : 0x00000016）")
        # The main window takes the user's input beside the box: its close box works.
        self.assertEqual(driver("enabled"), "1\n")
        caption, text, _ = program.exit_text("close box")
        self.assertEqual((caption, text), (TITLE, EXIT_TEXTS[0]))
        driver("answer", "ok", WAIT_MS)
        driver("wait-gone", WAIT_MS)
        # The worker's box went with the window, and so did the process.
        driver("wait-exit", program.pid, WAIT_MS)

    def test_closing_with_a_box_up_ends_the_process_at_once(self):
        # Exit confirmed, or a key where it closes the window with no box up: Esc in
        # the pane, Enter in the current-file field (the pane takes Enter itself).
        for how, control in (("exit", None), ("esc", IDC_RESULT_EDIT),
                             ("enter", IDC_CURRENT_FILE)):
            with self.subTest(how=how):
                root = self.make_tree({"x\\0.txt": b""})
                program = Program(self, f'"{windows_path(root)}"')
                self.assertEqual(program.box()[0], "kelomd5")
                if control is None:
                    driver("click", IDC_EXIT)
                    deadline = time.monotonic() + 30
                    while program.box()[0] != TITLE and time.monotonic() < deadline:
                        time.sleep(0.1)
                    action = ("answer", "ok", WAIT_MS)
                else:
                    driver("click-in", control)
                    self.assertEqual(driver("focus", WAIT_MS), f"{control}\n")
                    action = ("key", how)
                # Generous, for a loaded machine; the figure goes to the log.
                took = driver("exit-after", program.pid, 5000, *action).strip()
                print(f"closed by {how} with a box up: the process ended {took} ms after",
                      file=sys.stderr)


class Wildcards(FileTree):
    def test_patterns_on_the_command_line_hash_their_matches(self):
        root = self.make_tree({
            "pattern/a.txt": b"a",
            "pattern/b.txt": b"b",
            "pattern/ab.txt": b"ab",
            "pattern/c.dat": b"c",
            "pattern/sub.txt/inner.dat": b"a folder that matches is walked",
            "드롭폴더/x.txt": b"x",
            "드롭폴더/xy.txt": b"xy",
        })
        pattern, korean = os.path.join(root, "pattern"), os.path.join(root, "드롭폴더")
        program = Program(self, f'"{windows_path(pattern)}\\*.txt" '
                                f'"{windows_path(pattern)}\\?.txt" "{windows_path(korean)}\\?.txt"')
        groups = [
            [os.path.join(korean, "x.txt")],
            [os.path.join(pattern, name) for name in ("a.txt", "b.txt")],
            [os.path.join(pattern, name) for name in ("a.txt", "b.txt", "ab.txt",
                                                      "sub.txt/inner.dat")],
        ]
        self.assertPaneHolds(program.pane_after(7), groups)


class Centring(unittest.TestCase):
    @staticmethod
    def rect(*args):
        return tuple(map(int, driver(*args).split()))

    @staticmethod
    def centred(window, over):
        """Where window's top-left corner goes when it is centred over the rectangle over."""
        width, height = window[2] - window[0], window[3] - window[1]
        return ((over[0] + over[2]) // 2 - width // 2, (over[1] + over[3]) // 2 - height // 2)

    def test_main_window_on_the_screen_and_about_box_over_the_main_window(self):
        Program(self)
        main = self.rect("window-rect", "main")
        self.assertEqual(main[:2], self.centred(main, self.rect("work-area")))

        driver("move", 400, 300)
        main = self.rect("window-rect", "main")
        self.assertEqual(main[:2], (400, 300))
        driver("syscommand", "about")
        Program.box()  # once it is open
        box = self.rect("window-rect", "box")
        self.assertEqual(box[:2], self.centred(box, main))
        driver("answer", "ok", WAIT_MS)


class CopyAndExit(FileTree):
    def clipboard(self, expected):
        """The clipboard's text as X sees it, with LF line ends, once it is the
        expected text or after ten seconds: Wine takes the X selection on its own
        clipboard thread."""
        deadline = time.monotonic() + 10
        while True:
            text = subprocess.run(["xclip", "-o", "-selection", "clipboard"],
                                  capture_output=True, timeout=30).stdout
            # Text on the clipboard ends at its terminator, as a Windows reader takes
            # it; Wine hands X the whole block, with whatever follows the terminator.
            text = text.split(b"\0")[0].decode("utf-8", errors="replace").replace("\r\n", "\n")
            if text == expected or time.monotonic() > deadline:
                return text
            time.sleep(0.2)

    def test_exit_texts_follow_the_results_and_the_copy(self):
        root = self.make_tree({"one.txt": b"one", "two.txt": b"two"})
        one, two = os.path.join(root, "one.txt"), os.path.join(root, "two.txt")
        program = Program(self, f'"{windows_path(one)}"')
        pane = program.pane_after(1)

        caption, text, buttons = program.exit_text("button")
        self.assertEqual((caption, text, buttons), (TITLE, EXIT_TEXTS[1], "[buttons] 确定|取消"))
        driver("answer", "cancel", WAIT_MS)

        driver("click", IDC_COPY)
        self.assertEqual(program.box()[:2], (TITLE, COPIED_ALL_TEXT))
        # The clipboard is the system's: X applications read it while the program runs.
        self.assertEqual(self.clipboard(pane.replace("\r\n", "\n")), pane.replace("\r\n", "\n"))
        driver("answer", "ok", WAIT_MS)

        self.assertEqual(program.exit_text("close box")[1], EXIT_TEXTS[2])
        driver("answer", "cancel", WAIT_MS)

        drop = subprocess.run(["/usr/bin/python3", XDND_DROP, "--title", TITLE, two],
                              capture_output=True, timeout=60)
        self.assertEqual(drop.returncode, 0, drop.stderr.decode(errors="replace"))
        program.pane_after(2)
        self.assertEqual(program.exit_text("button")[1], EXIT_TEXTS[3])
        driver("answer", "ok", WAIT_MS)
        driver("wait-gone", WAIT_MS)

    def test_copy_holds_every_name_in_both_forms(self):
        # Names of two-byte characters, names the code page cannot hold and a long one,
        # in a folder past the system's usual path limit.
        names = ["中文.txt", "测试文件名字.bin", "plain.txt", "p²q.txt", "µs.txt", "¥.txt",
                 "한국어.txt", "😀.txt", "名" * 81 + ".txt"]
        root = self.make_tree({f"{LONG_FOLDER}/{name}": name.encode() for name in names})
        folder = os.path.join(root, LONG_FOLDER)
        program = Program(self, f'"{windows_path(folder)}"')
        pane = program.pane_after(len(names))
        self.assertPaneHolds(pane, [files_under(folder)])

        driver("click", IDC_COPY)
        self.assertEqual(program.box()[:2], (TITLE, COPIED_ALL_TEXT))
        # The ANSI text byte for byte as the pane holds it, and the characters it shows.
        self.assertEqual(driver_bytes("clipboard", "text"), pane.encode("gbk"))
        self.assertEqual(driver_bytes("clipboard", "unicode"), pane.encode("utf-16-le"))
        driver("answer", "ok", WAIT_MS)

    def test_nothing_hashed(self):
        program = Program(self)
        driver("click", IDC_COPY)
        self.assertEqual(program.box()[1:], (NOTHING_TO_COPY_TEXT, "[buttons] 确定"))
        driver("answer", "ok", WAIT_MS)
        self.assertEqual(program.exit_text("close box")[1], EXIT_TEXTS[0])
        driver("answer", "ok", WAIT_MS)
        driver("wait-gone", WAIT_MS)


class Keys(unittest.TestCase):
    def test_esc_and_enter_close_at_once(self):
        for key in ("esc", "enter"):
            with self.subTest(key=key):
                Program(self)
                driver("key", key)
                # A confirmation box would keep the window.
                driver("wait-gone", WAIT_MS)


class AboutBox(unittest.TestCase):
    def test_opens_from_the_system_menu_and_closes_with_ok(self):
        Program(self)
        driver("syscommand", "about")
        caption, text, buttons = Program.box()
        self.assertEqual(caption, "关于 " + TITLE)
        self.assertEqual(text.split("\n"), [TITLE, "鸣谢：RFC 1321 的 MD5 算法",
                                             "Copyright (C) 2026 Kelo", "Kelo"])
        self.assertEqual(buttons, "[buttons] OK")
        driver("answer", "ok", WAIT_MS)
        # The main window stays, with nothing asked.
        self.assertFalse(driver_ok("wait-gone", "1000"))
        self.assertFalse(driver_ok("box", "0"))


class Pane(FileTree):
    def test_text_limit_is_raised(self):
        # The control's default, 32,767 characters, holds about 700 result lines.
        Program(self)
        self.assertEqual(int(driver("limit")), 0x7FFFFFFF)

    def test_every_line_survives_selections_and_copies_while_hashing(self):
        files = {f"d{folder}/f{n}.txt": f"{folder}-{n}".encode() for folder in range(4)
                 for n in range(250)}
        root = self.make_tree(files)
        times = 12
        program = Program(self, " ".join([f'"{windows_path(root)}"'] * times))
        rounds = int(driver("select-and-copy-until", len(files) * times, "300000"))
        pane = program.pane_after(len(files) * times)
        expected = sorted(result_line(path) for path in files_under(root)) * times
        self.assertEqual(sorted(pane.splitlines(keepends=True)), sorted(expected))
        self.assertGreater(rounds, 0, "nothing was selected while the pane filled")


NOTHING_ON_CLIPBOARD = "剪贴板里没有找到像 MD5 的东西哦\r\n先复制一个 32 位的 MD5 再来找我吧~"


def md5(path):
    return subprocess.run(["md5sum", "--", path], capture_output=True,
                          check=True).stdout[:32].decode()


class ClipboardOwner:
    """Holds the X clipboard with a text, as a browser does once text is copied."""

    def __init__(self, test, text):
        self.process = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"],
                                        stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.process.stdin.write(text.encode())
        self.process.stdin.close()
        test.addCleanup(self.process.wait)
        test.addCleanup(self.process.kill)
        time.sleep(0.5)  # until it owns the selection


class Checks(FileTree):
    """The system menu's checks and saving, picked with the keyboard in the real
    menu, with the common dialogs typed into."""

    def test_clipboard_digest_against_the_results(self):
        root = self.make_tree({"校验/a.txt": b"aaa", "校验/b.txt": b"bbb"})
        b = os.path.join(root, "校验", "b.txt")
        program = Program(self, f'"{windows_path(os.path.join(root, "校验"))}"')
        program.pane_after(2)
        ClipboardOwner(self, f"下载页：MD5: {md5(b).upper()}，请核对")
        driver("menu", "v")
        caption, text, buttons = program.box()
        self.assertEqual((caption, buttons), (TITLE, "[buttons] 确定"))
        self.assertIn("找到了", text)
        self.assertIn("b.txt", text)
        self.assertNotIn("a.txt", text)
        driver("answer", "ok", WAIT_MS)

        ClipboardOwner(self, "这里没有摘要 1234")
        driver("menu", "v")
        self.assertEqual(program.box()[1], NOTHING_ON_CLIPBOARD)
        driver("answer", "ok", WAIT_MS)

    def test_saved_results_checked_after_one_file_changes_and_one_goes(self):
        names = ["same.txt", "p²q.txt", "한국어.txt", "😀.txt"]
        root = self.make_tree({f"校验/{name}": name.encode() * 3 for name in names})
        folder = os.path.join(root, "校验")
        program = Program(self, f'"{windows_path(folder)}"')
        program.pane_after(len(names))

        saved = os.path.join(folder, "校验.md5")
        driver("menu", "e")
        offered = driver("file-dialog", windows_path(saved), WAIT_MS).split("\n")
        self.assertEqual(offered[1], "校验.md5", "the name offered")
        caption, text, _ = program.box()
        self.assertTrue(text.startswith("我成功的保存了所有的结果"), text)
        driver("answer", "ok", WAIT_MS)
        self.assertEqual(program.exit_text("button")[1], EXIT_TEXTS[2])
        driver("answer", "cancel", WAIT_MS)

        # Every real name, relative to the saved file, which md5sum reads too.
        with open(saved, encoding="utf-8") as f:
            listed = sorted(f.read().splitlines())
        self.assertEqual(listed, sorted(f"{md5(os.path.join(folder, name))}  {name}"
                                        for name in names))
        checked = subprocess.run(["md5sum", "-c", "校验.md5"], cwd=folder, capture_output=True)
        self.assertEqual(checked.returncode, 0, checked.stdout.decode())

        with open(os.path.join(folder, "한국어.txt"), "ab") as f:
            f.write(b"changed")
        os.remove(os.path.join(folder, "😀.txt"))
        self.assertEqual(driver("red-rows"), "0\n")
        driver("menu", "f")
        driver("file-dialog", windows_path(saved), WAIT_MS)
        caption, text, _ = program.box()
        self.assertEqual(caption, "kelomd5")
        lines = text.split("\r\n")
        self.assertIn("对上了：2 个", lines)
        self.assertIn("对不上：1 个", lines)
        self.assertIn("找不到或读不了：1 个", lines)
        self.assertIn("对不上　???.txt", lines)
        self.assertIn("找不到　??.txt", lines)
        driver("answer", "ok", WAIT_MS)
        # The three files still there were hashed again; the changed one is marked.
        program.pane_after(len(names) + 3)
        self.assertGreater(int(driver("red-rows")), 0)

    def test_closing_during_a_check_ends_the_process(self):
        # A listed file still being read when the window closes: mostly zeros,
        # so quick to make, and long enough to outlast a loaded machine.
        root = self.make_tree({"校验/list.md5": b"0" * 32 + b"  big.bin\n"})
        folder = os.path.join(root, "校验")
        big = os.path.join(folder, "big.bin")
        with open(big, "wb") as f:
            f.write(os.urandom(4099))
        os.truncate(big, 8 << 30)
        program = Program(self)
        driver("menu", "f")
        driver("file-dialog", windows_path(os.path.join(folder, "list.md5")), WAIT_MS)
        deadline = time.monotonic() + 30
        while driver("field") != windows_path(big) + "\n" and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(driver("field"), windows_path(big) + "\n")
        self.assertFalse(driver_ok("box", "0"), "a box before the check's end")
        # The close box asks as ever; confirmed, the window and the process go
        # in the middle of the file, with no closing box of the check.
        self.assertEqual(program.exit_text("close box")[:2], (TITLE, EXIT_TEXTS[0]))
        driver("answer", "ok", WAIT_MS)
        driver("wait-gone", WAIT_MS)
        driver("wait-exit", program.pid, WAIT_MS)

    def test_failed_save_names_the_reason_and_keeps_the_old_file(self):
        root = self.make_tree({"a.txt": b"a", "results.md5": b"old\n"})
        kept = os.path.join(root, "results.md5")
        program = Program(self, f'"{windows_path(os.path.join(root, "a.txt"))}"')
        program.pane_after(1)
        holder = subprocess.Popen(["wine", DRIVER, "lock", windows_path(kept), "60000"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline(), b"locked\n")
        driver("menu", "e")
        driver("file-dialog", windows_path(kept), WAIT_MS)
        caption, text, _ = program.box()
        self.assertEqual(caption, TITLE)
        self.assertTrue(text.startswith("呜呜，没能保存下来："), text)
        self.assertTrue(text.endswith("原来的文件没有被改动哦"), text)
        driver("answer", "ok", WAIT_MS)
        with open(kept, "rb") as f:
            self.assertEqual(f.read(), b"old\n")
        self.assertEqual(sorted(os.listdir(root)), ["a.txt", "results.md5"])
        self.assertEqual(program.exit_text("button")[1], EXIT_TEXTS[1])
        driver("answer", "cancel", WAIT_MS)


def write_png(path, width, height, rgb_rows):
    def chunk(kind, data):
        body = kind + data
        return len(data).to_bytes(4, "big") + body + zlib.crc32(body).to_bytes(4, "big")

    raw = b"".join(b"\0" + row for row in rgb_rows)
    header = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes([8, 2, 0, 0, 0])
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


class Screenshot(FileTree):
    def test_window_with_results(self):
        from Xlib import X, display

        root = self.make_tree({"截图.txt": b"screenshot", "b.txt": b"b"})
        Program(self, f'"{windows_path(root)}"').pane_after(2)
        left, top, right, bottom = map(int, driver("rect").split())
        screen = display.Display().screen().root
        width, height = right - left, bottom - top
        image = screen.get_image(left, top, width, height, X.ZPixmap, 0xFFFFFFFF)
        # 32-bit BGRX pixels, as a 24-bit visual stores them.
        data = image.data
        rows = [bytes(b for i in range(y * width * 4, (y + 1) * width * 4, 4)
                      for b in (data[i + 2], data[i + 1], data[i]))
                for y in range(height)]
        self.assertGreater(len(set(data[::4])), 2, "the window came out blank")
        os.makedirs(SCREENSHOT_DIR, exist_ok=True)
        write_png(os.path.join(SCREENSHOT_DIR, "main_window_wine.png"), width, height, rows)


if __name__ == "__main__":
    missing = [name for name in ("KELOMD5_EXE", "KELOMD5_DRIVER", "KELOMD5_XDND_DROP")
               if not os.environ.get(name)]
    if missing:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    unittest.main()
