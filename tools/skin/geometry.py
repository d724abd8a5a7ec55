"""Where the keys and lights sit on the device pictures. The body pictures and the .ui files
are both built from these numbers, so a button always lies on what it stands for."""

import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
KEYBOARD_LAYOUT_SOURCE = os.path.join(REPO, "src", "devices", "keyboard", "KeyboardLayout.cpp")

# ---------------------------------------------------------------- keyboard

KB_UNIT = 26  # one key width in pixels: the board spans the page at 96 DPI and leaves room below
KB_MARGIN = 12  # bezel around the keys
KB_COLUMNS = 23
KB_ROWS = 6
NO_LED = 126


def keyboard_rows():
    """The 6 x 23 grid of logical keys of the keyboard's layout table (126 = no key). Read
    from the source so that the picture follows the table the lighting effects use."""
    with open(KEYBOARD_LAYOUT_SOURCE, encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"KeyboardLayoutRows\s+kRows\s*=\s*\{\{(.*?)\}\};", text, re.S)
    if not m:
        raise SystemExit("keyboard layout table not found in " + KEYBOARD_LAYOUT_SOURCE)
    body = re.sub(r"//[^\n]*", "", m.group(1))
    rows = []
    for row in re.findall(r"\{([^{}]*)\}", body):
        cells = [c.strip() for c in row.split(",") if c.strip()]
        rows.append([NO_LED if c == "E" else int(c) for c in cells])
    if len(rows) != KB_ROWS or any(len(r) != KB_COLUMNS for r in rows):
        raise SystemExit("keyboard layout table is not 6 x 23")
    seen = sorted(k for r in rows for k in r if k != NO_LED)
    if seen != list(range(126)):
        raise SystemExit("keyboard layout table must hold keys 0..125 once each")
    return rows


# Widths (in key units) of the 15 places of the main block, row by row, so that every row is
# 15.5 units long like a real board; a place without a key keeps its width as a gap. `gap_before`
# adds the spaces between the function key groups.
MAIN_WIDTHS = [
    [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0.5],
    [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1.5],  # Backspace
    [1.5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2.0, 0],  # Tab, backslash
    [1.75, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1.75, 0],  # Caps, Enter
    [1.25, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1.25, 1],  # Shifts
    [1, 1, 1, 1, 1, 1, 2.5, 0, 1, 1, 1, 1, 1, 1, 1],  # Space
]
GAP_BEFORE = {(0, 6): 0.5, (0, 10): 0.5}
ROW_Y = [0, 1.25, 2.25, 3.25, 4.25, 5.25]  # the function row stands apart
NAV_X, PAD_X, MACRO_X = 16.0, 19.5, 24.0
KB_WIDTH_UNITS = 25.0
KB_HEIGHT_UNITS = 6.25
TALL_KEYS = {119}  # numpad + spans two rows
WIDE_NUMPAD = {116: 2}  # numpad 0

# Key legends by HID usage (the factory assignment of the logical key).
USAGE_LEGENDS = {0x28: "Enter", 0x29: "Esc", 0x2A: "Back", 0x2B: "Tab", 0x2C: "Space", 0x2D: "-",
                 0x2E: "=", 0x2F: "[", 0x30: "]", 0x31: "\\", 0x32: "#", 0x33: ";", 0x34: "'",
                 0x35: "`", 0x36: ",", 0x37: ".", 0x38: "/", 0x39: "Caps", 0x46: "PrtSc",
                 0x47: "ScrLk", 0x48: "Pause", 0x49: "Ins", 0x4A: "Home", 0x4B: "PgUp",
                 0x4C: "Del", 0x4D: "End", 0x4E: "PgDn", 0x4F: "\u2192", 0x50: "\u2190",
                 0x51: "\u2193", 0x52: "\u2191", 0x53: "Num", 0x54: "/", 0x55: "*", 0x56: "-",
                 0x57: "+", 0x58: "Enter", 0x62: "0", 0x63: ".", 0x64: "\\", 0x65: "Menu",
                 0x85: ",", 0x87: "\u308d", 0x88: "\u304b\u306a", 0x89: "\u00a5",
                 0x8A: "\u5909\u63db", 0x8B: "\u7121\u5909\u63db", 0x90: "\ud55c/\uc601",
                 0x91: "\ud55c\uc790"}
for _i in range(26):
    USAGE_LEGENDS[0x04 + _i] = chr(ord("A") + _i)
