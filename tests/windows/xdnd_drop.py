#!/usr/bin/python3
"""Drops files onto an X window by XDND, acting as the drag source a file manager is.

Usage:
  /usr/bin/python3 tests/windows/xdnd_drop.py --title TITLE [--x X --y Y]
                                              [--timeout SECONDS] PATH...

Finds the viewable window whose _NET_WM_NAME or WM_NAME equals TITLE, takes the
middle of it (or X, Y relative to it), finds the XdndAware window under that
point and offers the paths there as text/uri-list with the copy action.

Exit status 0 when the target accepted the drop and reported it finished;
1 with a message on stderr otherwise; 2 for bad arguments.

Needs Debian's python3-xlib, hence /usr/bin/python3.
"""

import argparse
import os
import select
import sys
import time
import urllib.parse

from Xlib import X, Xatom, display, error
from Xlib.protocol import event

XDND_VERSION = 5
# Version 3 put XdndAware on top-level windows, which the walk below relies on.
MIN_XDND_VERSION = 3


class DropError(Exception):
    pass


def uri_list(paths):
    """text/uri-list body: one file URI a line, CRLF ended, every byte but
    unreserved ones and '/' percent-encoded so any file name survives."""
    lines = []
    for path in paths:
        raw = os.path.abspath(os.fsencode(path))
        lines.append(b"file://" + urllib.parse.quote_from_bytes(raw, safe="/").encode("ascii"))
    return b"".join(line + b"\r\n" for line in lines)


