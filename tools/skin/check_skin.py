#!/usr/bin/env python3
"""Checks the generated skin: every language key a layout uses exists in every language file,
the language files have the same keys, the keys the program's code names exist, every picture a
layout names exists, and every named control carries its name as accessibleName.

Pictures are named "x.png"; the picture is "x.svg" when it is drawn as vector, else "x.png"
with its "x@2x.png" (and possibly "x@3x.png", N times the size). An SVG must be well-formed,
have a viewBox and use only the elements the program's SVG renderer draws; the style sheet's
pictures must be bitmaps, as Qt style sheets load them by their own name.

Usage: check_skin.py [skin folder]   (exit status 1 when something is wrong)
"""

import json
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

KEY_PROPERTIES = ("text", "toolTip", "windowTitle", "placeholderText", "title")
CONTENT_CLASSES = ("QLineEdit", "QTextEdit", "QPlainTextEdit")
PICTURE_PROPERTIES = ("bkimage", "image", "iconimage", "iconimage_selected", "lightimage")
# Names that several controls of one window share on purpose: each carries its own picture or
# colour, and the window acts on the clicked one.
SHARED_NAMES = {"skin_image_btn", "skin_color_btn"}
# Language keys the code shows that no layout holds (messages, tool tips the code sets, the
# texts it switches between).
REQUIRED = (["message_text_%d" % n for n in (2, 4, 5, 6, 7, 16, 22, 25, 40, 41)] +
            ["%s_device_name_text" % p for p in ("kb", "ms", "hard_mp", "soft_mp", "hd", "hub", "unknow")] +
            ["Phone_type_%s" % p for p in ("iphone", "samsung", "other", "no_device")] +
            ["software_rev_text", "控制灯光", "不控制灯光", "Repeat_Delay_Time"])
SVG_NS = "{http://www.w3.org/2000/svg}"
# What the skin's SVG pictures are made of: plain paths, solid or gradient fills (SVG Tiny 1.2,
# which Qt SVG draws; no clip paths, masks or filters).
SVG_ELEMENTS = {"svg", "defs", "linearGradient", "stop", "path"}
SCALED = re.compile(r"^(.*)@(\d+)x\.png$")
# Literals in the program's sources that are language keys.
CODE_KEY = re.compile(r'"((?:keyboard_key_|mouse_key_|media_|web_|wed_|system_(?:power|sleep|wake)|custem_|gun_\d|'
                      r'light_set_|mouse_move_(?!layout")|mouse_cursor|message_text_\d)[^"]*)"')


def layout_files(skin):
    for base, _, files in os.walk(os.path.join(skin, "XML")):
        for f in sorted(files):
            if f.endswith(".ui"):
                yield os.path.join(base, f)


def keys_and_problems(path, skin):
    keys, problems = set(), []
    rel = os.path.relpath(path, skin)
    tree = ET.parse(path)
    seen = {}
    for w in tree.iter("widget"):
        cls, name = w.get("class"), w.get("name")
        props = {p.get("name"): p for p in w.findall("property")}
        for pname in KEY_PROPERTIES:
            p = props.get(pname)
            if p is None or (pname == "text" and cls in CONTENT_CLASSES):
                continue
            s = p.find("string")
            if s is not None and s.text:
                keys.add(s.text)
        for item in w.findall("item"):
            s = item.find("property/string")
            if s is not None and s.text:
                keys.add(s.text)
        for pname in PICTURE_PROPERTIES:
            p = props.get(pname)
            if p is not None:
                pic = p.find("string").text
                if not picture_exists(skin, pic):
                    problems.append("%s: %s names a missing picture %s" % (rel, name, pic))
        if name and not name.startswith("_"):
            acc = props.get("accessibleName")
            if acc is None or acc.find("string").text != name:
                problems.append("%s: %s has no accessibleName of its own name" % (rel, name))
            if name in seen and name not in SHARED_NAMES:
                problems.append("%s: the name %s is used twice" % (rel, name))
            seen[name] = cls
    declared = {c.findtext("class") for c in tree.iter("customwidget")}
    used = {w.get("class") for w in tree.iter("widget")}
    for cls in sorted(used):
        if not cls.startswith("Q") and cls not in declared:
            problems.append("%s: class %s is not declared" % (rel, cls))
    return keys, problems


