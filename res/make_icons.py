#!/usr/bin/env python3
"""Draws the program's two icons and writes them next to this script.

Writes, into icons/ beside this file:
  kelomd5.ico          the application icon: 16, 24, 32, 48, 64, 96, 128, 192
                       and 256 px, in that order, each an uncompressed 32-bit
                       BMP (straight alpha) with its 1-bit AND mask; no PNG
                       images, since the resource compiler wants bitmaps
  game.ico             the Lumivar game icon: one 48 px image, same format
  kelomd5-<N>.png      the application icon at each of those sizes, RGBA, for
                       the hicolor icon theme
  game-48.png          the game icon, RGBA

Run:  python3 res/make_icons.py   (from anywhere; Python 3.9 or later, standard
library only). The output is the same, byte for byte, on every run.

The pictures are drawn from a vector description at every size (not scaled
from one bitmap): shapes are given as signed distance functions, edges are
anti-aliased from the distance, and pixels on an edge are also supersampled.
Edges are snapped to whole pixels and details dropped at the small sizes.
"""

import math
import os
import struct
import zlib

APP_SIZES = (16, 24, 32, 48, 64, 96, 128, 192, 256)
GAME_SIZE = 48


# --------------------------------------------------------------------------
# Colours and signed distance functions (distances in pixels, < 0 inside).

def rgb(hex_colour, alpha=1.0):
    v = int(hex_colour.lstrip("#"), 16)
    return ((v >> 16 & 255) / 255.0, (v >> 8 & 255) / 255.0,
            (v & 255) / 255.0, alpha)


def mix(c0, c1, t):
    t = 0.0 if t < 0.0 else 1.0 if t > 1.0 else t
    return tuple(a + (b - a) * t for a, b in zip(c0, c1))


def sd_round_box(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) * 0.5, (y0 + y1) * 0.5
    hx, hy = (x1 - x0) * 0.5 - r, (y1 - y0) * 0.5 - r

    def f(x, y):
        qx = abs(x - cx) - hx
        qy = abs(y - cy) - hy
        ox = qx if qx > 0.0 else 0.0
        oy = qy if qy > 0.0 else 0.0
        m = qx if qx > qy else qy
        return math.sqrt(ox * ox + oy * oy) + (m if m < 0.0 else 0.0) - r
    return f


def sd_circle(cx, cy, r):
    def f(x, y):
        dx, dy = x - cx, y - cy
        return math.sqrt(dx * dx + dy * dy) - r
    return f


def sd_polygon(verts, r=0.0):
    """Exact distance to a simple polygon, minus r (to round it)."""
    verts = [tuple(v) for v in verts]
    n = len(verts)
    edges = []
    for i in range(n):
        ax, ay = verts[i - 1]
        bx, by = verts[i]
        ex, ey = ax - bx, ay - by
        edges.append((bx, by, ex, ey, ex * ex + ey * ey, ay, by))

    def f(x, y):
        best = 1e30
        inside = False
        for bx, by, ex, ey, ee, ay, byy in edges:
            wx, wy = x - bx, y - by
            t = (wx * ex + wy * ey) / ee
            t = 0.0 if t < 0.0 else 1.0 if t > 1.0 else t
            dx, dy = wx - ex * t, wy - ey * t
            d = dx * dx + dy * dy
            if d < best:
                best = d
            c1 = y >= byy
            c2 = y < ay
            c3 = ex * wy > ey * wx
            if (c1 and c2 and c3) or (not c1 and not c2 and not c3):
                inside = not inside
        d = math.sqrt(best)
        return (-d if inside else d) - r
    return f


def inset_convex(verts, r):
    """Moves every edge of a clockwise (y down) convex polygon inwards by r."""
    n = len(verts)
    lines = []
    for i in range(n):
        ax, ay = verts[i]
        bx, by = verts[(i + 1) % n]
        ex, ey = bx - ax, by - ay
        ln = math.hypot(ex, ey)
        nx, ny = -ey / ln, ex / ln          # inward normal for y-down clockwise
        lines.append((ax + nx * r, ay + ny * r, ex, ey))
    out = []
    for i in range(n):
        px, py, dx, dy = lines[i - 1]
        qx, qy, ex, ey = lines[i]
        den = dx * ey - dy * ex
        t = ((qx - px) * ey - (qy - py) * ex) / den
        out.append((px + dx * t, py + dy * t))
    return out


def sd_capsule(ax, ay, bx, by, r):
    ex, ey = bx - ax, by - ay
    ee = ex * ex + ey * ey

    def f(x, y):
        wx, wy = x - ax, y - ay
        t = (wx * ex + wy * ey) / ee
        t = 0.0 if t < 0.0 else 1.0 if t > 1.0 else t
        dx, dy = wx - ex * t, wy - ey * t
        return math.sqrt(dx * dx + dy * dy) - r
    return f


