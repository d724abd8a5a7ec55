#!/usr/bin/env python3
"""Writes the factory files of DefaultData/.

The files are committed; this script is how they were made, so that the tables they share (mode
lists, key defaults, light lists) stay consistent when one of them changes. Run it from anywhere:

    python3 tests/data/generate_factory_data.py            # rewrites <repo>/DefaultData/
    python3 tests/data/generate_factory_data.py OUTDIR     # writes into OUTDIR instead

The output is byte for byte what the program's own JSON writer produces for the same values
(three-space indentation, " : " between key and value, members sorted, short scalar arrays on one
line), so a file that the program rewrites unchanged stays identical. test_data checks that.
"""

import math
import os
import sys

# --------------------------------------------------------------------------------------------
# The program's styled JSON text.

_INDENT = "   "
_RIGHT_MARGIN = 74


def _quote(text):
    out = ['"']
    for ch in text:
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif ch == "\b":
            out.append("\\b")
        elif ch == "\f":
            out.append("\\f")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\r":
            out.append("\\r")
        elif ch == "\t":
            out.append("\\t")
        elif ord(ch) < 0x20:
            out.append("\\u%04x" % ord(ch))
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def _scalar(value):
    if value is None:
        return "null"
    if value is True:
        return "true"
    if value is False:
        return "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, str):
        return _quote(value)
    raise TypeError("no JSON form for %r" % (value,))


class _StyledWriter:
    """Mirrors the layout decisions of the JSON library's indented stream writer."""

    def __init__(self):
        self.out = []
        self.indent = ""
        self.indented = True
        self.collecting = False
        self.children = []

    def text(self, root):
        self.write(root)
        return "".join(self.out) + "\n"

    def push(self, text):
        if self.collecting:
            self.children.append(text)
        else:
            self.out.append(text)

    def newline(self):
        self.out.append("\n" + self.indent)

    def with_indent(self, text):
        if not self.indented:
            self.newline()
        self.out.append(text)
        self.indented = False

    def write(self, value):
        if isinstance(value, dict):
            self.write_object(value)
        elif isinstance(value, list):
            self.write_array(value)
        else:
            self.push(_scalar(value))

    def write_object(self, value):
        if not value:
            self.push("{}")
            return
        self.with_indent("{")
        self.indent += _INDENT
        names = sorted(value, key=lambda name: name.encode("utf-8"))
        for i, name in enumerate(names):
            self.with_indent(_quote(name))
            self.out.append(" : ")
            self.write(value[name])
            if i + 1 < len(names):
                self.out.append(",")
        self.indent = self.indent[: -len(_INDENT)]
        self.with_indent("}")

    def multiline(self, value):
        multi = len(value) * 3 >= _RIGHT_MARGIN
        self.children = []
        for child in value:
            if multi:
                break
            multi = isinstance(child, (list, dict))  # even an empty one
        if not multi:
            self.collecting = True
            width = 4 + (len(value) - 1) * 2
            for child in value:
                self.write(child)
                width += len(self.children[-1].encode("utf-8"))
            self.collecting = False
            multi = width >= _RIGHT_MARGIN
        return multi

    def write_array(self, value):
        if not value:
            self.push("[]")
            return
        if not self.multiline(value):
            self.out.append("[ " + ", ".join(self.children) + " ]")
            return
        self.with_indent("[")
        self.indent += _INDENT
        collected = list(self.children)
        for i, child in enumerate(value):
            if collected:
                self.with_indent(collected[i])
            else:
                if not self.indented:
                    self.newline()
                self.indented = True
                self.write(child)
                self.indented = False
            if i + 1 < len(value):
                self.out.append(",")
        self.indent = self.indent[: -len(_INDENT)]
        self.with_indent("]")


def styled(value):
    return _StyledWriter().text(value)


# --------------------------------------------------------------------------------------------
# Light modes. Per model: (language key, visible, usable groups). The usable groups are those the
# light panel enables for the mode: m multi-colour, c colour, b brightness, s speed, d direction.
# A mode's position is its index; the firmware of every model numbers its effects the same way, so
# the device code of a mode is its index. That keeps the keyboard's computer-driven effects at the
# codes 29 and 30 that it replaces by 254 on the wire, and no keyboard mode ever has the code 254
# itself.

