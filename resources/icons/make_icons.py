#!/usr/bin/env python3
"""Draws the editor's built-in icon packs and the plug-in menu icons.

The icons are plain geometry drawn by a tiny rasterizer below (standard library only), so
they can be changed here and regenerated:

    python3 resources/icons/make_icons.py

writes resources/icons/dark/*.png (light glyphs for dark skins), resources/icons/light/*.png
(dark glyphs for light skins), data/icons/projects/{Lua,Python}.png and the program's own icon
in several sizes, resources/icons/app/<size>.png. The PNGs are committed;
the build only compiles them in, so Python is not needed to build the program.

Every icon is 32 x 32 RGBA on a transparent background and is laid out on a 32-unit grid;
the tool bars show them at 24 px, so the main strokes are kept at 2.5 units or more to stay
about two device pixels wide after scaling.
"""

import argparse
import math
import os
import struct
import sys
import zlib

SIZE = 32
# Samples per pixel along each axis; edges get SUPERSAMPLE**2 coverage levels.
SUPERSAMPLE = 5


# --------------------------------------------------------------------------------------------
# Shapes: each knows its bounding box and whether a point lies inside it.

class Shape:
    def bbox(self):
        raise NotImplementedError

    def contains(self, x, y):
        raise NotImplementedError

    def __or__(self, other):
        return Union(self, other)

    def __sub__(self, other):
        return Difference(self, other)


class Union(Shape):
    def __init__(self, *shapes):
        self.shapes = [s for s in shapes if s is not None]
        self.boxes = [s.bbox() for s in self.shapes]

    def bbox(self):
        boxes = self.boxes
        return (min(b[0] for b in boxes), min(b[1] for b in boxes),
                max(b[2] for b in boxes), max(b[3] for b in boxes))

    def contains(self, x, y):
        for s, (x0, y0, x1, y1) in zip(self.shapes, self.boxes):
            if x0 <= x <= x1 and y0 <= y <= y1 and s.contains(x, y):
                return True
        return False


class Difference(Shape):
    def __init__(self, keep, cut):
        self.keep = keep
        self.cut = cut

    def bbox(self):
        return self.keep.bbox()

    def contains(self, x, y):
        return self.keep.contains(x, y) and not self.cut.contains(x, y)


class Circle(Shape):
    def __init__(self, cx, cy, r):
        self.cx, self.cy, self.r2, self.r = cx, cy, r * r, r

    def bbox(self):
        return (self.cx - self.r, self.cy - self.r, self.cx + self.r, self.cy + self.r)

    def contains(self, x, y):
        dx = x - self.cx
        dy = y - self.cy
        return dx * dx + dy * dy <= self.r2


class Ellipse(Shape):
    def __init__(self, cx, cy, rx, ry):
        self.cx, self.cy, self.rx, self.ry = cx, cy, rx, ry

    def bbox(self):
        return (self.cx - self.rx, self.cy - self.ry, self.cx + self.rx, self.cy + self.ry)

    def contains(self, x, y):
        dx = (x - self.cx) / self.rx
        dy = (y - self.cy) / self.ry
        return dx * dx + dy * dy <= 1.0


class Ring(Shape):
    """A circle stroked along radius r with width w."""

    def __init__(self, cx, cy, r, w):
        self.cx, self.cy, self.r, self.hw = cx, cy, r, w / 2.0

    def bbox(self):
        e = self.r + self.hw
        return (self.cx - e, self.cy - e, self.cx + e, self.cy + e)

    def contains(self, x, y):
        return abs(math.hypot(x - self.cx, y - self.cy) - self.r) <= self.hw


def _angle_in_sweep(angle, start, sweep):
    # Angles in degrees, y pointing down, so a positive sweep runs clockwise on screen.
    if sweep < 0:
        start, sweep = start + sweep, -sweep
    return (angle - start) % 360.0 <= sweep


