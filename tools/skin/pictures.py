"""The skin's pictures: device bodies, light masks, selector icons, power pictures, backgrounds,
the application icon and the small interface icons.

Pictures made of flat shapes are written as SVG (vector.py), so that the window draws them sharp
at any scale; the program names them by their .png names and finds the .svg beside that name.
Pictures that are shaded pixel by pixel or fade out softly (backgrounds, their thumbnails, the
light masks, the multi-colour swatch) and the two icons of the style sheet are rasterised
(raster.py) at 1x, 2x and 3x ("name.png", "name@2x.png", "name@3x.png"); the backgrounds and
their thumbnails at 1x and 2x. Every drawing is made in the picture's own units, whichever way
it is written.
"""

import math
import os

import geometry as geo
from raster import (Canvas, arc_points, circle, ellipse, hex_rgb, ring_sector, rounded_rect,
                    segment, smooth_closed)
from vector import Drawing

ACCENT = hex_rgb("00c2ff")
TEXT = hex_rgb("e6e8eb")
MUTED = hex_rgb("8a929c")
WHITE = (1.0, 1.0, 1.0)
BODY = hex_rgb("23272e")
BODY_EDGE = hex_rgb("3a404a")
BODY_DARK = hex_rgb("191c21")
KEYCAP = hex_rgb("2b3038")
KEYCAP_TOP = hex_rgb("323842")


class VerticalGradient:
    """A colour running from `top` at height y0 to `bottom` at y1, held beyond them. Called
    with (x, y) it gives the colour there (for the rasteriser); the SVG writer reads its
    parameters."""

    def __init__(self, top, bottom, y0, y1):
        self.top, self.bottom, self.y0, self.y1 = top, bottom, y0, y1

    def __call__(self, x, y):
        t = min(1.0, max(0.0, (y - self.y0) / float(self.y1 - self.y0)))
        return tuple(self.top[i] + (self.bottom[i] - self.top[i]) * t for i in range(3))


def vgrad(top, bottom, y0, y1):
    return VerticalGradient(top, bottom, y0, y1)


# ---------------------------------------------------------------- device bodies


def keyboard_body():
    keys, (w, h) = geo.keyboard_keys()
    c = Drawing(w, h)
    c.fill(BODY_EDGE, rounded_rect(0, 0, w, h, 10))
    c.fill(vgrad(hex_rgb("262a31"), hex_rgb("1c1f24"), 0, h), rounded_rect(1.5, 1.5, w - 3, h - 3, 9))
    c.fill(BODY_DARK, rounded_rect(8, 8, w - 16, h - 16, 6))
    for _, x, y, kw, kh in keys:
        c.fill(hex_rgb("15171b"), rounded_rect(x, y + 1, kw, kh, 4))
        c.fill(KEYCAP, rounded_rect(x, y, kw, kh - 1, 4))
        c.fill(vgrad(KEYCAP_TOP, KEYCAP, y, y + kh), rounded_rect(x + 2.5, y + 1.5, kw - 5, kh - 6, 3))
    return c


def mouse_body():
    w, h = geo.MOUSE_SIZE
    c = Drawing(w, h)
    outline = smooth_closed(geo.MOUSE_OUTLINE, 10)
    c.fill(BODY_EDGE, outline)
    inner = [(x + (120 - x) * 0.012, y + (190 - y) * 0.008) for x, y in outline]
    c.fill(vgrad(hex_rgb("2a2f37"), hex_rgb("1d2026"), 0, h), inner)
    # the two main buttons, split by a groove, and the wheel well
    c.fill(BODY_DARK, segment(120, 22, 120, 140, 2.5))
    c.fill(BODY_DARK, segment(50, 140, 190, 140, 2.0))
    c.fill(hex_rgb("121417"), rounded_rect(106, 46, 28, 52, 12))
    c.fill(hex_rgb("3b414b"), rounded_rect(111, 52, 18, 40, 8))
    for i in range(6):
        c.fill(hex_rgb("2b3038"), rounded_rect(112, 55 + 6 * i, 16, 2, 1))
    # light strips along both flanks
    for side in (-1, 1):
        pts = [(120 + side * (120 - x), y) for _, x, y, _, _ in
               [(0, lx + 6, ly + 6, 0, 0) for (i, lx, ly, _, _) in geo.mouse_leds() if i <= 6]]
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            c.fill(hex_rgb("0f1114"), segment(x0, y0, x1, y1, 9))
    c.fill(hex_rgb("0f1114"), segment(100, 340, 140, 340, 8))
    # the small buttons
    for k, x, y, bw, bh in geo.MOUSE_KEYS:
        if k in (0, 1, 2):
            continue
        c.fill(hex_rgb("15171b"), rounded_rect(x, y + 1, bw, bh, 4))
        c.fill(KEYCAP_TOP, rounded_rect(x, y, bw, bh - 1, 4))
    # palm logo: a stylised "S" wing
    lx, ly, lw, lh = geo.MOUSE_LOGO
    cx, cy = lx + lw / 2, ly + lh / 2
    c.fill(hex_rgb("2f343d"), ring_sector(cx, cy, 16, 11, 200, 470))
    c.fill(hex_rgb("2f343d"), ring_sector(cx, cy, 7, 3, 0, 360))
    return c