KEYBOARD_MODES = [
    ("light_mode_none", False, ""),
    ("light_mode_wave", True, "mcbsd"),
    ("light_mode_flow", True, "mcbsd"),
    ("light_mode_swirl", True, "mcbsd"),
    ("light_mode_spectrum", True, "bs"),
    ("light_mode_breath", True, "mcbs"),
    ("light_mode_static", True, "mcb"),
    ("light_mode_reactive", True, "mcbs"),
    ("light_mode_ripple", True, "mcbs"),
    ("light_mode_raindrop", True, "mcbs"),
    ("light_mode_starlight", True, "mcbs"),
    ("light_mode_aurora", True, "bs"),
    ("light_mode_waterfall", True, "bsd"),
    ("light_mode_snake", True, "mcbs"),
    ("light_mode_fireworks", True, "mcbs"),
    ("light_mode_scan", True, "mcbs"),
    ("light_mode_heartbeat", True, "mcb"),
    ("light_mode_game", True, "b"),
    ("light_mode_converge", True, "bd"),
    ("light_mode_reserved", False, ""),
    ("light_mode_custom", True, "cb"),
    ("light_mode_vertical_wave", True, "mcbsd"),
    ("light_mode_cross", True, "mcbs"),
    ("light_mode_blink", True, "mcbs"),
    ("light_mode_rotate", True, "mcbsd"),
    ("light_mode_afterglow", True, "mcbs"),
    ("light_mode_cycle_breath", True, "bs"),
    ("light_mode_cycle_blink", True, "bs"),
    ("light_mode_off", True, ""),
    ("light_mode_music", True, "mcbd"),
    ("light_mode_ambient", True, "b"),
]

MOUSE_MODES = [
    ("light_mode_wave", True, "mcbsd"),
    ("light_mode_spectrum", True, "bs"),
    ("light_mode_breath", True, "mcbs"),
    ("light_mode_static", True, "cb"),
    ("light_mode_blink", True, "mcbs"),
    ("light_mode_ripple", True, "mcbsd"),
    ("light_mode_reactive", True, "mcbs"),
    ("light_mode_cycle_breath", True, "bs"),
    ("light_mode_cycle_blink", True, "bs"),
    ("light_mode_off", True, ""),
]

# The mouse pad and the headset share one effect set; index 5 has no effect of its own.
PAD_MODES = [
    ("light_mode_wave", True, "mcbsd"),
    ("light_mode_spectrum", True, "bs"),
    ("light_mode_breath", True, "mcbs"),
    ("light_mode_static", True, "cb"),
    ("light_mode_blink", True, "mcbs"),
    ("light_mode_reserved", False, ""),
    ("light_mode_reactive", True, ""),
    ("light_mode_ripple", True, ""),
    ("light_mode_off", True, ""),
]

# Indexed by the model index of the device kind: keyboard 0, mouse 1, mouse pad 2, headset 3.
MODEL_MODES = [KEYBOARD_MODES, MOUSE_MODES, PAD_MODES, PAD_MODES]

MODEL_AREAS = [
    ["light_area_keys"],
    ["light_area_strip"],
    ["light_area_edge"],
    ["light_area_left_earcup", "light_area_right_earcup"],
]

# Per model, the mode that switches the lights off; it is the one mode that starts dark.
OFF_MODE = {0: 28, 1: 9, 2: 8, 3: 8}


def default_light():
    return {
        "DefaultLightName": [
            [{"LightName": name, "visible": visible, "value": index}
             for index, (name, visible, _) in enumerate(modes)]
            for modes in MODEL_MODES
        ],
        "AreaLightName": [[{"LightName": name} for name in areas] for areas in MODEL_AREAS],
    }