class Arc(Shape):
    """A stroked arc from angle start over sweep degrees, with round or flat ends."""

    def __init__(self, cx, cy, r, w, start, sweep, round_caps=True):
        self.cx, self.cy, self.r, self.w = cx, cy, r, w
        self.start, self.sweep = start, sweep
        self.ring = Ring(cx, cy, r, w)
        self.caps = []
        if round_caps:
            for a in (start, start + sweep):
                p = point_on_circle(cx, cy, r, a)
                self.caps.append(Circle(p[0], p[1], w / 2.0))

    def bbox(self):
        return self.ring.bbox()

    def contains(self, x, y):
        if self.ring.contains(x, y):
            angle = math.degrees(math.atan2(y - self.cy, x - self.cx))
            if _angle_in_sweep(angle, self.start, self.sweep):
                return True
        return any(c.contains(x, y) for c in self.caps)


class Segment(Shape):
    """A straight line of width w; cap is "round", "butt" or "square"."""

    def __init__(self, x0, y0, x1, y1, w, cap="round"):
        self.x0, self.y0, self.x1, self.y1 = x0, y0, x1, y1
        self.hw = w / 2.0
        self.cap = cap
        self.dx = x1 - x0
        self.dy = y1 - y0
        self.len2 = self.dx * self.dx + self.dy * self.dy
        self.len = math.sqrt(self.len2)

    def bbox(self):
        e = self.hw * 1.5
        return (min(self.x0, self.x1) - e, min(self.y0, self.y1) - e,
                max(self.x0, self.x1) + e, max(self.y0, self.y1) + e)

    def contains(self, x, y):
        px = x - self.x0
        py = y - self.y0
        if self.len2 == 0:
            return px * px + py * py <= self.hw * self.hw
        t = (px * self.dx + py * self.dy) / self.len2
        if self.cap == "round":
            t = min(1.0, max(0.0, t))
            ex = px - t * self.dx
            ey = py - t * self.dy
            return ex * ex + ey * ey <= self.hw * self.hw
        ext = self.hw / self.len if self.cap == "square" else 0.0
        if t < -ext or t > 1.0 + ext:
            return False
        dist = abs(px * self.dy - py * self.dx) / self.len
        return dist <= self.hw


def Polyline(points, w, closed=False, cap="round"):
    """Consecutive segments with round joins."""
    pts = list(points)
    if closed:
        pts.append(pts[0])
    segs = []
    for i in range(len(pts) - 1):
        first = i == 0
        last = i == len(pts) - 2
        c = cap if (not closed and (first or last)) else "round"
        if c != "round" and not (first and last):
            # Only the free end takes the requested cap; the joined end stays round.
            segs.append(_HalfCapSegment(pts[i], pts[i + 1], w, c, first, last))
        else:
            segs.append(Segment(pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1], w, c))
    u = Union(*segs)
    return u


class _HalfCapSegment(Shape):
    def __init__(self, p0, p1, w, cap, cap_at_start, cap_at_end):
        self.flat = Segment(p0[0], p0[1], p1[0], p1[1], w, cap)
        self.joins = []
        if not cap_at_start:
            self.joins.append(Circle(p0[0], p0[1], w / 2.0))
        if not cap_at_end:
            self.joins.append(Circle(p1[0], p1[1], w / 2.0))

    def bbox(self):
        return self.flat.bbox()

    def contains(self, x, y):
        return self.flat.contains(x, y) or any(j.contains(x, y) for j in self.joins)


class Polygon(Shape):
    """A filled polygon (even-odd rule)."""

    def __init__(self, points):
        self.pts = [(float(x), float(y)) for x, y in points]

    def bbox(self):
        xs = [p[0] for p in self.pts]
        ys = [p[1] for p in self.pts]
        return (min(xs), min(ys), max(xs), max(ys))

    def contains(self, x, y):
        inside = False
        pts = self.pts
        j = len(pts) - 1
        for i in range(len(pts)):
            xi, yi = pts[i]
            xj, yj = pts[j]
            if (yi > y) != (yj > y):
                xc = xi + (y - yi) * (xj - xi) / (yj - yi)
                if x < xc:
                    inside = not inside
            j = i
        return inside