def sd_union(*fs):
    def f(x, y):
        return min(g(x, y) for g in fs)
    return f


def sd_intersect(*fs):
    def f(x, y):
        return max(g(x, y) for g in fs)
    return f


def solid(colour):
    return lambda x, y: colour


def linear(x0, y0, c0, x1, y1, c1):
    dx, dy = x1 - x0, y1 - y0
    dd = dx * dx + dy * dy

    def f(x, y):
        return mix(c0, c1, ((x - x0) * dx + (y - y0) * dy) / dd)
    return f


def radial(cx, cy, r, c0, c1):
    def f(x, y):
        return mix(c0, c1, math.hypot(x - cx, y - cy) / r)
    return f


class Layer:
    """A shape (signed distance) painted with a colour function, drawn over
    what is below. `bbox` limits where it is evaluated (x0, y0, x1, y1)."""

    def __init__(self, sdf, paint, bbox):
        self.sdf = sdf
        self.paint = paint
        self.bbox = bbox


# --------------------------------------------------------------------------
# Rasteriser.

def render(size, layers, samples):
    """Returns the image as rows of straight-alpha (r, g, b, a) byte tuples,
    top row first. A pixel whose centre is more than a pixel away from every
    edge is taken from its centre; others are supersampled samples x samples,
    each sample's coverage taken from the distance (a box of 1/samples px)."""
    offs = [(i + 0.5) / samples - 0.5 for i in range(samples)]
    sub = [(ox, oy) for oy in offs for ox in offs]
    inv_n = 1.0 / len(sub)
    rows = []
    for py in range(size):
        row = []
        cy = py + 0.5
        live = [l for l in layers if l.bbox[1] - 1 < cy < l.bbox[3] + 1]
        for px in range(size):
            cx = px + 0.5
            here = [l for l in live if l.bbox[0] - 1 < cx < l.bbox[2] + 1]
            edge = False
            todo = []
            for l in here:
                d = l.sdf(cx, cy)
                if d < 0.75:
                    todo.append(l)
                    if d > -0.75:
                        edge = True
            if not todo:
                row.append((0, 0, 0, 0))
                continue
            if edge:
                pts, scale = [(cx + ox, cy + oy) for ox, oy in sub], samples
            else:
                pts, scale = [(cx, cy)], 1
            ar = ag = ab = aa = 0.0
            for x, y in pts:
                r = g = b = a = 0.0
                for l in todo:
                    cov = 0.5 - l.sdf(x, y) * scale
                    if cov <= 0.0:
                        continue
                    if cov > 1.0:
                        cov = 1.0
                    cr, cg, cb, ca = l.paint(x, y)
                    s = cov * ca
                    t = 1.0 - s
                    r = cr * s + r * t
                    g = cg * s + g * t
                    b = cb * s + b * t
                    a = s + a * t
                ar += r
                ag += g
                ab += b
                aa += a
            if len(pts) > 1:
                ar *= inv_n
                ag *= inv_n
                ab *= inv_n
                aa *= inv_n
            alpha = int(aa * 255.0 + 0.5)
            if alpha <= 0:
                row.append((0, 0, 0, 0))
                continue
            if alpha > 255:
                alpha = 255

            def chan(v):
                c = int(v / aa * 255.0 + 0.5)
                return 0 if c < 0 else 255 if c > 255 else c
            row.append((chan(ar), chan(ag), chan(ab), alpha))
        rows.append(row)
    return rows


# --------------------------------------------------------------------------
# The application icon: a document with digest lines on a teal tile, and an
# amber check badge.