def mousepad_body():
    w, h = geo.PAD_SIZE
    x0, y0, pw, ph = geo.PAD_RECT
    c = Drawing(w, h)
    c.fill(hex_rgb("0f1114"), rounded_rect(x0, y0, pw, ph, 14))
    c.fill(BODY_EDGE, rounded_rect(x0 + 2, y0 + 2, pw - 4, ph - 4, 12))
    c.fill(vgrad(hex_rgb("20242a"), hex_rgb("181b20"), y0, y0 + ph),
           rounded_rect(x0 + 16, y0 + 16, pw - 32, ph - 32, 6))
    # a subtle weave on the cloth
    weave = c.mask()
    for i in range(-ph, pw, 9):
        weave.add(segment(x0 + 16 + i, y0 + 16, x0 + 16 + i + ph, y0 + 16 + ph, 1.0))
    weave.shrink_to(c.mask().add(rounded_rect(x0 + 16, y0 + 16, pw - 32, ph - 32, 6)))
    c.paint(weave, WHITE, 0.025)
    # the phone charger spot and the brand mark
    c.fill(hex_rgb("2a2f37"), circle(x0 + pw - 56, y0 + 56, 26))
    c.fill(hex_rgb("1b1e23"), circle(x0 + pw - 56, y0 + 56, 22))
    c.fill(hex_rgb("2f343d"), segment(x0 + pw - 61, y0 + 50, x0 + pw - 53, y0 + 57, 3))
    c.fill(hex_rgb("2f343d"), segment(x0 + pw - 53, y0 + 57, x0 + pw - 59, y0 + 62, 3))
    c.fill(hex_rgb("2a2e35"), ring_sector(x0 + 40, y0 + ph - 40, 12, 8, 200, 470))
    return c


def headset_body():
    w, h = geo.HEADSET_SIZE
    c = Drawing(w, h)
    lx, ly = geo.HS_CUP_LEFT
    rx, ry = geo.HS_CUP_RIGHT
    crx, cry = geo.HS_CUP_R
    # the band: a thick arch with a padded inner band
    c.fill(BODY_EDGE, ring_sector(140, 150, 128, 110, 180, 360))
    c.fill(hex_rgb("2a2f37"), ring_sector(140, 150, 126, 112, 181, 359))
    c.fill(hex_rgb("1b1e23"), ring_sector(140, 150, 106, 96, 200, 340))
    # yokes
    for x in (lx, rx):
        c.fill(BODY_EDGE, rounded_rect(x - 8, 120, 16, 40, 6))
    # ear cups
    for x, y in ((lx, ly), (rx, ry)):
        c.fill(BODY_EDGE, ellipse(x, y, crx, cry))
        c.fill(vgrad(hex_rgb("2b3038"), hex_rgb("1c1f24"), y - cry, y + cry), ellipse(x, y, crx - 2, cry - 2))
        m = c.mask().add(ellipse(x, y, crx - 8, cry - 8)).cut(ellipse(x, y, crx - 22, cry - 22))
        c.paint(m, hex_rgb("101215"))
        c.fill(hex_rgb("262a31"), ellipse(x, y, crx - 24, cry - 24))
        c.fill(hex_rgb("30353e"), ring_sector(x, y, 13, 9, 200, 470))
    # microphone boom on the left cup
    c.fill(BODY_EDGE, segment(lx - 30, ly + 40, lx - 48, ly + 86, 7))
    c.fill(hex_rgb("2a2f37"), circle(lx - 48, ly + 86, 7))
    return c