def RoundedPolygon(points, r):
    """A filled polygon whose corners are rounded with radius r (the outline grows by r)."""
    u = Union(Polygon(points), Polyline(points, 2 * r, closed=True))
    return u


class Rect(Shape):
    def __init__(self, x0, y0, x1, y1):
        self.b = (x0, y0, x1, y1)

    def bbox(self):
        return self.b

    def contains(self, x, y):
        x0, y0, x1, y1 = self.b
        return x0 <= x <= x1 and y0 <= y <= y1


def _round_box_distance(x, y, x0, y0, x1, y1, r):
    # Signed distance to a rounded rectangle: negative inside.
    cx = (x0 + x1) / 2.0
    cy = (y0 + y1) / 2.0
    hx = (x1 - x0) / 2.0 - r
    hy = (y1 - y0) / 2.0 - r
    qx = abs(x - cx) - hx
    qy = abs(y - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    inside = min(max(qx, qy), 0.0)
    return outside + inside - r


class RoundRect(Shape):
    def __init__(self, x0, y0, x1, y1, r):
        self.b = (x0, y0, x1, y1)
        self.r = r

    def bbox(self):
        return self.b

    def contains(self, x, y):
        return _round_box_distance(x, y, *self.b, self.r) <= 0.0


class RoundRectStroke(Shape):
    """The outline of a rounded rectangle, stroked with width w centred on the edge."""

    def __init__(self, x0, y0, x1, y1, r, w):
        self.b = (x0, y0, x1, y1)
        self.r = r
        self.hw = w / 2.0

    def bbox(self):
        x0, y0, x1, y1 = self.b
        return (x0 - self.hw, y0 - self.hw, x1 + self.hw, y1 + self.hw)

    def contains(self, x, y):
        return abs(_round_box_distance(x, y, *self.b, self.r)) <= self.hw


class Transform(Shape):
    """Places a shape rotated by angle degrees about (cx, cy), then scaled and moved."""

    def __init__(self, shape, angle=0.0, cx=0.0, cy=0.0, scale=1.0, dx=0.0, dy=0.0):
        self.shape = shape
        self.cos = math.cos(math.radians(angle))
        self.sin = math.sin(math.radians(angle))
        self.cx, self.cy, self.scale, self.dx, self.dy = cx, cy, scale, dx, dy

    def forward(self, x, y):
        x -= self.cx
        y -= self.cy
        rx = x * self.cos - y * self.sin + self.cx
        ry = x * self.sin + y * self.cos + self.cy
        return rx * self.scale + self.dx, ry * self.scale + self.dy

    def bbox(self):
        x0, y0, x1, y1 = self.shape.bbox()
        corners = [self.forward(x, y) for x, y in ((x0, y0), (x1, y0), (x0, y1), (x1, y1))]
        return (min(c[0] for c in corners), min(c[1] for c in corners),
                max(c[0] for c in corners), max(c[1] for c in corners))

    def contains(self, x, y):
        x = (x - self.dx) / self.scale - self.cx
        y = (y - self.dy) / self.scale - self.cy
        rx = x * self.cos + y * self.sin + self.cx
        ry = -x * self.sin + y * self.cos + self.cy
        return self.shape.contains(rx, ry)


def point_on_circle(cx, cy, r, angle):
    a = math.radians(angle)
    return (cx + r * math.cos(a), cy + r * math.sin(a))


# --------------------------------------------------------------------------------------------
# Canvas: premultiplied RGBA floats, painted shape by shape with supersampled coverage.

def parse_colour(text, alpha=1.0):
    text = text.lstrip("#")
    return (int(text[0:2], 16) / 255.0, int(text[2:4], 16) / 255.0,
            int(text[4:6], 16) / 255.0, alpha)


class Canvas:
    def __init__(self, size=SIZE):
        self.size = size
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]
        n = SUPERSAMPLE
        self.offsets = [((i + 0.5) / n, (j + 0.5) / n) for j in range(n) for i in range(n)]

    def _coverage(self, shape):
        x0, y0, x1, y1 = shape.bbox()
        ix0 = max(0, int(math.floor(x0)))
        iy0 = max(0, int(math.floor(y0)))
        ix1 = min(self.size, int(math.ceil(x1)))
        iy1 = min(self.size, int(math.ceil(y1)))
        total = float(len(self.offsets))
        for py in range(iy0, iy1):
            for px in range(ix0, ix1):
                hits = 0
                for ox, oy in self.offsets:
                    if shape.contains(px + ox, py + oy):
                        hits += 1
                if hits:
                    yield py * self.size + px, hits / total

    def fill(self, shape, colour):
        r, g, b, a = colour
        for index, cov in self._coverage(shape):
            sa = a * cov
            d = self.px[index]
            k = 1.0 - sa
            d[0] = r * sa + d[0] * k
            d[1] = g * sa + d[1] * k
            d[2] = b * sa + d[2] * k
            d[3] = sa + d[3] * k

    def erase(self, shape):
        """Clears the shape back to transparency (used for gaps around badges)."""
        for index, cov in self._coverage(shape):
            d = self.px[index]
            k = 1.0 - cov
            for c in range(4):
                d[c] *= k

    def png(self):
        rows = []
        for y in range(self.size):
            row = bytearray([0])
            for x in range(self.size):
                r, g, b, a = self.px[y * self.size + x]
                if a <= 0.0:
                    row += b"\x00\x00\x00\x00"
                    continue
                a = min(a, 1.0)
                row += bytes([_byte(r / a), _byte(g / a), _byte(b / a), _byte(a)])
            rows.append(bytes(row))
        return encode_png(self.size, self.size, b"".join(rows))