class Source:
    def __init__(self, timeout):
        self.d = display.Display()
        self.root = self.d.screen().root
        self.deadline = time.monotonic() + timeout
        self.x_errors = []
        self.d.set_error_handler(lambda err, *_: self.x_errors.append(err))
        atom = self.d.intern_atom
        self.a = {
            name: atom(name)
            for name in (
                "XdndAware",
                "XdndProxy",
                "XdndSelection",
                "XdndEnter",
                "XdndPosition",
                "XdndStatus",
                "XdndLeave",
                "XdndDrop",
                "XdndFinished",
                "XdndActionCopy",
                "text/uri-list",
                "TARGETS",
                "UTF8_STRING",
                "_NET_WM_NAME",
            )
        }
        # InputOnly and never mapped: it only owns the selection and gets replies.
        self.win = self.root.create_window(
            0, 0, 1, 1, 0, 0, X.InputOnly, X.CopyFromParent, event_mask=X.PropertyChangeMask
        )
        self.data = b""
        self.data_requests = 0

    def titles(self, win):
        names = []
        for prop in (self.a["_NET_WM_NAME"], Xatom.WM_NAME):
            try:
                reply = win.get_full_property(prop, X.AnyPropertyType)
            except error.XError:
                continue  # window went away while walking
            if not reply or reply.format != 8:
                continue
            raw = bytes(reply.value)
            # COMPOUND_TEXT is left to _NET_WM_NAME unless it is plain ASCII.
            if reply.property_type == self.a["UTF8_STRING"]:
                names.append(raw.decode("utf-8", "replace"))
            elif reply.property_type == Xatom.STRING:
                names.append(raw.decode("latin-1"))
            elif raw.isascii() and b"\x1b" not in raw:
                names.append(raw.decode("ascii"))
        return names

    def find_titled(self, title):
        found = []
        pending = [self.root]
        while pending:
            win = pending.pop()
            try:
                children = win.query_tree().children
            except error.XError:
                continue
            for child in children:
                try:
                    viewable = child.get_attributes().map_state == X.IsViewable
                except error.XError:
                    continue
                if not viewable:
                    continue
                if title in self.titles(child):
                    found.append(child)
                else:
                    pending.append(child)
        if not found:
            raise DropError(f"no viewable window titled {title!r}")
        if len(found) > 1:
            ids = ", ".join(hex(w.id) for w in found)
            raise DropError(f"{len(found)} windows titled {title!r}: {ids}")
        return found[0]

    def xdnd_version(self, win):
        reply = win.get_full_property(self.a["XdndAware"], Xatom.ATOM)
        return reply.value[0] if reply and len(reply.value) else None

    def find_target(self, titled, x, y):
        # Walking down from the root, as a dragging pointer would, finds a
        # window manager's frame or whatever covers the point, not just titled.
        path = []
        win = self.root
        while True:
            child = win.translate_coords(self.root, x, y).child
            if child == X.NONE:
                break
            path.append(child)
            win = child
        if titled.id not in (w.id for w in path):
            raise DropError(
                f"point ({x}, {y}) is not over window {titled.id:#x}; it is covered or off screen"
            )
        for win in path:
            version = self.xdnd_version(win)
            if version is not None:
                return win, version
        chain = " > ".join(hex(w.id) for w in path)
        raise DropError(f"no XdndAware window under ({x}, {y}); windows there: {chain}")

    def proxy_for(self, target):
        reply = target.get_full_property(self.a["XdndProxy"], Xatom.WINDOW)
        if not reply or not len(reply.value):
            return target
        proxy = self.d.create_resource_object("window", reply.value[0])
        try:
            back = proxy.get_full_property(self.a["XdndProxy"], Xatom.WINDOW)
        except error.XError:
            return target
        # A proxy that does not name itself is left over from a dead client.
        if back and len(back.value) and back.value[0] == proxy.id:
            return proxy
        return target

    def server_time(self):
        # ICCCM wants a real timestamp, not CurrentTime, for taking a selection;
        # a zero-length append gets one without changing anything.
        self.win.change_property(self.a["XdndSelection"], Xatom.STRING, 8, b"", X.PropModeAppend)
        self.d.flush()
        while True:
            ev = self.next_event("a server timestamp")
            if ev.type == X.PropertyNotify and ev.window.id == self.win.id:
                return ev.time

    def next_event(self, waiting_for):
        while not self.d.pending_events():
            left = self.deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"timed out waiting for {waiting_for}")
            select.select([self.d], [], [], left)
        return self.d.next_event()

    def send(self, name, *data):
        ev = event.ClientMessage(
            window=self.target,
            client_type=self.a[name],
            data=(32, list(data) + [0] * (5 - len(data))),
        )
        self.dest.send_event(ev, event_mask=0)
        self.d.sync()
        if self.x_errors:
            raise DropError(f"X error by the time {name} was sent: {self.x_errors[0]}")

    def leave(self):
        # Giving up already has its own message; a vanished target adds nothing.
        try:
            self.send("XdndLeave", self.win.id)
        except (DropError, error.XError):
            pass

    def answer_selection(self, ev):
        prop = ev.property or ev.target  # obsolete requestors give no property
        if ev.selection != self.a["XdndSelection"]:
            prop = X.NONE
        elif ev.target == self.a["text/uri-list"]:
            ev.requestor.change_property(prop, ev.target, 8, self.data)
            self.data_requests += 1
        elif ev.target == self.a["TARGETS"]:
            types = [self.a["TARGETS"], self.a["text/uri-list"]]
            ev.requestor.change_property(prop, Xatom.ATOM, 32, types)
        else:
            prop = X.NONE
        reply = event.SelectionNotify(
            time=ev.time,
            requestor=ev.requestor,
            selection=ev.selection,
            target=ev.target,
            property=prop,
        )
        ev.requestor.send_event(reply, event_mask=0)
        self.d.flush()

    def wait_message(self, name):
        """Next XDND message from the target, serving data requests meanwhile
        (some targets fetch the data as soon as they see XdndEnter)."""
        while True:
            ev = self.next_event(name)
            if ev.type == X.SelectionRequest:
                self.answer_selection(ev)
            elif ev.type == X.ClientMessage and ev.client_type == self.a[name]:
                _, data = ev.data
                if data[0] == self.target.id:
                    return data
            elif ev.type == X.SelectionClear:
                raise DropError("lost ownership of XdndSelection")

    def drop(self, title, paths, rel_x, rel_y):
        self.data = uri_list(paths)
        titled = self.find_titled(title)
        geom = titled.get_geometry()
        x = geom.width // 2 if rel_x is None else rel_x
        y = geom.height // 2 if rel_y is None else rel_y
        at = self.root.translate_coords(titled, x, y)
        self.target, their_version = self.find_target(titled, at.x, at.y)
        if their_version < MIN_XDND_VERSION:
            raise DropError(
                f"window {self.target.id:#x} speaks XDND version {their_version}, "
                f"below {MIN_XDND_VERSION}"
            )
        version = min(XDND_VERSION, their_version)
        self.dest = self.proxy_for(self.target)

        stamp = self.server_time()
        self.win.set_selection_owner(self.a["XdndSelection"], stamp)
        if self.d.get_selection_owner(self.a["XdndSelection"]) != self.win:
            raise DropError("could not own XdndSelection")

        src = self.win.id
        self.send("XdndEnter", src, version << 24, self.a["text/uri-list"])
        self.send("XdndPosition", src, 0, at.x << 16 | at.y, stamp, self.a["XdndActionCopy"])
        try:
            status = self.wait_message("XdndStatus")
        except TimeoutError:
            self.leave()
            raise
        if not status[1] & 1:
            self.leave()
            raise DropError(f"window {self.target.id:#x} refused the drop")

        self.send("XdndDrop", src, 0, stamp)
        finished = self.wait_message("XdndFinished")
        if version >= 5 and not finished[1] & 1:
            raise DropError(f"window {self.target.id:#x} finished without accepting the drop")
        action = self.d.get_atom_name(finished[2]) if version >= 5 and finished[2] else "none"
        print(
            f"dropped {len(paths)} path(s) on {self.target.id:#x} at ({at.x}, {at.y}), "
            f"XDND {version}, action {action}, data sent {self.data_requests} time(s)"
        )


def main():
    parser = argparse.ArgumentParser(description="Drop files onto an X window by XDND.")
    parser.add_argument("--title", required=True, help="exact window title")
    parser.add_argument("--x", type=int, help="drop point relative to the window")
    parser.add_argument("--y", type=int, help="drop point relative to the window")
    parser.add_argument("--timeout", type=float, default=10.0, help="seconds for the whole drop")
    parser.add_argument("paths", nargs="+", help="files or folders to drop")
    args = parser.parse_args()
    if (args.x is None) != (args.y is None):
        parser.error("--x and --y go together")

    # sys.argv is decoded with surrogateescape, so fsencode gives back the bytes.
    paths = [os.fsencode(p) for p in args.paths]
    try:
        Source(args.timeout).drop(args.title, paths, args.x, args.y)
    except (
        DropError,
        TimeoutError,
        error.XError,
        error.DisplayError,
        error.ConnectionClosedError,
    ) as err:
        print(f"xdnd_drop: {err}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