def gun(kind):
    """Side views of four guns for the recoil patterns."""
    w, h = 220, 96
    c = Drawing(w, h)
    col = hex_rgb("5a6370")
    dark = hex_rgb("3c434d")
    if kind == 0:  # assault rifle
        c.fill(col, [(10, 34), (150, 34), (150, 26), (200, 26), (200, 34), (214, 34), (214, 40),
                     (150, 44), (120, 44), (112, 70), (98, 70), (100, 44), (70, 44), (62, 58),
                     (30, 60), (10, 48)])
        c.fill(dark, [(118, 44), (134, 44), (128, 80), (114, 78)])
        c.fill(dark, rounded_rect(60, 20, 60, 8, 3))
    elif kind == 1:  # submachine gun
        c.fill(col, [(40, 30), (170, 30), (170, 44), (110, 46), (104, 74), (90, 74), (92, 46),
                     (60, 46), (40, 40)])
        c.fill(dark, [(120, 46), (132, 46), (128, 86), (116, 86)])
        c.fill(col, rounded_rect(170, 34, 30, 6, 3))
        c.fill(dark, [(14, 34), (40, 32), (40, 40), (18, 52), (10, 50)])
    elif kind == 2:  # sniper rifle
        c.fill(col, [(8, 40), (130, 40), (130, 36), (212, 36), (212, 42), (130, 46), (104, 48),
                     (96, 68), (84, 68), (86, 48), (50, 48), (40, 62), (14, 62), (8, 52)])
        c.fill(dark, rounded_rect(70, 22, 64, 12, 6))
        c.fill(dark, [(94, 34), (100, 34), (100, 40), (94, 40)])
    else:  # light machine gun
        c.fill(col, [(10, 36), (160, 36), (160, 30), (212, 30), (212, 38), (160, 46), (110, 46),
                     (102, 72), (88, 72), (90, 46), (62, 46), (54, 60), (22, 60), (10, 50)])
        c.fill(dark, rounded_rect(104, 48, 40, 30, 8))
        c.fill(dark, [(170, 46), (176, 46), (190, 76), (184, 78)])
    return c


# ---------------------------------------------------------------- light masks


def soft_shape(w, h, radius, blur, scale):
    """A white rounded shape whose edge fades out: the picture the key light tints."""
    c = Canvas(w, h, scale)
    steps = 8
    for i in range(steps):
        inset = blur * (1.0 - (i + 1) / steps)
        c.fill(WHITE, rounded_rect(inset, inset, w - 2 * inset, h - 2 * inset, radius + blur - inset),
               alpha=0.22)
    return c


def led_dot(scale):
    c = Canvas(32, 32, scale)
    for i in range(10):
        r = 15.5 - i * 1.3
        c.fill(WHITE, circle(16, 16, r), alpha=0.16 + 0.02 * i)
    return c


# ---------------------------------------------------------------- device glyphs and icons


def glyph_keyboard(m, s, dx, dy):
    m.add(rounded_rect(dx + 4 * s, dy + 14 * s, 40 * s, 22 * s, 3 * s))
    m.cut(rounded_rect(dx + 7 * s, dy + 17 * s, 34 * s, 16 * s, 1.5 * s))
    for r in range(2):
        for k in range(6):
            m.add(rounded_rect(dx + (9 + 5 * k) * s, dy + (19 + 5 * r) * s, 3.4 * s, 3.4 * s, 0.8 * s))
    m.add(rounded_rect(dx + 14 * s, dy + 29 * s, 20 * s, 2.6 * s, 1 * s))


def glyph_mouse(m, s, dx, dy):
    m.add(rounded_rect(dx + 14 * s, dy + 6 * s, 20 * s, 36 * s, 10 * s))
    m.cut(rounded_rect(dx + 17 * s, dy + 9 * s, 14 * s, 30 * s, 7 * s))
    m.add(segment(dx + 24 * s, dy + 8 * s, dx + 24 * s, dy + 20 * s, 2.2 * s))
    m.add(segment(dx + 16 * s, dy + 20 * s, dx + 32 * s, dy + 20 * s, 2.2 * s))


def glyph_pad(m, s, dx, dy, soft):
    m.add(rounded_rect(dx + 4 * s, dy + 10 * s, 40 * s, 28 * s, (6 if soft else 2) * s))
    m.cut(rounded_rect(dx + 7 * s, dy + 13 * s, 34 * s, 22 * s, (4 if soft else 1) * s))
    m.add(rounded_rect(dx + 28 * s, dy + 18 * s, 8 * s, 12 * s, 4 * s))
    if soft:
        for k in range(3):
            m.add(segment(dx + (10 + 5 * k) * s, dy + 31 * s, dx + (14 + 5 * k) * s, dy + 17 * s, 1.2 * s))


def glyph_headset(m, s, dx, dy):
    m.add(ring_sector(dx + 24 * s, dy + 26 * s, 17 * s, 14 * s, 180, 360))
    m.add(rounded_rect(dx + 5 * s, dy + 24 * s, 9 * s, 15 * s, 3.5 * s))
    m.add(rounded_rect(dx + 34 * s, dy + 24 * s, 9 * s, 15 * s, 3.5 * s))