def _byte(v):
    return max(0, min(255, int(round(v * 255.0))))


def encode_png(width, height, raw_rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw_rows, 9)) + chunk(b"IEND", b""))


# --------------------------------------------------------------------------------------------
# Palettes. "dark" is the pack for dark skins (light glyphs), "light" the one for light skins.

PALETTES = {
    "dark": {
        "ink": "#E8EAED",
        "paper": "#5F6368",
        "paperAlpha": 0.55,
        "green": "#81C995",
        "red": "#F28B82",
        "blue": "#8AB4F8",
        "folder": "#FDD663",
        "folderDeep": "#E0A526",
        "wood": "#D7A86E",
        "metal": "#E8EAED",
        "floppy": "#8AB4F8",
        "floppyLabel": "#F1F3F4",
        "floppyShutter": "#3C4043",
        "lens": "#8AB4F8",
        "spark": "#FDD663",
    },
    "light": {
        "ink": "#37474F",
        "paper": "#FFFFFF",
        "paperAlpha": 1.0,
        "green": "#2E7D32",
        "red": "#C62828",
        "blue": "#1565C0",
        "folder": "#F6BF3B",
        "folderDeep": "#C88A12",
        "wood": "#8D5A2B",
        "metal": "#455A64",
        "floppy": "#1E6BC6",
        "floppyLabel": "#FFFFFF",
        "floppyShutter": "#90A4AE",
        "lens": "#90CAF9",
        "spark": "#E69A00",
    },
}


