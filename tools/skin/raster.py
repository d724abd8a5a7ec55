"""A small anti-aliased rasteriser and PNG writer (standard library only), and the outlines the
skin's pictures are made of, whether they are rasterised here or written as SVG (vector.py).

Shapes are polygons (curves are flattened into many short edges). Coverage is found by
supersampling: each pixel row is cut into SUB scan lines, each scan line's spans are found
exactly (even-odd rule, so an inner contour cuts a hole) and their horizontal ends are
covered fractionally. Shapes are collected in a Mask and composited onto a Canvas in a colour
or a colour function, so overlapping parts of one shape never add up their alpha.

A Canvas is drawn in picture units and holds `scale` pixels per unit, so that the same drawing
gives the 1x, 2x and 3x versions of a picture.
"""

import math
import struct
import zlib

SUB = 5  # scan lines per pixel row


def write_png(path, width, height, rgba):
    """Writes 8-bit RGBA pixels (bytes, row-major) as a PNG with fixed settings, so that the
    same pixels always give the same file."""
    raw = bytearray()
    stride = width * 4
    for y in range(height):
        raw.append(0)  # no filter: simple and deterministic
        raw += rgba[y * stride:(y + 1) * stride]

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def hex_rgb(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


# ---------------------------------------------------------------- outlines


def circle(cx, cy, r, steps=None):
    steps = steps or max(24, int(r * 1.6))
    return [(cx + r * math.cos(2 * math.pi * i / steps), cy + r * math.sin(2 * math.pi * i / steps))
            for i in range(steps)]


def ellipse(cx, cy, rx, ry, steps=None):
    steps = steps or max(32, int(max(rx, ry) * 1.6))
    return [(cx + rx * math.cos(2 * math.pi * i / steps), cy + ry * math.sin(2 * math.pi * i / steps))
            for i in range(steps)]


def rounded_rect(x, y, w, h, r):
    r = max(0.0, min(r, w / 2.0, h / 2.0))
    if r == 0:
        return [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]
    pts = []
    steps = max(4, int(r * 1.2))
    corners = ((x + w - r, y + r, -90), (x + w - r, y + h - r, 0), (x + r, y + h - r, 90),
               (x + r, y + r, 180))
    for cx, cy, start in corners:
        for i in range(steps + 1):
            a = math.radians(start + 90.0 * i / steps)
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def arc_points(cx, cy, r, a0, a1, steps=None):
    steps = steps or max(8, int(abs(a1 - a0) / 6))
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]


def ring_sector(cx, cy, r_out, r_in, a0, a1):
    """A thick arc from angle a0 to a1 (degrees, clockwise on screen)."""
    return arc_points(cx, cy, r_out, a0, a1) + arc_points(cx, cy, r_in, a1, a0)


def segment(x0, y0, x1, y1, width):
    """A stroke between two points with round caps, as one outline."""
    a = math.degrees(math.atan2(y1 - y0, x1 - x0))
    h = width / 2.0
    return arc_points(x1, y1, h, a - 90, a + 90, 10) + arc_points(x0, y0, h, a + 90, a + 270, 10)


def smooth_closed(points, samples=12):
    """A closed Catmull-Rom curve through the points, flattened."""
    out = []
    n = len(points)
    for i in range(n):
        p0, p1, p2, p3 = points[i - 1], points[i], points[(i + 1) % n], points[(i + 2) % n]
        for s in range(samples):
            t = s / samples
            t2, t3 = t * t, t * t * t
            out.append(tuple(0.5 * ((2 * p1[k]) + (-p0[k] + p2[k]) * t +
                                    (2 * p0[k] - 5 * p1[k] + 4 * p2[k] - p3[k]) * t2 +
                                    (-p0[k] + 3 * p1[k] - 3 * p2[k] + p3[k]) * t3) for k in (0, 1)))
    return out


# ---------------------------------------------------------------- coverage