def glyph_hub(m, s, dx, dy):
    m.add(circle(dx + 24 * s, dy + 24 * s, 5 * s))
    for a in (-90, 30, 150):
        x = dx + 24 * s + 14 * s * math.cos(math.radians(a))
        y = dy + 24 * s + 14 * s * math.sin(math.radians(a))
        m.add(segment(dx + 24 * s, dy + 24 * s, x, y, 2.4 * s))
        m.add(rounded_rect(x - 4 * s, y - 4 * s, 8 * s, 8 * s, 1.5 * s))


def glyph_unknown(m, s, dx, dy):
    m.add(ring_sector(dx + 24 * s, dy + 18 * s, 10 * s, 6.5 * s, 180, 405))
    m.add(segment(dx + 29.5 * s, dy + 24 * s, dx + 24 * s, dy + 29 * s, 3.5 * s))
    m.add(segment(dx + 24 * s, dy + 29 * s, dx + 24 * s, dy + 32 * s, 3.5 * s))
    m.add(circle(dx + 24 * s, dy + 39 * s, 2.4 * s))


DEVICE_GLYPHS = {
    "kb": glyph_keyboard, "ms": glyph_mouse, "hd": glyph_headset, "hub": glyph_hub,
    "unknow": glyph_unknown,
    "hard_mp": lambda m, s, dx, dy: glyph_pad(m, s, dx, dy, False),
    "soft_mp": lambda m, s, dx, dy: glyph_pad(m, s, dx, dy, True),
}


def device_icon(prefix, selected, synchro):
    size = 112  # the selector shows it at half this size (56)
    c = Drawing(size, size)
    if selected:
        c.fill(hex_rgb("0b2a36"), rounded_rect(4, 4, size - 8, size - 8, 16))
        m = c.mask().add(rounded_rect(4, 4, size - 8, size - 8, 16)).cut(rounded_rect(7, 7, size - 14, size - 14, 13))
        c.paint(m, ACCENT)
    m = c.mask()
    DEVICE_GLYPHS[prefix](m, 1.6, 17.6, 17.6)
    c.paint(m, ACCENT if selected else MUTED)
    if synchro:  # a link badge in the corner
        c.fill(hex_rgb("121417"), circle(size - 24, size - 24, 18))
        c.fill(hex_rgb("3ddc84"), circle(size - 24, size - 24, 15))
        b = c.mask()
        b.add(ring_sector(size - 29, size - 24, 7, 4, 0, 360))
        b.add(ring_sector(size - 19, size - 24, 7, 4, 0, 360))
        c.paint(b, hex_rgb("121417"))
    return c


def icon(draw, colour=TEXT, size=48, scale=None):
    """An icon of one colour: as SVG, or rasterised at `scale` pixels per unit when given."""
    c = Drawing(size, size) if scale is None else Canvas(size, size, scale)
    m = c.mask()
    draw(m, size / 48.0)
    c.paint(m, colour)
    return c


def _gear(m, s):
    for k in range(8):
        a = math.radians(k * 45)
        m.add(segment(24 * s + 13 * s * math.cos(a), 24 * s + 13 * s * math.sin(a),
                      24 * s + 17 * s * math.cos(a), 24 * s + 17 * s * math.sin(a), 6 * s))
    m.add(circle(24 * s, 24 * s, 14 * s))
    m.cut(circle(24 * s, 24 * s, 6 * s))


def _skin(m, s):  # a paint palette
    m.add(ellipse(24 * s, 24 * s, 18 * s, 15 * s))
    for x, y in ((16, 18), (24, 14), (32, 18)):
        m.cut(circle(x * s, y * s, 3 * s))
    m.cut(circle(31 * s, 30 * s, 4 * s))


def _gamepad(m, s):
    m.add(rounded_rect(6 * s, 14 * s, 36 * s, 20 * s, 10 * s))
    m.cut(rounded_rect(13 * s, 22.5 * s, 10 * s, 3 * s, 1 * s))
    m.cut(rounded_rect(16.5 * s, 19 * s, 3 * s, 10 * s, 1 * s))
    m.cut(circle(31 * s, 21 * s, 2.2 * s))
    m.cut(circle(35 * s, 26 * s, 2.2 * s))


def _cloud(m, s):
    m.add(circle(18 * s, 26 * s, 8 * s))
    m.add(circle(27 * s, 21 * s, 10 * s))
    m.add(circle(35 * s, 28 * s, 7 * s))
    m.add(rounded_rect(12 * s, 26 * s, 28 * s, 9 * s, 4 * s))