class Painter:
    """Canvas plus the pack's palette, with the building blocks the icons share."""

    def __init__(self, pack):
        self.canvas = Canvas()
        self.pal = PALETTES[pack]
        self.pack = pack

    def c(self, name, alpha=1.0):
        return parse_colour(self.pal[name], alpha)

    def fill(self, shape, colour_name, alpha=1.0):
        self.canvas.fill(shape, self.c(colour_name, alpha))

    def erase(self, shape):
        self.canvas.erase(shape)

    # Building blocks ------------------------------------------------------------------------

    def page(self, x0=6.0, y0=2.5, x1=26.0, y1=29.5, fold=7.0):
        """A sheet of paper with its top-right corner folded over."""
        outline = [(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)]
        self.fill(Polygon(outline), "paper", self.pal["paperAlpha"])
        self.fill(Polyline(outline, 2.5, closed=True), "ink")
        self.fill(Polyline([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], 2.2), "ink")

    def folder(self, x0=2.5, y0=6.0, x1=29.5, y1=27.0):
        """A closed folder with a tab on its top-left."""
        tab = RoundedPolygon([(x0 + 1, y0 + 1), (x0 + 9, y0 + 1), (x0 + 12, y0 + 4),
                              (x0 + 12, y0 + 8), (x0 + 1, y0 + 8)], 1.0)
        self.fill(tab, "folderDeep")
        body = RoundRect(x0, y0 + 4.0, x1, y1, 2.0)
        self.fill(body, "folder")
        self.fill(RoundRectStroke(x0 + 0.75, y0 + 4.75, x1 - 0.75, y1 - 0.75, 1.5, 1.5), "folderDeep")

    def open_folder(self):
        x0, y0, x1, y1 = 2.5, 5.0, 28.0, 27.5
        back = (RoundedPolygon([(x0 + 1, y0 + 1), (x0 + 8, y0 + 1), (x0 + 11, y0 + 4),
                                (x1 - 1, y0 + 4), (x1 - 1, y1 - 1), (x0 + 1, y1 - 1)], 1.0))
        self.fill(back, "folderDeep")
        front = RoundedPolygon([(8.0, 14.0), (30.0, 14.0), (25.0, 26.5), (3.5, 26.5)], 1.0)
        self.erase(Transform(front, dx=0.0, dy=-1.6))
        self.fill(front, "folder")

    def badge_gap(self, cx, cy, r):
        self.erase(Circle(cx, cy, r))

    def plus(self, cx, cy, half, w, colour):
        self.fill(Segment(cx - half, cy, cx + half, cy, w, "butt")
                  | Segment(cx, cy - half, cx, cy + half, w, "butt"), colour)

    def cross(self, cx, cy, half, w, colour):
        self.fill(Segment(cx - half, cy - half, cx + half, cy + half, w, "round")
                  | Segment(cx - half, cy + half, cx + half, cy - half, w, "round"), colour)

    def bug(self, cx, cy, s=1.0, gap=True):
        """A beetle seen from above, centred on (cx, cy); s scales it (1.0 is 14 units tall)."""

        def P(x, y):
            return (cx + x * s, cy + y * s)

        body = Ellipse(*P(0, 2.0), 4.6 * s, 5.2 * s)
        head = Circle(*P(0, -4.2), 2.6 * s)
        legs = []
        for y, dx, dy in ((-0.5, 7.0, -2.5), (2.5, 7.2, 2.5), (5.5, 6.2, 8.0)):
            for sign in (-1, 1):
                legs.append(Segment(*P(sign * 3.0, y), *P(sign * dx, dy), 1.7 * s))
        antennae = [Segment(*P(-1.2, -6.0), *P(-3.2, -8.2), 1.5 * s),
                    Segment(*P(1.2, -6.0), *P(3.2, -8.2), 1.5 * s)]
        whole = Union(body, head, *legs, *antennae)
        if gap:
            halo = Union(Ellipse(*P(0, 1.5), 8.8 * s, 9.2 * s))
            self.erase(halo)
        self.fill(whole, "red")
        # The seam between the wing cases, and the neck, keep the body readable when small.
        self.erase(Segment(*P(0, -0.6), *P(0, 6.2), 1.1 * s, "butt"))
        self.erase(Segment(*P(-3.0, -1.8), *P(3.0, -1.8), 0.9 * s, "butt"))

    def hammer(self, t=None):
        """A claw-less hammer tilted 45 degrees; t is an optional Transform for placement."""
        handle = Segment(16.0, 17.0, 16.0, 31.0, 3.6, "round")
        head = RoundedPolygon([(8.5, 8.0), (23.0, 8.0), (25.5, 7.0), (25.5, 16.0), (23.0, 15.0),
                               (8.5, 15.0)], 0.8)
        collar = Rect(14.0, 14.5, 18.0, 17.5)

        def place(shape):
            shape = Transform(shape, angle=-45.0, cx=16.0, cy=16.0)
            return Transform(shape, **t) if t else shape

        self.fill(place(handle), "wood")
        self.fill(place(collar), "ink")
        self.fill(place(head), "ink")

    def play(self, pts):
        self.fill(RoundedPolygon(pts, 1.6), "green")

    def curved_arrow(self, mirror):
        """The undo arrow; mirror gives the redo arrow."""
        shape = Union(
            Segment(10.0, 10.0, 17.5, 10.0, 3.2, "butt"),
            Arc(17.5, 17.75, 7.75, 3.2, -90.0, 180.0, round_caps=False),
            Segment(17.5, 25.5, 10.0, 25.5, 3.2, "round"),
            RoundedPolygon([(3.0, 10.0), (11.0, 4.0), (11.0, 16.0)], 0.8),
        )
        if mirror:
            shape = _Mirror(shape)
        self.fill(shape, "blue")