def light_list(model, colour):
    """The starting parameters of every mode of a model, null for modes that are never offered."""
    entries = []
    for index, (_, visible, usable) in enumerate(MODEL_MODES[model]):
        if not visible:
            entries.append(None)
            continue
        red, green, blue = colour if "c" in usable else (0, 0, 0)
        entries.append({
            "LEDREGMode": index,
            "LEDBrightness": 0 if index == OFF_MODE[model] else 4,
            "LEDSpeed": 2 if "s" in usable else 0,
            "LEDDirection": 1 if "d" in usable else 0,
            "LEDMultiColor": 1 if "m" in usable else 0,
            "red": red,
            "green": green,
            "blue": blue,
        })
    return entries


def light_info(select_item, colour):
    red, green, blue = colour
    return {
        "SelectItem": select_item,
        "Light": 4,
        "Speed": 2,
        "Fx": 1,
        "MultiColor": 1,
        "Red": red,
        "Green": green,
        "Blue": blue,
        "ZZCCLedMode": 0,
        "CustomGroup": 0,
        "OldLedmode": 0,
    }


def audio_light_info():
    return {
        "AudioMode": 0,
        "BkColorR": 0,
        "BkColorG": 0,
        "BkColorB": 0,
        "FgColorR": 0,
        "FgColorG": 160,
        "FgColorB": 255,
        "7ColorFlags": 1,
        "ColorTypeFlags": 1,
    }


# --------------------------------------------------------------------------------------------
# Key defaults.


def encode(kind, param1, param2):
    return kind * 65536 + param1 * 256 + param2


MOUSE_BUTTON_DEFAULTS = [
    (0x10, 0x01, 0),  # left
    (0x10, 0x02, 0),  # right
    (0x10, 0x04, 0),  # middle
    (0x10, 0x10, 0),  # forward
    (0x10, 0x08, 0),  # back
    (0x13, 1, 0),  # next stage up
    (0x13, 2, 0),  # next stage down
    (0x13, 3, 0),  # stage cycle
    (0xA0, 0x1B, 0),
    (0x16, 0x90, 0x01),  # sensitivity shift
    (0x14, 0x78, 0x02),  # fire key: interval 120, two clicks
]

# Logical key: keyboard usage (all other keys are listed below or carry (0x20, 0, 0)).
KEYBOARD_USAGES = (
    "0:29 1:3A 2:3B 3:3C 4:3D 5:3E 6:3F 7:40 8:41 9:42 10:43 11:44 12:45 13:46 14:47 15:48 "
    "21:35 22:1E 23:1F 24:20 25:21 26:22 27:23 28:24 29:25 30:26 31:27 32:2D 33:2E 34:2A 35:49 "
    "36:4A 37:4B 38:53 39:54 40:55 41:56 42:2B 43:14 44:1A 45:08 46:15 47:17 48:1C 49:18 50:0C "
    "51:12 52:13 53:2F 54:30 55:32 56:4C 57:4D 58:4E 59:5F 60:60 61:61 62:31 63:39 64:04 65:16 "
    "66:07 67:09 68:0A 69:0B 70:0D 71:0E 72:0F 73:33 74:34 75:28 76:5C 77:5D 78:5E 79:8A 80:8B "
    "81:90 82:91 83:88 85:1D 86:1B 87:06 88:19 89:05 90:11 91:10 92:36 93:37 94:38 96:52 97:59 "
    "98:5A 99:5B 100:87 101:89 102:64 103:85 108:2C 111:65 113:50 114:51 115:4F 116:62 117:63 "
    "118:58 119:57"
)
# Logical key: modifier bit.
KEYBOARD_MODIFIERS = {84: 0x02, 95: 0x20, 105: 0x01, 106: 0x08, 107: 0x04, 109: 0x40, 112: 0x10,
                      125: 0x80}
KEYBOARD_SPECIAL = {16: (0xA0, 0x1B, 0), 17: (0xA0, 0x24, 0), 110: (0xA0, 0x01, 0)}
# The keyboard's key list covers the keys on its picture. Key slot discovery knows more logical keys
# (for spare slots), but no key list entry refers to them.
KEYBOARD_KEYS = 126