def _eye(m, s):
    m.add([(x, y) for x, y in arc_points(24 * s, 40 * s, 26 * s, 218, 322)] +
          [(x, y) for x, y in arc_points(24 * s, 8 * s, 26 * s, 38, 142)])
    m.cut(circle(24 * s, 24 * s, 7 * s))
    m.add(circle(24 * s, 24 * s, 4 * s))


def _close(m, s):
    m.add(segment(15 * s, 15 * s, 33 * s, 33 * s, 3.2 * s))
    m.add(segment(33 * s, 15 * s, 15 * s, 33 * s, 3.2 * s))


def _min(m, s):
    m.add(segment(15 * s, 30 * s, 33 * s, 30 * s, 3.2 * s))


def _max(m, s):
    m.add(rounded_rect(14 * s, 14 * s, 20 * s, 20 * s, 2 * s))
    m.cut(rounded_rect(17 * s, 17 * s, 14 * s, 14 * s, 1 * s))


def _restore(m, s):
    m.add(rounded_rect(18 * s, 12 * s, 18 * s, 18 * s, 2 * s))
    m.cut(rounded_rect(21 * s, 15 * s, 12 * s, 12 * s, 1 * s))
    m.cut(rounded_rect(12 * s, 18 * s, 18 * s, 18 * s, 2 * s))
    m.add(rounded_rect(12 * s, 18 * s, 18 * s, 18 * s, 2 * s))
    m.cut(rounded_rect(15 * s, 21 * s, 12 * s, 12 * s, 1 * s))


def _chevron(direction):
    def draw(m, s):
        pts = {"left": ((28, 12), (18, 24), (28, 36)), "right": ((20, 12), (30, 24), (20, 36)),
               "up": ((12, 28), (24, 18), (36, 28)), "down": ((12, 20), (24, 30), (36, 20))}[direction]
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            m.add(segment(x0 * s, y0 * s, x1 * s, y1 * s, 3.6 * s))
    return draw


def _bar_arrow(direction):
    def draw(m, s):
        _chevron(direction)(m, s)
        y = 12 if direction == "up" else 36
        m.add(segment(12 * s, y * s, 36 * s, y * s, 3.2 * s))
    return draw


def _plus(m, s):
    m.add(segment(24 * s, 12 * s, 24 * s, 36 * s, 3.6 * s))
    m.add(segment(12 * s, 24 * s, 36 * s, 24 * s, 3.6 * s))


def _minus(m, s):
    m.add(segment(12 * s, 24 * s, 36 * s, 24 * s, 3.6 * s))


def _copy(m, s):
    m.add(rounded_rect(17 * s, 10 * s, 20 * s, 24 * s, 3 * s))
    m.cut(rounded_rect(20 * s, 13 * s, 14 * s, 18 * s, 1.5 * s))
    m.add(rounded_rect(10 * s, 16 * s, 20 * s, 24 * s, 3 * s))
    m.cut(rounded_rect(13 * s, 19 * s, 14 * s, 18 * s, 1.5 * s))


def _tray_arrow(down):
    def draw(m, s):
        m.add(segment(10 * s, 30 * s, 10 * s, 38 * s, 3.2 * s))
        m.add(segment(10 * s, 38 * s, 38 * s, 38 * s, 3.2 * s))
        m.add(segment(38 * s, 38 * s, 38 * s, 30 * s, 3.2 * s))
        m.add(segment(24 * s, 8 * s, 24 * s, 30 * s, 3.2 * s))
        if down:
            m.add(segment(16 * s, 22 * s, 24 * s, 30 * s, 3.2 * s))
            m.add(segment(32 * s, 22 * s, 24 * s, 30 * s, 3.2 * s))
        else:
            m.add(segment(16 * s, 16 * s, 24 * s, 8 * s, 3.2 * s))
            m.add(segment(32 * s, 16 * s, 24 * s, 8 * s, 3.2 * s))
    return draw


def _reset(m, s):
    m.add(ring_sector(24 * s, 25 * s, 14 * s, 10.5 * s, -40, 250))
    m.add([(30 * s, 8 * s), (40 * s, 16 * s), (28 * s, 20 * s)])


def _pencil(m, s):
    m.add([(12 * s, 36 * s), (14 * s, 28 * s), (30 * s, 12 * s), (36 * s, 18 * s), (20 * s, 34 * s)])


def _trash(m, s):
    m.add(rounded_rect(14 * s, 16 * s, 20 * s, 22 * s, 3 * s))
    m.cut(rounded_rect(17 * s, 16 * s, 14 * s, 19 * s, 1.5 * s))
    m.add(segment(11 * s, 13 * s, 37 * s, 13 * s, 3 * s))
    m.add(segment(20 * s, 9 * s, 28 * s, 9 * s, 3 * s))
    m.add(segment(21.5 * s, 21 * s, 21.5 * s, 31 * s, 2 * s))
    m.add(segment(26.5 * s, 21 * s, 26.5 * s, 31 * s, 2 * s))