class _Mirror(Shape):
    def __init__(self, shape):
        self.shape = shape

    def bbox(self):
        x0, y0, x1, y1 = self.shape.bbox()
        return (SIZE - x1, y0, SIZE - x0, y1)

    def contains(self, x, y):
        return self.shape.contains(SIZE - x, y)


# --------------------------------------------------------------------------------------------
# The icons.

def icon_about(p):
    p.fill(Ring(16, 16, 12.5, 2.6), "blue")
    p.fill(Circle(16, 9.6, 2.1), "blue")
    p.fill(RoundRect(14.4, 13.2, 17.6, 23.8, 1.0), "blue")


def icon_build(p):
    p.hammer()


def icon_builddebug(p):
    p.hammer({"scale": 0.9, "dx": -0.8, "dy": -0.8})
    p.bug(23.5, 23.0, 0.8)


def icon_close(p):
    p.cross(16, 16, 8.5, 3.6, "red")


def icon_closeall(p):
    # Two crosses, one behind the other: every tab closes.
    p.cross(12.0, 12.0, 6.5, 3.2, "red")
    p.erase(Circle(20.0, 20.0, 10.5))
    p.cross(20.0, 20.0, 6.5, 3.2, "red")


def icon_fileadd(p):
    p.page(x0=5.0, x1=24.0, y1=28.5)
    p.badge_gap(24.0, 24.0, 8.0)
    p.plus(24.0, 24.0, 6.0, 3.4, "green")


def icon_filenew(p):
    p.page()
    # A four-pointed spark on the folded corner's side marks the page as new.
    cx, cy, a, b = 8.0, 9.0, 6.0, 1.7
    p.erase(Circle(cx, cy, 7.0))
    p.fill(Polygon([(cx, cy - a), (cx + b, cy - b), (cx + a, cy), (cx + b, cy + b),
                    (cx, cy + a), (cx - b, cy + b), (cx - a, cy), (cx - b, cy - b)]), "spark")


def icon_projectfilenew(p):
    # The new-file page with a small folder: a new file made inside the project.
    icon_filenew(p)
    p.badge_gap(23.5, 23.0, 9.0)
    x0, y0, x1, y1 = 15.5, 16.5, 31.0, 29.5
    p.fill(RoundRect(x0, y0, x0 + 6.5, y0 + 4.0, 1.0), "folderDeep")
    p.fill(RoundRect(x0, y0 + 2.0, x1, y1, 1.5), "folder")
    p.fill(RoundRectStroke(x0 + 0.6, y0 + 2.6, x1 - 0.6, y1 - 0.6, 1.2, 1.2), "folderDeep")


def icon_fileopen(p):
    p.open_folder()


def icon_fileremove(p):
    p.page(x0=5.0, x1=24.0, y1=28.5)
    p.badge_gap(24.0, 24.0, 8.0)
    p.fill(Segment(18.0, 24.0, 30.0, 24.0, 3.4, "butt"), "red")