def keyboard_key_defaults():
    keys = [(0x20, 0, 0)] * KEYBOARD_KEYS
    for pair in KEYBOARD_USAGES.split():
        index, usage = pair.split(":")
        keys[int(index)] = (0x20, 0, int(usage, 16))
    for index, bit in KEYBOARD_MODIFIERS.items():
        keys[index] = (0x20, bit, 0)
    for index, assignment in KEYBOARD_SPECIAL.items():
        keys[index] = assignment
    for number in range(1, 6):  # M1 to M5
        keys[119 + number] = (0xD0, 0xA2, number)
    return keys


def key_list(defaults):
    return [{"Assignment": encode(*a), "DefaultAssignment": encode(*a)} for a in defaults]


# --------------------------------------------------------------------------------------------
# Profiles.

MOUSE_COLOUR = (255, 0, 0)
KEYBOARD_COLOUR = (255, 0, 0)
PAD_COLOUR = (0, 160, 255)
HEADSET_COLOUR = (0, 160, 255)


def mouse_profile():
    # Sensitivity stages hold slider steps, not dots per inch: with the sensor's step of 100 from a
    # lowest value of 200 these are 400, 800, 1600, 3200 and 5000.
    stage_steps = [2, 6, 14, 30, 48]
    stage_colours = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (255, 0, 255)]
    stages = [{
        "StageActive": 1,
        "StageXY": 0,
        "StageDPIX": steps,
        "StageDPIY": steps,
        "StageColorR": r,
        "StageColorG": g,
        "StageColorB": b,
    } for steps, (r, g, b) in zip(stage_steps, stage_colours)]
    section = {
        "LightInfo": light_info(0, MOUSE_COLOUR),
        "AudioLightInfo": audio_light_info(),
        "LightList": light_list(1, MOUSE_COLOUR),
        "KeyList": key_list(MOUSE_BUTTON_DEFAULTS),
        "DPIStages": {"StageActive": 1, "StageDPIs": stages},
        "SystemStages": {
            "DoubleClickTime": 500,
            "MouseSpeed": 10,
            "PointerPrecision": 1,
            "ScorllPage": 0,
            "WheelScorlllinse": 3,
        },
        "ReportStages": {"StageActive": 0},
        "CorrectInfo": [
            {"CorrectName": "Default", "CorrectPixThresh": 0, "CorrectMinSq": 0,
             "CorrectSelect": 1},
            {"CorrectName": "Cloth pad", "CorrectPixThresh": 20, "CorrectMinSq": 40,
             "CorrectSelect": 0},
            {"CorrectName": "Hard pad", "CorrectPixThresh": 12, "CorrectMinSq": 24,
             "CorrectSelect": 0},
        ],
    }
    return {"Device": [section]}


def _wheel(position):
    """A colour of the hue circle, position 0 to 1."""
    h = (position % 1.0) * 6.0
    x = int(round(255 * (1 - abs(h % 2 - 1))))
    return [(255, x, 0), (x, 255, 0), (0, 255, x), (0, x, 255), (x, 0, 255), (255, 0, x)][int(h)]