def _trash_all(m, s):
    _trash(m, s)
    m.add(segment(8 * s, 40 * s, 40 * s, 40 * s, 2.4 * s))


def _record(m, s):
    m.add(circle(24 * s, 24 * s, 10 * s))


def _stop(m, s):
    m.add(rounded_rect(15 * s, 15 * s, 18 * s, 18 * s, 3 * s))


def _more(m, s):
    for x in (14, 24, 34):
        m.add(circle(x * s, 24 * s, 3 * s))


def _music(m, s):
    m.add(ellipse(15 * s, 34 * s, 6 * s, 4.5 * s))
    m.add(ellipse(33 * s, 30 * s, 6 * s, 4.5 * s))
    m.add(segment(20 * s, 34 * s, 20 * s, 12 * s, 2.8 * s))
    m.add(segment(38 * s, 30 * s, 38 * s, 9 * s, 2.8 * s))
    m.add([(19 * s, 10 * s), (39.4 * s, 6 * s), (39.4 * s, 13 * s), (19 * s, 17 * s)])


def _check(m, s):
    m.add(segment(11 * s, 25 * s, 20 * s, 34 * s, 5 * s))
    m.add(segment(20 * s, 34 * s, 37 * s, 14 * s, 5 * s))


def _bulb(m, s):
    m.add(circle(24 * s, 20 * s, 11 * s))
    m.add(rounded_rect(18 * s, 26 * s, 12 * s, 8 * s, 2 * s))
    m.add(rounded_rect(19 * s, 36 * s, 10 * s, 3 * s, 1.5 * s))
    m.add(rounded_rect(20.5 * s, 40.5 * s, 7 * s, 2.6 * s, 1.3 * s))


def _link(m, s):
    m.add(ring_sector(18 * s, 24 * s, 9 * s, 5.5 * s, 0, 360))
    m.add(ring_sector(30 * s, 24 * s, 9 * s, 5.5 * s, 0, 360))


def _wireless(m, s):
    for r in (6, 12, 18):
        m.add(ring_sector(24 * s, 38 * s, r * s + 2.2 * s, r * s - 1.2 * s, 225, 315))
    m.add(circle(24 * s, 38 * s, 3.2 * s))


def _plug(m, s):
    m.add(rounded_rect(14 * s, 16 * s, 20 * s, 14 * s, 4 * s))
    m.add(segment(19 * s, 8 * s, 19 * s, 16 * s, 3 * s))
    m.add(segment(29 * s, 8 * s, 29 * s, 16 * s, 3 * s))
    m.add(segment(24 * s, 30 * s, 24 * s, 40 * s, 3.4 * s))


def _bolt(m, s):
    m.add([(28 * s, 6 * s), (13 * s, 27 * s), (23 * s, 27 * s), (19 * s, 42 * s), (35 * s, 19 * s),
           (25 * s, 19 * s)])


def _battery(m, s):
    m.add(rounded_rect(8 * s, 15 * s, 30 * s, 18 * s, 3 * s))
    m.cut(rounded_rect(11 * s, 18 * s, 24 * s, 12 * s, 1.5 * s))
    m.add(rounded_rect(38 * s, 20 * s, 4 * s, 8 * s, 1.5 * s))
    m.add(rounded_rect(13 * s, 20 * s, 14 * s, 8 * s, 1 * s))


def _phone(kind):
    def draw(m, s):
        m.add(rounded_rect(14 * s, 6 * s, 20 * s, 36 * s, (6 if kind == "iphone" else 3.5) * s))
        m.cut(rounded_rect(16.5 * s, 8.5 * s, 15 * s, 31 * s, (4 if kind == "iphone" else 2) * s))
        if kind == "iphone":
            m.add(rounded_rect(20 * s, 9 * s, 8 * s, 3 * s, 1.5 * s))
        elif kind == "samsung":
            m.add(circle(24 * s, 12 * s, 1.8 * s))
        elif kind == "other":
            m.add(segment(21 * s, 37 * s, 27 * s, 37 * s, 2 * s))
        else:
            m.add(segment(8 * s, 40 * s, 40 * s, 8 * s, 3 * s))
    return draw