for _i in range(9):
    USAGE_LEGENDS[0x1E + _i] = str(_i + 1)
    USAGE_LEGENDS[0x59 + _i] = str(_i + 1)
USAGE_LEGENDS[0x27] = "0"
for _i in range(12):
    USAGE_LEGENDS[0x3A + _i] = "F%d" % (_i + 1)

# The factory usage of each logical key (the keyboard's key defaults).
KEY_USAGES = {0: 0x29, 1: 0x3A, 2: 0x3B, 3: 0x3C, 4: 0x3D, 5: 0x3E, 6: 0x3F, 7: 0x40, 8: 0x41,
              9: 0x42, 10: 0x43, 11: 0x44, 12: 0x45, 13: 0x46, 14: 0x47, 15: 0x48, 21: 0x35,
              22: 0x1E, 23: 0x1F, 24: 0x20, 25: 0x21, 26: 0x22, 27: 0x23, 28: 0x24, 29: 0x25,
              30: 0x26, 31: 0x27, 32: 0x2D, 33: 0x2E, 34: 0x2A, 35: 0x49, 36: 0x4A, 37: 0x4B,
              38: 0x53, 39: 0x54, 40: 0x55, 41: 0x56, 42: 0x2B, 43: 0x14, 44: 0x1A, 45: 0x08,
              46: 0x15, 47: 0x17, 48: 0x1C, 49: 0x18, 50: 0x0C, 51: 0x12, 52: 0x13, 53: 0x2F,
              54: 0x30, 55: 0x32, 56: 0x4C, 57: 0x4D, 58: 0x4E, 59: 0x5F, 60: 0x60, 61: 0x61,
              62: 0x31, 63: 0x39, 64: 0x04, 65: 0x16, 66: 0x07, 67: 0x09, 68: 0x0A, 69: 0x0B,
              70: 0x0D, 71: 0x0E, 72: 0x0F, 73: 0x33, 74: 0x34, 75: 0x28, 76: 0x5C, 77: 0x5D,
              78: 0x5E, 79: 0x8A, 80: 0x8B, 81: 0x90, 82: 0x91, 83: 0x88, 85: 0x1D, 86: 0x1B,
              87: 0x06, 88: 0x19, 89: 0x05, 90: 0x11, 91: 0x10, 92: 0x36, 93: 0x37, 94: 0x38,
              96: 0x52, 97: 0x59, 98: 0x5A, 99: 0x5B, 100: 0x87, 101: 0x89, 102: 0x64,
              103: 0x85, 108: 0x2C, 111: 0x65, 113: 0x50, 114: 0x51, 115: 0x4F, 116: 0x62,
              117: 0x63, 118: 0x58, 119: 0x57}
OTHER_LEGENDS = {84: "Shift", 95: "Shift", 105: "Ctrl", 106: "Win", 107: "Alt", 109: "AltGr",
                 112: "Ctrl", 125: "Win", 16: "GM", 17: "LED", 110: "Fn", 120: "M1", 121: "M2",
                 122: "M3", 123: "M4", 124: "M5"}
# Keys that do nothing until the user gives them a function show a dash.
for _k in (18, 19, 20, 104):
    OTHER_LEGENDS[_k] = "\u2013"


def key_legend(key):
    if key in KEY_USAGES:
        return USAGE_LEGENDS.get(KEY_USAGES[key], "")
    return OTHER_LEGENDS.get(key, "")


def keyboard_keys():
    """[(key, x, y, w, h)] in pixels on the keyboard body picture, and the picture size."""
    rows = keyboard_rows()
    placed = []
    for r, row in enumerate(rows):
        x = 0.0
        for c, key in enumerate(row):
            y, w, h = ROW_Y[r], 1.0, 1.0
            if c < 15:
                x += GAP_BEFORE.get((r, c), 0.0)
                left, w = x, MAIN_WIDTHS[r][c]
                x += w
            elif c < 18:
                left = NAV_X + (c - 15)
            elif c < 22:
                left = PAD_X + (c - 18)
            else:
                left = MACRO_X
            if key == NO_LED:
                continue
            if key in TALL_KEYS:
                h = 2.0
            if key in WIDE_NUMPAD:
                w = float(WIDE_NUMPAD[key])
            placed.append((key, left, y, w, h))
    out = []
    for key, ux, uy, uw, uh in sorted(placed):
        x = KB_MARGIN + ux * KB_UNIT
        y = KB_MARGIN + uy * KB_UNIT
        out.append((key, int(round(x + 1.5)), int(round(y + 1.5)), int(round(uw * KB_UNIT - 3)),
                    int(round(uh * KB_UNIT - 3))))
    size = (int(KB_WIDTH_UNITS * KB_UNIT + 2 * KB_MARGIN), int(KB_HEIGHT_UNITS * KB_UNIT + 2 * KB_MARGIN))
    return out, size