def app_layers(S):
    k = S / 256.0

    def sn(v):                       # design unit -> whole pixel
        return float(round(v * k))

    layers = []
    full = (0, 0, S, S)

    # Tile.
    m = sn(8)
    tr = 52 * k
    tile = sd_round_box(m, m, S - m, S - m, tr)
    layers.append(Layer(tile, linear(m, m, rgb("#27b5ae"), S - m, S - m,
                                     rgb("#1a4f8f")), full))
    # A soft light on the upper half of the tile.
    if S >= 32:
        hl = sd_intersect(tile, sd_circle(S * 0.5, -S * 0.55, S * 1.05))
        layers.append(Layer(hl, linear(0, 0, rgb("#ffffff", 0.16), 0, S * 0.5,
                                       rgb("#ffffff", 0.0)), full))

    # Document.
    if S <= 16:
        x0, y0, x1, y1, f = 3.0, 1.0, 12.0, 15.0, 4.0
    elif S <= 24:
        x0, y0, x1, y1, f = 5.0, 3.0, 17.0, 21.0, 5.0
    else:
        x0, y0, x1, y1, f = sn(60), sn(32), sn(184), sn(222), sn(52)
    rr = 0.0 if S < 48 else 10 * k
    body = [(x0, y0), (x1 - f, y0), (x1, y0 + f), (x1, y1), (x0, y1)]
    doc = sd_polygon(inset_convex(body, rr), rr)

    if S >= 32:
        # Shadow under the document, clipped to the tile.
        dx, dy, blur = 5 * k, 8 * k, max(1.0, 10 * k)
        shadow_doc = sd_polygon(
            [(x + dx, y + dy) for x, y in inset_convex(body, rr)], rr)

        def shadow_paint(x, y, sd=shadow_doc, blur=blur):
            c = 0.5 - sd(x, y) / blur
            c = 0.0 if c < 0.0 else 1.0 if c > 1.0 else c
            return (0.02, 0.1, 0.2, 0.35 * c)
        reach = (x0 + dx - blur, y0 + dy - blur,
                 x1 + dx + blur, y1 + dy + blur)
        layers.append(Layer(sd_intersect(tile, sd_round_box(*reach, 0)),
                            shadow_paint, reach))

    layers.append(Layer(doc, linear(0, y0, rgb("#ffffff"), 0, y1,
                                    rgb("#e6eff5")), (x0, y0, x1, y1)))
    # Folded corner.
    fold = [(x1 - f, y0), (x1, y0 + f), (x1 - f, y0 + f)]
    fr = 0.0 if S < 48 else 6 * k
    fold_sdf = sd_polygon(inset_convex(fold, fr), fr)
    layers.append(Layer(fold_sdf, linear(x1 - f, y0 + f, rgb("#a9c3d6"),
                                         x1 - f * 0.5, y0 + f * 0.5,
                                         rgb("#d3e2ec")),
                        (x1 - f, y0, x1, y0 + f)))

    # Digest lines: whole-pixel rows.
    ink = rgb("#2b5c8a")
    accent = rgb("#1c9e98")
    if S <= 16:
        lines = [(5, 6, 10, accent), (5, 8, 9, ink), (5, 10, 8, ink)]
        t = 1.0
    elif S <= 24:
        lines = [(7, 9, 13, accent), (7, 12, 14, ink), (7, 15, 11, ink),
                 (7, 18, 9, ink)]
        t = 1.0
    else:
        t = max(2.0, sn(12))
        top = sn(90)
        lx = sn(84)
        if S < 64:
            gap, ends = sn(34), (150, 160, 130)
        else:
            gap, ends = sn(28), (150, 160, 132, 116)
        lines = [(lx, top + i * gap, sn(e), accent if i == 0 else ink)
                 for i, e in enumerate(ends)]
    for lx0, ly, lx1, col in lines:
        r = t * 0.5 if t >= 3 else 0.0
        layers.append(Layer(sd_round_box(lx0, ly, lx1, ly + t, r), solid(col),
                            (lx0, ly, lx1, ly + t)))

    # Badge: amber disc with a white check mark, ringed in white from 24 px.
    amber = (rgb("#ffc043"), rgb("#f27a1a"))
    white = rgb("#ffffff")
    if S <= 16:
        # No ring; the check is drawn pixel by pixel so it stays sharp.
        bcx = bcy = 12.5
        bri = 3.6
        box = (bcx - bri, bcy - bri, bcx + bri, bcy + bri)
        layers.append(Layer(sd_circle(bcx, bcy, bri),
                            linear(0, bcy - bri, amber[0], 0, bcy + bri,
                                   amber[1]), box))
        check = sd_union(*[sd_round_box(x, y, x + 1, y + 1, 0)
                           for x, y in ((10, 12), (11, 13), (12, 12),
                                        (13, 11), (14, 10))])
        layers.append(Layer(check, solid(white), box))
        return layers
    if S <= 24:
        bcx, bcy, bro, bri = 17.0, 17.0, 6.5, 5.25
    else:
        bcx, bcy, bro, bri = 184 * k, 184 * k, 58 * k, 48 * k
    box = (bcx - bro, bcy - bro, bcx + bro, bcy + bro)
    if S >= 32:
        # Soft shadow under the badge, clipped to the tile.
        dy, blur = 6 * k, max(1.0, 10 * k)
        sh = sd_circle(bcx + dy * 0.5, bcy + dy, bro)

        def badge_shadow(x, y, sh=sh, blur=blur):
            c = 0.5 - sh(x, y) / blur
            c = 0.0 if c < 0.0 else 1.0 if c > 1.0 else c
            return (0.02, 0.1, 0.2, 0.3 * c)
        grow = 2 * blur + dy
        layers.append(Layer(sd_intersect(tile, sd_circle(bcx, bcy, bro + grow)),
                            badge_shadow,
                            (bcx - bro - grow, bcy - bro - grow,
                             bcx + bro + grow, bcy + bro + grow)))
    layers.append(Layer(sd_circle(bcx, bcy, bro), solid(white), box))
    layers.append(Layer(sd_circle(bcx, bcy, bri),
                        linear(0, bcy - bri, amber[0], 0, bcy + bri,
                               amber[1]), box))
    u = bri / 48.0
    sw = max(1.3, 7.5 * k) * 0.5 if S > 24 else 0.8
    check = sd_union(
        sd_capsule(bcx - 22 * u, bcy + 1 * u, bcx - 6 * u, bcy + 17 * u, sw),
        sd_capsule(bcx - 6 * u, bcy + 17 * u, bcx + 22 * u, bcy - 15 * u, sw))
    layers.append(Layer(check, solid(white), box))
    return layers