ICONS = {
    "skin": _skin, "gamemode": _gamepad, "cloud": _cloud, "smarteyes": _eye, "settings": _gear,
    "min": _min, "max": _max, "restore": _restore, "close": _close,
    "prev": _chevron("left"), "next": _chevron("right"), "up": _chevron("up"),
    "down": _chevron("down"), "top": _bar_arrow("up"), "bottom": _bar_arrow("down"),
    "add": _plus, "remove": _minus, "copy": _copy, "import": _tray_arrow(True),
    "export": _tray_arrow(False), "reset": _reset, "edit": _pencil, "delete": _trash,
    "delete_all": _trash_all, "record": _record, "stop": _stop, "more": _more, "music": _music,
    "check": _check, "light": _bulb, "link": _link, "keyboard": lambda m, s: glyph_keyboard(m, s, 0, 0),
    "mouse": lambda m, s: glyph_mouse(m, s, 0, 0),
}


# ---------------------------------------------------------------- backgrounds and branding


def background(seed, scale):
    """The main window's backdrop: near black with a soft glow of the accent and faint
    diagonal lines. `seed` picks one of the preset variants."""
    w, h = 1000, 640
    c = Canvas(w, h, scale)
    base = [hex_rgb("121417"), hex_rgb("14121a"), hex_rgb("101614"), hex_rgb("17130f")][seed]
    glow = [ACCENT, hex_rgb("9b5cff"), hex_rgb("2ee6a6"), hex_rgb("ff8a3d")][seed]
    gx, gy = [(860, 40), (120, 80), (900, 600), (500, -80)][seed]

    def shade(x, y):
        d = math.hypot(x - gx, (y - gy) * 1.3) / 700.0
        g = max(0.0, 1.0 - d) ** 3 * 0.16
        stripe = 0.012 if int((x + y) / 6) % 9 == 0 else 0.0
        return (base[0] + glow[0] * g + stripe, base[1] + glow[1] * g + stripe,
                base[2] + glow[2] * g + stripe, 1.0)

    c.shade(shade)
    return c


def logo(size):
    """The product mark: a wing-like S in the accent colour over a dark rounded square."""
    c = Drawing(size, size)
    s = size / 64.0
    c.fill(hex_rgb("1a1d22"), rounded_rect(0, 0, size, size, 14 * s))
    m = c.mask().add(rounded_rect(0, 0, size, size, 14 * s)).cut(rounded_rect(2 * s, 2 * s, size - 4 * s, size - 4 * s, 12 * s))
    c.paint(m, hex_rgb("2c323b"))
    mark = c.mask()
    mark.add(ring_sector(32 * s, 24 * s, 13 * s, 7.5 * s, 150, 360))
    mark.add(ring_sector(32 * s, 40 * s, 13 * s, 7.5 * s, -30, 180))
    mark.add(segment(21 * s, 27 * s, 43 * s, 37 * s, 6 * s))
    c.paint(mark, ACCENT)
    return c


def no_device():
    c = Drawing(240, 160)
    m = c.mask()
    m.add(rounded_rect(40, 62, 64, 36, 10))
    m.add(segment(104, 72, 124, 72, 6))
    m.add(segment(104, 88, 124, 88, 6))
    m.add(segment(20, 80, 40, 80, 8))
    m.add(rounded_rect(136, 62, 64, 36, 10))
    m.add(segment(200, 80, 222, 80, 8))
    m.cut(rounded_rect(146, 71, 10, 6, 2))
    m.cut(rounded_rect(146, 83, 10, 6, 2))
    c.paint(m, hex_rgb("3a404a"))
    spark = c.mask()
    for a in (-60, 0, 60):
        r0, r1 = 16, 28
        spark.add(segment(130 + r0 * math.cos(math.radians(a - 90)), 80 + r0 * math.sin(math.radians(a - 90)),
                          130 + r1 * math.cos(math.radians(a - 90)), 80 + r1 * math.sin(math.radians(a - 90)), 4))
    c.paint(spark, ACCENT)
    return c


def rainbow(scale):
    """The multi-colour swatch shown while the seven-colour option is on."""
    c = Canvas(64, 64, scale)

    def shade(x, y):
        h = (x / 64.0) * 6.0
        i = int(h) % 6
        f = h - int(h)
        r, g, b = [(1, f, 0), (1 - f, 1, 0), (0, 1, f), (0, 1 - f, 1), (f, 0, 1), (1, 0, 1 - f)][i]
        return (r, g, b, 1.0)

    c.shade(shade)
    return c