def picture_exists(skin, name):
    """A picture named "x.png" is the file itself or "x.svg" beside it."""
    path = os.path.join(skin, name)
    return os.path.isfile(path) or (path.endswith(".png") and os.path.isfile(path[:-4] + ".svg"))


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def svg_problems(path, rel):
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as e:
        return ["%s is not well-formed: %s" % (rel, e)]
    problems = []
    if root.tag != SVG_NS + "svg":
        problems.append("%s is not an SVG document" % rel)
    box = (root.get("viewBox") or "").replace(",", " ").split()
    try:
        if len(box) != 4 or float(box[2]) <= 0 or float(box[3]) <= 0:
            raise ValueError
    except ValueError:
        problems.append("%s has no viewBox" % rel)
    for el in root.iter():
        tag = el.tag[len(SVG_NS):] if el.tag.startswith(SVG_NS) else el.tag
        if tag not in SVG_ELEMENTS:
            problems.append("%s uses <%s>, which the program does not draw" % (rel, tag))
    return problems


def picture_problems(skin):
    """Every SVG is sound, every bitmap has its scaled copies, no picture is there both ways."""
    problems = []
    for base, _, files in os.walk(skin):
        names = set(files)
        for f in sorted(files):
            path = os.path.join(base, f)
            rel = os.path.relpath(path, skin)
            if f.endswith(".svg"):
                problems += svg_problems(path, rel)
                if f[:-4] + ".png" in names:
                    problems.append("%s is there as SVG and as PNG" % rel[:-4])
            elif f.endswith(".png"):
                m = SCALED.match(f)
                if m is None:
                    if f[:-4] + "@2x.png" not in names:
                        problems.append("%s has no @2x copy" % rel)
                    continue
                one = m.group(1) + ".png"
                if one not in names:
                    problems.append("%s has no 1x picture" % rel)
                    continue
                size, scaled = png_size(os.path.join(base, one)), png_size(path)
                k = int(m.group(2))
                if size is None or scaled != (size[0] * k, size[1] * k):
                    problems.append("%s is not %d times the size of %s" % (rel, k, one))
    try:
        with open(os.path.join(skin, "theme.qss"), encoding="utf-8") as f:
            sheet = f.read()
    except OSError as e:
        return problems + ["theme.qss: %s" % e]
    for name in sorted(set(re.findall(r"url\(skin:([^)]+)\)", sheet))):
        if not os.path.isfile(os.path.join(skin, name)):
            problems.append("theme.qss names %s, which is not a bitmap of the skin" % name)
    return problems


def load_language(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    if not isinstance(data, dict) or not all(isinstance(v, str) for v in data.values()):
        raise ValueError("%s is not a flat object of texts" % path)
    return data


def code_keys():
    found = set()
    src = os.path.join(REPO, "src")
    for base, _, files in os.walk(src):
        for f in files:
            if f.endswith((".cpp", ".h")):
                with open(os.path.join(base, f), encoding="utf-8", errors="replace") as fh:
                    for m in CODE_KEY.finditer(fh.read()):
                        key = m.group(1)
                        # a prefix completed at run time ("message_text_" + N) is not a key
                        if not key.endswith("_"):
                            found.add(key)
    return found


def light_keys():
    path = os.path.join(REPO, "DefaultData", "default_light.json")
    with open(path, encoding="utf-8") as f:
        return set(re.findall(r'"(light_(?:mode|area)_[A-Za-z0-9_]+)"', f.read()))


def main(argv):
    skin = argv[1] if len(argv) > 1 else os.path.join(REPO, "skin")
    problems, used = picture_problems(skin), set()
    for path in layout_files(skin):
        keys, p = keys_and_problems(path, skin)
        used |= keys
        problems += p
    with open(os.path.join(REPO, "DefaultData", "Language.config"), encoding="utf-8") as f:
        languages = [e["Language_file"] for e in json.load(f)["Language"]]
    texts = {}
    for name in languages:
        try:
            texts[name] = load_language(os.path.join(skin, "lang", name))
        except (OSError, ValueError) as e:
            problems.append("language file %s: %s" % (name, e))
    wanted = {"used by a layout": used, "shown by the code": set(REQUIRED) | code_keys(),
              "named by default_light.json": light_keys()}
    for name, data in sorted(texts.items()):
        for why, keys in wanted.items():
            for key in sorted(keys - set(data)):
                problems.append("%s lacks %r (%s)" % (name, key, why))
        for key, text in sorted(data.items()):
            if not text.strip():
                problems.append("%s: %r has an empty text" % (name, key))
    names = sorted(texts)
    for other in names[1:]:
        for key in sorted(set(texts[names[0]]) ^ set(texts[other])):
            problems.append("%s and %s differ in key %r" % (names[0], other, key))
    for p in problems:
        print("skin check: " + p, file=sys.stderr)
    if not problems:
        print("skin check: %d layout keys, %d keys per language, all present" % (len(used), len(texts[names[0]])))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