def icon_options(p):
    teeth = 8
    outer, inner = 14.0, 10.2
    pts = []
    for i in range(teeth):
        base = i * 360.0 / teeth
        for a, r in ((-14.0, outer), (14.0, outer), (22.5 - 5.0, inner), (22.5 + 5.0, inner)):
            pts.append(point_on_circle(16, 16, r, base + a))
    # Order the corners by angle so the outline does not cross itself.
    pts.sort(key=lambda q: math.atan2(q[1] - 16, q[0] - 16))
    gear = RoundedPolygon(pts, 0.6) - Circle(16, 16, 4.4)
    p.fill(gear, "ink")


def icon_projectclose(p):
    p.folder(x1=27.5, y1=25.0)
    p.badge_gap(24.0, 24.0, 8.2)
    p.cross(24.0, 24.0, 4.8, 3.3, "red")


def icon_projectnew(p):
    p.folder(x1=27.5, y1=25.0)
    p.badge_gap(24.0, 24.0, 8.0)
    p.plus(24.0, 24.0, 6.0, 3.4, "green")


def icon_redo(p):
    p.curved_arrow(mirror=True)


def icon_run(p):
    p.play([(9.0, 5.5), (26.0, 16.0), (9.0, 26.5)])


def icon_rundebug(p):
    p.play([(3.5, 3.0), (21.0, 13.5), (3.5, 24.0)])
    p.bug(22.5, 22.5, 0.82)


def icon_save(p):
    body = RoundedPolygon([(5.0, 5.0), (23.5, 5.0), (27.0, 8.5), (27.0, 27.0), (5.0, 27.0)], 1.5)
    p.fill(body, "floppy")
    p.fill(RoundRect(9.0, 3.5, 21.0, 12.0, 1.0), "floppyShutter")
    p.fill(Rect(16.5, 5.5, 19.0, 10.0), "floppy")
    p.fill(RoundRect(8.5, 16.0, 23.5, 28.5, 1.0), "floppyLabel")
    p.fill(Rect(11.0, 19.5, 21.0, 20.8), "floppyShutter")
    p.fill(Rect(11.0, 23.0, 21.0, 24.3), "floppyShutter")


def icon_saveas(p):
    # The floppy with a pencil across its corner: saved under a new name.
    icon_save(p)
    p.erase(Segment(14.5, 30.5, 29.5, 15.5, 8.0, "round"))
    p.fill(Segment(17.5, 27.5, 28.0, 17.0, 3.6, "butt"), "wood")
    p.fill(Polygon([(14.0, 31.0), (15.2, 26.0), (19.0, 29.8)]), "ink")
    p.fill(Segment(27.4, 17.6, 29.6, 15.4, 3.6, "round"), "red")


def icon_search(p):
    p.fill(Circle(13.0, 13.0, 8.0), "lens", 0.35)
    p.fill(Ring(13.0, 13.0, 8.0, 3.0), "ink")
    p.fill(Segment(19.5, 19.5, 27.0, 27.0, 4.6, "round"), "ink")


def icon_undo(p):
    p.curved_arrow(mirror=False)


ICONS = {
    "about": icon_about,
    "build": icon_build,
    "builddebug": icon_builddebug,
    "close": icon_close,
    "closeall": icon_closeall,
    "fileadd": icon_fileadd,
    "filenew": icon_filenew,
    "fileopen": icon_fileopen,
    "fileremove": icon_fileremove,
    "options": icon_options,
    "projectclose": icon_projectclose,
    "projectfilenew": icon_projectfilenew,
    "projectnew": icon_projectnew,
    "redo": icon_redo,
    "run": icon_run,
    "rundebug": icon_rundebug,
    "save": icon_save,
    "saveas": icon_saveas,
    "search": icon_search,
    "undo": icon_undo,
}


# --------------------------------------------------------------------------------------------
# Plug-in menu icons (shown beside the plug-in's entries in New Project, Compile as and
# Recent Projects); they work on both light and dark skins.