# --------------------------------------------------------------------------
# The game icon (Lumivar): a glowing star over a violet disc.

def star_points(cx, cy, r_out, r_in, n, rot):
    pts = []
    for i in range(2 * n):
        ang = rot + math.pi * i / n
        r = r_out if i % 2 == 0 else r_in
        pts.append((cx + r * math.sin(ang), cy - r * math.cos(ang)))
    return pts


def game_layers(S):
    k = S / 256.0
    c = S * 0.5
    full = (0, 0, S, S)
    layers = []
    disc = sd_circle(c, c, 124 * k)
    layers.append(Layer(disc, radial(c, c * 0.8, 130 * k, rgb("#7b4fd6"),
                                     rgb("#2a1b6b")), full))
    # Glow, clipped to the disc.
    def glow(x, y):
        d = math.hypot(x - c, y - c) / (86 * k)
        return (1.0, 0.86, 0.45, 0.9 * math.exp(-d * d * 1.6))
    layers.append(Layer(disc, glow, full))
    # Faint diagonal rays behind the main star.
    diag = sd_polygon(star_points(c, c, 74 * k, 14 * k, 4, math.pi / 4))
    layers.append(Layer(diag, solid(rgb("#fff1b0", 0.85)), full))
    # The star: a four-pointed sparkle, white at the heart, gold at the tips.
    star = sd_polygon(star_points(c, c, 112 * k, 24 * k, 4, 0.0))
    layers.append(Layer(star, radial(c, c, 100 * k, rgb("#ffffff"),
                                     rgb("#ffc21a")), full))
    layers.append(Layer(sd_circle(c, c, 20 * k), solid(rgb("#ffffff")), full))
    # Two small sparkles.
    for sx, sy, sr in ((70, 72, 26), (190, 186, 20)):
        sp = sd_polygon(star_points(sx * k, sy * k, sr * k, sr * k * 0.28, 4,
                                    0.0))
        layers.append(Layer(sp, solid(rgb("#fff6d0")),
                            (sx * k - sr * k, sy * k - sr * k,
                             sx * k + sr * k, sy * k + sr * k)))
    return layers


def samples_for(size):
    return 4 if size <= 64 else 3 if size <= 128 else 2


# --------------------------------------------------------------------------
# File formats.

def png_bytes(rows):
    h = len(rows)
    w = len(rows[0])
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for px in row:
            raw.extend(px)

    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data +
                struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def bmp_icon_image(rows):
    """BITMAPINFOHEADER, bottom-up BGRA rows, then the AND mask."""
    size = len(rows)
    mask_stride = (size + 31) // 32 * 4
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            xor.extend((b, g, r, a))
        bits = bytearray(mask_stride)
        for x, px in enumerate(row):
            if px[3] == 0:
                bits[x >> 3] |= 0x80 >> (x & 7)
        mask.extend(bits)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    return header + bytes(xor) + bytes(mask)


def ico_bytes(images):
    """images: list of (size, rows)."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    blobs = []
    for size, rows in images:
        blob = bmp_icon_image(rows)
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob),
                           offset)
        offset += len(blob)
        blobs.append(blob)
    return out + b"".join(blobs)


def write(path, data):
    with open(path, "wb") as fh:
        fh.write(data)
    shown = os.path.relpath(path, os.path.dirname(os.path.dirname(
        os.path.dirname(path))))
    print("%s  %d bytes" % (shown, len(data)))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = os.path.join(here, "icons")
    os.makedirs(out_dir, exist_ok=True)

    app = []
    for size in APP_SIZES:
        rows = render(size, app_layers(size), samples_for(size))
        app.append((size, rows))
        write(os.path.join(out_dir, "kelomd5-%d.png" % size), png_bytes(rows))
    write(os.path.join(out_dir, "kelomd5.ico"), ico_bytes(app))

    rows = render(GAME_SIZE, game_layers(GAME_SIZE), samples_for(GAME_SIZE))
    write(os.path.join(out_dir, "game-%d.png" % GAME_SIZE), png_bytes(rows))
    write(os.path.join(out_dir, "game.ico"), ico_bytes([(GAME_SIZE, rows)]))


if __name__ == "__main__":
    main()