# ---------------------------------------------------------------- mouse (seen from above)

MOUSE_SIZE = (240, 360)
# The outline through which a smooth curve is drawn (front at the top).
MOUSE_OUTLINE = [(120, 14), (168, 22), (196, 70), (210, 150), (218, 240), (208, 310),
                 (170, 346), (120, 354), (70, 346), (32, 310), (22, 240), (30, 150), (44, 70),
                 (72, 22)]
# Logical buttons: 0 left, 1 right, 2 wheel, 3 forward, 4 back, 5 stage up, 6 stage down,
# 7 stage cycle, 8 mode, 9 sensitivity shift, 10 fire.
MOUSE_KEYS = [
    (0, 54, 34, 58, 104),
    (1, 128, 34, 58, 104),
    (2, 110, 50, 20, 44),
    (3, 22, 150, 14, 34),
    (4, 24, 190, 14, 34),
    (5, 111, 102, 18, 14),
    (6, 111, 120, 18, 14),
    (7, 111, 150, 18, 12),
    (8, 111, 314, 18, 12),
    (9, 34, 108, 14, 26),
    (10, 62, 142, 26, 14),
]
MOUSE_LOGO = (98, 244, 44, 44)


def mouse_leds():
    """The 15 LEDs: 0-6 down the left strip (front to back), 7-13 up the right strip (back to
    front, 13 opposite 0), 14 at the back in the middle."""
    leds = []
    ys = [150, 176, 202, 228, 254, 280, 306]
    xs_left = [40, 38, 37, 37, 38, 41, 48]
    for i in range(7):
        leds.append((i, xs_left[i] - 6, ys[i] - 6, 12, 12))
    for j in range(7):
        i = 13 - j  # 13 is opposite 0
        leds.append((i, MOUSE_SIZE[0] - xs_left[j] - 6, ys[j] - 6, 12, 12))
    leds.append((14, 114, 334, 12, 12))
    return sorted(leds)


# ---------------------------------------------------------------- mouse pad

# As wide as the headset, so that the picture column is the same on every page.
PAD_SIZE = (280, 196)
PAD_RECT = (8, 8, 264, 180)


def pad_leds():
    """15 LEDs spaced evenly around the pad's edge, clockwise from the top left corner."""
    x0, y0, w, h = PAD_RECT
    inset = 9
    x0, y0, w, h = x0 + inset, y0 + inset, w - 2 * inset, h - 2 * inset
    perimeter = 2 * (w + h)
    leds = []
    for i in range(15):
        d = (i + 0.5) * perimeter / 15
        if d < w:
            x, y = x0 + d, y0
        elif d < w + h:
            x, y = x0 + w, y0 + d - w
        elif d < 2 * w + h:
            x, y = x0 + w - (d - w - h), y0 + h
        else:
            x, y = x0, y0 + h - (d - 2 * w - h)
        leds.append((i, int(round(x - 6)), int(round(y - 6)), 12, 12))
    return leds


# ---------------------------------------------------------------- headset (seen from the front)

HEADSET_SIZE = (280, 300)
HS_CUP_LEFT = (64, 204)
HS_CUP_RIGHT = (216, 204)
HS_CUP_R = (50, 62)  # ear cup radii (x, y)


def headset_leds():
    """13 LEDs: 0-5 around the left ear cup, 6 on the top of the band, 7-12 around the right
    ear cup (both cups clockwise from the top)."""
    import math
    leds = []
    for cup, first in ((HS_CUP_LEFT, 0), (HS_CUP_RIGHT, 7)):
        for k in range(6):
            a = math.radians(-90 + 60 * k)
            x = cup[0] + (HS_CUP_R[0] - 15) * math.cos(a)
            y = cup[1] + (HS_CUP_R[1] - 15) * math.sin(a)
            leds.append((first + k, int(round(x - 6)), int(round(y - 6)), 12, 12))
    leds.append((6, 140 - 6, 22 - 6, 12, 12))
    return sorted(leds)