def keyboard_custom_groups(defaults):
    def colour(rgb):
        return {"Red": rgb[0], "Green": rgb[1], "Blue": rgb[2], "Alpha": 255}

    usage_of = [a[2] if a[0] == 0x20 and a[1] == 0 else 0 for a in defaults]
    # W, A, S, D and the four arrows.
    gaming = {0x1A, 0x04, 0x16, 0x07, 0x4F, 0x50, 0x51, 0x52}
    white = [colour((255, 255, 255)) for _ in defaults]
    game = [colour((255, 0, 0)) if usage_of[i] in gaming else colour((0, 40, 120))
            for i in range(len(defaults))]
    # Logical keys run row by row, 21 to a row: one hue per row.
    rows = [colour(_wheel((i // 21) / 6.0)) for i in range(len(defaults))]
    warm = [colour((255, 96, 0)) for _ in defaults]
    return [white, game, rows, warm]


def keyboard_profile():
    defaults = keyboard_key_defaults()
    section = {
        "LightInfo": light_info(1, KEYBOARD_COLOUR),
        "AudioLightInfo": audio_light_info(),
        "LightList": light_list(0, KEYBOARD_COLOUR),
        "KeyList": key_list(defaults),
        "SystemStages": {
            "Repeat": 31,
            "RepeatDelay": 1,
            "Key6Flag": 0,
            "PollingRate": 0,
            "WFlag": 0,
            "WinFlag": 0,
        },
        "CustomLightMode": {
            "LightColorInfo": keyboard_custom_groups(defaults),
            "CustomLightModeGroupIndex": 0,
        },
    }
    return {"Device": [section]}


def mouse_pad_profile():
    section = {
        "LightInfo": light_info(0, PAD_COLOUR),
        "AudioLightInfo": audio_light_info(),
        "LightList": light_list(2, PAD_COLOUR),
    }
    return {"Device": [section]}


# Band values of the twelve equaliser presets.
EQ_PRESETS = [
    [7, 11, 2, -3, -1, 4, 9, 12, 9, 5],
    [7, 11, 6, -3, -11, -1, 6, 13, 6, 13],
    [10, 4, 0, -3, -4, -3, -2, -1, 0, 0],
    [2, 1, -2, -3, -5, -7, 0, 4, 9, 8],
    [0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
    [7, 14, -13, -6, -1, 8, 13, 7, 2, 6],
    [14, 10, 4, 0, -4, -3, -1, 1, 2, 3],
    [2, 1, -2, -3, -5, -1, 7, 11, 15, 13],
    [8, 2, -4, -8, 1, 3, 8, 11, 14, 16],
    [-3, 4, 10, 0, -11, 3, 9, 13, 6, 0],
    [18, 14, 8, 2, -3, -6, -1, 2, 5, 6],
    [2, 1, -2, -4, -8, 4, 12, 16, 18, 15],
]


def headset_profile():
    # Element 0 stands for "no preset" and is never read; it is kept flat so the array has one
    # shape throughout.
    bands = [[{"value": v} for v in [0] * 10]] + [[{"value": v} for v in p] for p in EQ_PRESETS]
    section = {
        "LightInfo": light_info(1, HEADSET_COLOUR),
        "AudioLightInfo": audio_light_info(),
        "LightList": light_list(3, HEADSET_COLOUR),
        "SystemSetStages": {
            "MagicEnable": 0,
            "MagicType": 1,
            "EqType": 5,  # the flat preset
            "CustomEqSeletIndex": 0,
            "MicInSelect": 1,
            "MicInValue": 80,
            "MicMoniterSelect": 0,
            "MicMoniterValue": 50,
        },
        "EQHzValueInfo": bands,
        # The user's own equalisers: none until the user saves one.
        "CustomEQHzValueInfo": [],
        "CustomEQNameInfo": [],
    }
    return {"Device": [section]}


# --------------------------------------------------------------------------------------------
# Recoil patterns: 30 bullets per gun. Each bullet is a click, then the compensating move. The moves
# pull the cursor down against the gun's climb ("up" is downward for a vertical move) and
# against its sideways drift. Values are computed, not random, so the files are reproducible.

GUNS = [
    # rounds per minute, first pull, full pull, bullets to full pull, settled pull,
    # drift amplitude, drift period in bullets, drift phase
    (600, 3, 7, 8, 5, 3.0, 18.0, 0.3),  # assault rifle
    (900, 2, 4, 6, 3, 2.0, 12.0, 1.4),  # submachine gun
    (750, 4, 9, 10, 7, 4.0, 24.0, 2.2),  # light machine gun
    (450, 6, 10, 4, 8, 1.5, 9.0, 0.8),  # marksman rifle
]


def bullet_events(dx_signed, dy, delay):
    horizontal = "down" if dx_signed > 0 else "up"  # "down" moves to the left
    return [
        {"Action": "down", "Button": 1, "Delay": 10, "Type": 1},
        {"Action": "up", "Button": 1, "Delay": 0, "Type": 1},
        {"Action": horizontal, "Button": abs(dx_signed), "Delay": 5, "Type": 4},
        {"Action": "up", "Button": dy, "Delay": delay, "Type": 5},
        {"Action": horizontal, "Button": 0, "Delay": 0, "Type": 4},
        {"Action": "up", "Button": 0, "Delay": 0, "Type": 5},
    ]


def shoot_pattern(gun):
    rpm, first, full, ramp, settled, drift, period, phase = GUNS[gun]
    # One bullet takes 15 ms of click and move before its own delay.
    delay = int(round(60000.0 / rpm)) - 15
    events = []
    for b in range(30):
        if b < ramp:
            pull = first + (full - first) * b / float(ramp)
        else:
            pull = settled + (full - settled) * math.exp(-(b - ramp) / 6.0)
        # A small, regular unevenness so that the pull is not a straight line.
        pull += 0.6 * math.sin(b * 2.3 + gun)
        dy = max(1, int(round(pull)))
        dx = int(round(drift * math.sin(2 * math.pi * b / period + phase))) if b > 0 else 0
        events.extend(bullet_events(dx, dy, delay))
    return {"Events": events}


# --------------------------------------------------------------------------------------------
# The rest.


def color_options():
    presets = [
        "FFFF0000", "FFFF8000", "FFFFFF00", "FF80FF00", "FF00FF00", "FF00FF80", "FF00FFFF",
        "FF0080FF", "FF0000FF", "FF8000FF", "FFFF00FF", "FFFF0080", "FFFFFFFF", "FFC0C0C0",
        "FF808080", "FF800000", "FF008000", "FF000080", "FF808000", "FF800080",
    ]
    return {
        "coloroptioninfo": {
            "palletDialogcoloroption": [{"color": c} for c in presets],
            "palletDialogcoloroption_selectitem": 4,
            "palletDialogcollectcoloroption": [{"color": "FFFFFFFF", "UserData": "0"}
                                               for _ in range(20)],
            "palletDialogcollectcoloroption_selectitem": -1,
        }
    }


def audio_file():
    names = ["第一组", "第二组", "第三组", "第四组"]
    colours = [(255, 0, 0), (0, 255, 64), (0, 96, 255), (255, 160, 0)]
    info = {"nAudioStyle": 0}
    for i, name in enumerate(names):
        info["nStyleName%d" % (i + 1)] = name
    for i, (r, g, b) in enumerate(colours):
        info["nStyleR%d" % i] = r
        info["nStyleG%d" % i] = g
        info["nStyleB%d" % i] = b
    return {"Device": {"AudioLightInfo": info}}


def language_list():
    # Position 0 is Simplified Chinese: that is the language whose font face the program applies
    # for index 0. The identities are the Windows locale identifiers of the two languages.
    return {
        "Language": [
            {"Language_ID": 2052, "Language_name": "zh_CN", "Language_file": "zh_CN.json",
             "Language_text": "简体中文"},
            {"Language_ID": 1033, "Language_name": "en_US", "Language_file": "en_US.json",
             "Language_text": "English"},
        ]
    }


def factory_files():
    files = {
        "mouse.Json": mouse_profile(),
        "keyboard.Json": keyboard_profile(),
        "MousePad.Json": mouse_pad_profile(),
        "HD.Json": headset_profile(),
        "default_light.json": default_light(),
        # No light presets and no macros ship: both lists are the user's own.
        "dulvo_light.config": {"LightInfo": [[], [], [], []]},
        "dulvo_macro.config": {"MacroInfo": []},
        "color_option_info.config": color_options(),
        "AudioFile.json": audio_file(),
        "Language.config": language_list(),
    }
    for gun in range(4):
        files["ShootData_%d.Shoot" % gun] = shoot_pattern(gun)
    return files


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = argv[1] if len(argv) > 1 else os.path.join(here, "..", "..", "DefaultData")
    os.makedirs(out_dir, exist_ok=True)
    for name, document in sorted(factory_files().items()):
        with open(os.path.join(out_dir, name), "w", encoding="utf-8", newline="\n") as f:
            f.write(styled(document))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