def plugin_lua():
    c = Canvas()
    blue = parse_colour("#2F55B2")
    pale = parse_colour("#C5D3F0")
    # A planet with a lighter crescent and a moon on a short orbit: no letters, no inner hole.
    c.fill(Circle(14.0, 18.0, 11.5), blue)
    c.fill(Circle(14.0, 18.0, 11.5) - Circle(16.5, 15.5, 11.0), parse_colour("#6F8FD6"))
    c.fill(Arc(14.0, 18.0, 14.5, 1.3, -150.0, 60.0, round_caps=True), parse_colour("#7F9BD9"))
    c.erase(Circle(25.0, 7.0, 5.8))
    c.fill(Circle(25.0, 7.0, 4.4), pale)
    c.fill(Ring(25.0, 7.0, 4.4, 1.2), blue)
    return c


def plugin_python():
    c = Canvas()
    blue = parse_colour("#3670A8")
    yellow = parse_colour("#F2C531")
    dark = parse_colour("#1E2A38")
    # A snake drawn as one "S": upper bend in blue, lower bend in yellow, head at the top end.
    upper = Arc(16.0, 10.5, 6.5, 4.6, 0.0, -270.0, round_caps=False)
    lower = Arc(16.0, 23.5, 6.5, 4.6, -90.0, 260.0, round_caps=True)
    c.fill(lower, yellow)
    c.fill(upper, blue)
    c.fill(Ellipse(23.0, 10.0, 3.6, 3.0), blue)
    c.fill(Circle(23.6, 9.0, 1.0), parse_colour("#FFFFFF"))
    c.fill(Circle(23.8, 9.0, 0.5), dark)
    return c


PLUGIN_ICONS = {"Lua": plugin_lua, "Python": plugin_python}


# --------------------------------------------------------------------------------------------
# The program's own icon, for the desktop's menus and task bar: drawn on the same 32-unit
# grid and rendered at each size the icon theme asks for, so that small sizes stay sharp.

APP_ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def app_icon(size):
    c = Canvas(size)
    k = size / float(SIZE)

    def put(shape, colour):
        c.fill(Transform(shape, scale=k), parse_colour(colour))

    # A blue tile holding a page of code: three coloured lines of text and a run badge.
    put(RoundRect(1.5, 1.5, 30.5, 30.5, 6.0), "#1F4E8C")
    page = [(7.5, 5.0), (19.5, 5.0), (24.5, 10.0), (24.5, 27.0), (7.5, 27.0)]
    put(RoundedPolygon(page, 0.8), "#F5F7FA")
    put(Polygon([(19.5, 5.0), (19.5, 10.0), (24.5, 10.0)]), "#B8C4D6")
    put(Segment(10.5, 12.5, 16.5, 12.5, 2.2, "round"), "#C62828")
    put(Segment(13.0, 17.0, 21.0, 17.0, 2.2, "round"), "#1565C0")
    put(Segment(13.0, 21.5, 18.5, 21.5, 2.2, "round"), "#2E7D32")
    c.erase(Transform(Circle(24.5, 24.5, 6.6), scale=k))
    put(Circle(24.5, 24.5, 5.4), "#2E7D32")
    put(RoundedPolygon([(22.6, 21.4), (27.6, 24.5), (22.6, 27.6)], 0.5), "#FFFFFF")
    return c


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    repo = os.path.dirname(os.path.dirname(here))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--icons-dir", default=here,
                        help="folder receiving dark/ and light/ (default: this script's folder)")
    parser.add_argument("--plugin-icons-dir", default=os.path.join(repo, "data", "icons", "projects"),
                        help="folder receiving the plug-in menu icons")
    parser.add_argument("--app-icons-dir", default=os.path.join(here, "app"),
                        help="folder receiving the program's icon, one PNG per size")
    args = parser.parse_args(argv)

    for pack in ("dark", "light"):
        for name, draw in ICONS.items():
            painter = Painter(pack)
            draw(painter)
            write(os.path.join(args.icons_dir, pack, name + ".png"), painter.canvas.png())
    for name, draw in PLUGIN_ICONS.items():
        write(os.path.join(args.plugin_icons_dir, name + ".png"), draw().png())
    for size in APP_ICON_SIZES:
        write(os.path.join(args.app_icons_dir, "%d.png" % size), app_icon(size).png())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