class Mask:
    """Coverage (0..1) of a picture's pixels, built from filled outlines given in picture
    units (`scale` pixels each)."""

    def __init__(self, width, height, scale=1):
        self.w, self.h, self.scale = width, height, scale
        self.v = [0.0] * (width * height)

    def _coverage(self, contours):
        """Yields (row, {x: coverage}) for the even-odd fill of the contours."""
        edges = []
        ymin, ymax = float("inf"), float("-inf")
        s = self.scale
        for c in contours:
            for i in range(len(c)):
                x0, y0 = c[i]
                x1, y1 = c[(i + 1) % len(c)]
                if y0 == y1:
                    continue
                x0, y0, x1, y1 = x0 * s, y0 * s, x1 * s, y1 * s
                edges.append((x0, y0, x1, y1))
                ymin, ymax = min(ymin, y0, y1), max(ymax, y0, y1)
        if not edges:
            return
        row0 = max(0, int(math.floor(ymin)))
        row1 = min(self.h - 1, int(math.ceil(ymax)))
        for row in range(row0, row1 + 1):
            acc = {}
            for k in range(SUB):
                sy = row + (k + 0.5) / SUB
                xs = []
                for x0, y0, x1, y1 in edges:
                    if (y0 <= sy < y1) or (y1 <= sy < y0):
                        xs.append(x0 + (sy - y0) * (x1 - x0) / (y1 - y0))
                xs.sort()
                for i in range(0, len(xs) - 1, 2):
                    a, b = max(0.0, xs[i]), min(float(self.w), xs[i + 1])
                    if b <= a:
                        continue
                    ia, ib = int(a), int(b)
                    if ia == ib:
                        acc[ia] = acc.get(ia, 0.0) + (b - a) / SUB
                        continue
                    acc[ia] = acc.get(ia, 0.0) + (ia + 1 - a) / SUB
                    for x in range(ia + 1, ib):
                        acc[x] = acc.get(x, 0.0) + 1.0 / SUB
                    if ib < self.w:
                        acc[ib] = acc.get(ib, 0.0) + (b - ib) / SUB
            if acc:
                yield row, acc

    def add(self, *contours):
        for row, acc in self._coverage(contours):
            base = row * self.w
            for x, c in acc.items():
                i = base + x
                c = min(1.0, c)
                if c > self.v[i]:
                    self.v[i] = c
        return self


class Canvas:
    """Straight-alpha RGBA pixels as floats: a picture of width x height units at `scale`
    pixels per unit."""

    def __init__(self, width, height, scale=1):
        self.scale = scale
        self.w, self.h = width * scale, height * scale
        n = self.w * self.h
        self.r = [0.0] * n
        self.g = [0.0] * n
        self.b = [0.0] * n
        self.a = [0.0] * n

    def mask(self):
        return Mask(self.w, self.h, self.scale)

    def paint(self, mask, colour, alpha=1.0):
        """Composites `colour` (an (r, g, b) tuple or a function (x, y) -> (r, g, b[, a]) of
        picture units) through the mask, source over."""
        func = colour if callable(colour) else None
        w, k = self.w, float(self.scale)
        for i, cov in enumerate(mask.v):
            if cov <= 0.0:
                continue
            if func:
                c = func((i % w + 0.5) / k, (i // w + 0.5) / k)
                sa = cov * alpha * (c[3] if len(c) > 3 else 1.0)
            else:
                c = colour
                sa = cov * alpha
            if sa <= 0.0:
                continue
            da = self.a[i]
            oa = sa + da * (1.0 - sa)
            f = da * (1.0 - sa)
            self.r[i] = (c[0] * sa + self.r[i] * f) / oa
            self.g[i] = (c[1] * sa + self.g[i] * f) / oa
            self.b[i] = (c[2] * sa + self.b[i] * f) / oa
            self.a[i] = oa

    def fill(self, colour, *contours, alpha=1.0):
        self.paint(self.mask().add(*contours), colour, alpha)

    def shade(self, func):
        """Sets every pixel from func(x, y) -> (r, g, b, a), x and y in picture units."""
        w, k = self.w, float(self.scale)
        for i in range(w * self.h):
            self.r[i], self.g[i], self.b[i], self.a[i] = func((i % w + 0.5) / k, (i // w + 0.5) / k)

    def save(self, path):
        alpha = [0 if v <= 0.0 else 255 if v >= 1.0 else int(v * 255.0 + 0.5) for v in self.a]
        out = bytearray(self.w * self.h * 4)
        out[3::4] = bytes(alpha)
        for k, channel in enumerate((self.r, self.g, self.b)):
            out[k::4] = bytes([0 if a == 0 or v <= 0.0 else 255 if v >= 1.0 else int(v * 255.0 + 0.5)
                               for v, a in zip(channel, alpha)])
        write_png(path, self.w, self.h, out)

    def downscaled(self, factor):
        """A box-filtered copy, `factor` times smaller (alpha-weighted), at the same scale."""
        w, h = self.w // factor, self.h // factor
        out = Canvas(w, h)
        out.scale = self.scale
        n = factor * factor
        for y in range(h):
            for x in range(w):
                sr = sg = sb = sa = 0.0
                for yy in range(y * factor, (y + 1) * factor):
                    base = yy * self.w
                    for xx in range(x * factor, (x + 1) * factor):
                        i = base + xx
                        a = self.a[i]
                        sr += self.r[i] * a
                        sg += self.g[i] * a
                        sb += self.b[i] * a
                        sa += a
                j = y * w + x
                if sa > 0:
                    out.r[j], out.g[j], out.b[j] = sr / sa, sg / sa, sb / sa
                out.a[j] = sa / n
        return out