def surround_diagram():
    """Virtual 7.1: a listener in the middle of eight speakers."""
    c = Drawing(360, 240)
    m = c.mask()
    for r in (60, 95):
        m.add(ring_sector(180, 120, r + 1, r - 1, 0, 360))
    c.paint(m, hex_rgb("2c323b"))
    c.fill(hex_rgb("3a404a"), circle(180, 120, 26))
    c.fill(hex_rgb("121417"), circle(180, 112, 9))
    c.fill(hex_rgb("121417"), rounded_rect(166, 124, 28, 14, 7))
    for a in (-90, -45, 0, 45, 90, 135, 180, 225):
        x = 180 + 95 * math.cos(math.radians(a)) * 1.4
        y = 120 + 95 * math.sin(math.radians(a)) * 0.95
        c.fill(ACCENT, circle(x, y, 9))
        c.fill(hex_rgb("121417"), circle(x, y, 4))
    return c


RASTER_SCALES = (1, 2, 3)
# The backgrounds are large and shaded pixel by pixel: a 3x copy of each would take most of
# the generation time for a soft picture that loses little when it is enlarged.
BACKDROP_SCALES = (1, 2)


def save(picture, root, rel):
    """Writes a picture, and removes the same picture written the other way (a vector picture
    that was a bitmap, or the other way round), so that the skin holds one of them."""
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    picture.save(path)
    stem = path[:-4]
    if rel.endswith(".svg"):
        stale = [stem + ".png"] + ["%s@%dx.png" % (stem, k) for k in RASTER_SCALES[1:]]
    elif "@" not in os.path.basename(rel):
        stale = [stem + ".svg"]
    else:
        stale = []
    for old in stale:
        if os.path.exists(old):
            os.remove(old)


def scaled_name(name, scale):
    return name if scale == 1 else "%s@%dx.png" % (name[:-4], scale)


def generate(root, written):
    """Writes every picture into the skin folder `root` and lists the files in `written`.
    Pictures are named as the program names them ("x.png"); a vector picture is written as
    "x.svg" beside that name, a bitmap as "x.png", "x@2x.png" and "x@3x.png"."""

    def vector(drawing, name):
        rel = name[:-4] + ".svg"
        save(drawing, root, rel)
        written.append(rel)

    def bitmap(canvas, name):
        rel = scaled_name(name, canvas.scale)
        save(canvas, root, rel)
        written.append(rel)

    vector(keyboard_body(), "device/keyboard_body.png")
    vector(mouse_body(), "device/mouse_body.png")
    vector(mousepad_body(), "device/mousepad_body.png")
    vector(headset_body(), "device/headset_body.png")
    for k in range(4):
        vector(gun(k), "shoot/gun_%d.png" % k)
    for p in ("kb", "ms", "hard_mp", "soft_mp", "hd", "hub", "unknow"):
        for state, sel, syn in (("normal", 0, 0), ("selected", 1, 0), ("synchro_normal", 0, 1),
                                ("synchro_selected", 1, 1)):
            vector(device_icon(p, sel, syn), "common/device_ico/%s_device_%s.png" % (p, state))
    for name, draw in sorted(ICONS.items()):
        vector(icon(draw), "common/icons/%s.png" % name)
    vector(icon(_wireless, ACCENT), "common/wireless.png")
    vector(icon(_plug, hex_rgb("3ddc84")), "power/powered.png")
    vector(icon(_bolt, hex_rgb("ffd23d")), "power/powering.png")
    vector(icon(lambda m, s: (_bolt(m, s * 0.8), _wireless(m, s)), hex_rgb("ffd23d")), "power/wuxian_powering.png")
    vector(icon(_battery, TEXT), "power/power.png")
    for kind in ("iphone", "samsung", "other", "no_device"):
        vector(icon(_phone(kind), TEXT if kind != "no_device" else MUTED), "power/Phone_type_%s.png" % kind)
    vector(logo(64), "common/logo.png")
    vector(logo(256), "common/app_icon.png")
    vector(no_device(), "common/no_device.png")
    vector(surround_diagram(), "headset/surround71.png")

    for k in RASTER_SCALES:
        # the style sheet's icons: Qt loads these by their own names, not the program's loader
        bitmap(icon(_check, hex_rgb("0b1014"), 32, k), "common/icons/check_on.png")
        bitmap(icon(_chevron("down"), MUTED, 32, k), "common/icons/combo_arrow.png")
        bitmap(soft_shape(64, 64, 8, 6, k), "light/key_glow.png")
        bitmap(led_dot(k), "light/led_dot.png")
        bitmap(soft_shape(88, 88, 30, 10, k), "light/logo_glow.png")
        bitmap(rainbow(k), "common/base1.png")
    for k in BACKDROP_SCALES:
        for seed in range(4):
            bg = background(seed, k)
            bitmap(bg, "common/background.png" if seed == 0 else "common/skin/background_%d.png" % seed)
            bitmap(bg.downscaled(10), "common/skin/thumb_%d.png" % seed)
