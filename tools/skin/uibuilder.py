"""Builds Qt Designer .ui files from a small tree description.

Every named control gets objectName and accessibleName equal to its name; decoration widgets
and layouts get names that start with "_". Texts given as `text`, `tip`, `title`, `placeholder`
or combo/list items are language keys. The builder records every named control (for the
control table) and every key (for the language check) as it writes.
"""

from xml.sax.saxutils import escape

# The program's own classes: a .ui file declares the ones it uses, with the Qt class each one
# extends, so that Qt Designer can open the file and a loader without the class still builds
# the base.
CUSTOM_BASES = {
    "CDeviceOptionUI": "QWidget",
    "CMpDevicePowerUI": "QWidget",
    "CDeviceKeyButtonUI": "QPushButton",
    "CSelectPanelUI": "QWidget",
    "CCircleProgressUI": "QProgressBar",
    "CHandImgButtonUI": "QPushButton",
    "CHandImgSelectButtonUI": "QPushButton",
    "CRedioMacroButtonUI": "QPushButton",
    "CAudioRecordUI": "QLabel",
    "CColorPaletteUI": "QWidget",
    "CRecoilPlotUI": "QWidget",
    "DeviceProfileUI": "QWidget",
    "LightSetControlUI": "QWidget",
    "KeySetControlUI": "QWidget",
    "MacroSetControlUI": "QWidget",
    "ShootKeySetControlUI": "QWidget",
    "Voice6533SetControlUI": "QWidget",
    "MagicSetControlUI": "QWidget",
    "VirtualSetControlUI": "QWidget",
}

# Text properties whose value is a language key.
KEY_PROPERTIES = ("text", "toolTip", "windowTitle", "placeholderText", "title")

# Qt classes whose text property is content (what the user typed), never a key.
CONTENT_TEXT_CLASSES = ("QLineEdit", "QTextEdit", "QPlainTextEdit")


class Spacer:
    def __init__(self, orientation="h", size=0, expanding=True):
        self.orientation = orientation
        self.size = size
        self.expanding = expanding


def hspace(size=0):
    return Spacer("h", size, size == 0)


def vspace(size=0):
    return Spacer("v", size, size == 0)


class Layout:
    def __init__(self, kind, items, spacing=8, margins=(0, 0, 0, 0), stretch=None, align=None):
        self.kind = kind  # "h", "v" or "grid"
        self.items = items
        self.spacing = spacing
        self.margins = margins
        self.stretch = stretch
        self.align = align  # per item alignment for box layouts: {index: "Qt::AlignCenter"}


def H(*items, spacing=8, margins=(0, 0, 0, 0), stretch=None):
    return Layout("h", list(items), spacing, margins, stretch)


def V(*items, spacing=8, margins=(0, 0, 0, 0), stretch=None):
    return Layout("v", list(items), spacing, margins, stretch)


def Grid(cells, spacing=8, margins=(0, 0, 0, 0)):
    """cells: (row, column, item) or (row, column, item, rowspan, colspan)."""
    return Layout("grid", list(cells), spacing, margins)


class W:
    """One widget. `props` are Qt properties, `dyn` dynamic string properties."""

    def __init__(self, cls, name=None, text=None, tip=None, layout=None, props=None, dyn=None,
                 group=None, items=None, pages=None, hidden=False, disabled=False, role=None,
                 checkable=None, checked=None, size=None, minsize=None, maxsize=None,
                 placeholder=None, title=None, geometry=None, children=None, style=None):
        self.cls = cls
        self.name = name
        self.text = text
        self.tip = tip
        self.layout = layout
        self.props = dict(props or {})
        self.dyn = dict(dyn or {})
        self.group = group
        self.items = items
        self.pages = pages
        self.hidden = hidden
        self.disabled = disabled
        self.role = role
        self.placeholder = placeholder
        self.title = title
        self.geometry = geometry
        self.children = children or []  # absolutely placed children (no layout)
        self.style = style  # a "skinstyle" dynamic property the theme selects on
        if checkable is not None:
            self.props["checkable"] = checkable
        if checked is not None:
            self.props["checked"] = checked
        if size is not None:
            self.props["minimumSize"] = ("size",) + tuple(size)
            self.props["maximumSize"] = ("size",) + tuple(size)
        if minsize is not None:
            self.props["minimumSize"] = ("size",) + tuple(minsize)
        if maxsize is not None:
            self.props["maximumSize"] = ("size",) + tuple(maxsize)


def _value_xml(value):
    if isinstance(value, bool):
        return "<bool>%s</bool>" % ("true" if value else "false")
    if isinstance(value, int):
        return "<number>%d</number>" % value
    if isinstance(value, float):
        return "<double>%s</double>" % repr(value)
    if isinstance(value, str):
        return '<string notr="true">%s</string>' % escape(value)
    kind = value[0]
    if kind == "size":
        return "<size><width>%d</width><height>%d</height></size>" % value[1:3]
    if kind == "rect":
        return "<rect><x>%d</x><y>%d</y><width>%d</width><height>%d</height></rect>" % value[1:5]
    if kind == "enum":
        return "<enum>%s</enum>" % value[1]
    if kind == "set":
        return "<set>%s</set>" % value[1]
    if kind == "policy":
        return ('<sizepolicy hsizetype="%s" vsizetype="%s"><horstretch>0</horstretch>'
                "<verstretch>0</verstretch></sizepolicy>" % value[1:3])
    if kind == "font":
        bold = "<bold>true</bold>" if len(value) > 2 and value[2] else ""
        return "<font><pointsize>%d</pointsize>%s</font>" % (value[1], bold)
    raise ValueError("unknown property value %r" % (value,))


class UiFile:
    def __init__(self, path, root):
        self.path = path  # skin-relative, e.g. "XML/main.ui"
        self.root = root
        self.names = []  # (name, class, role)
        self.keys = []  # language keys used
        self.customs = set()
        self.groups = []
        self._counter = 0
        self._out = []

    def _auto(self, prefix):
        self._counter += 1
        return "_%s%d" % (prefix, self._counter)

    def _prop(self, indent, name, value, stdset=True):
        attr = "" if stdset else ' stdset="0"'
        self._out.append('%s<property name="%s"%s>%s</property>' % (indent, name, attr,
                                                                    _value_xml(value)))

    def _key(self, key):
        if key and key not in self.keys:
            self.keys.append(key)

    def _widget(self, w, depth):
        ind = " " * depth
        name = w.name or self._auto("w")
        if w.cls in CUSTOM_BASES:
            self.customs.add(w.cls)
        self._out.append('%s<widget class="%s" name="%s">' % (ind, w.cls, escape(name)))
        pi = ind + " "
        if w.geometry is not None:
            self._prop(pi, "geometry", ("rect",) + tuple(w.geometry))
        if w.name and not w.name.startswith("_"):
            self.names.append((w.name, w.cls, w.role or ""))
            self._prop(pi, "accessibleName", w.name)
        for key, value in sorted(w.props.items()):
            self._prop(pi, key, value)
        if w.hidden:
            self._prop(pi, "visible", False)
        if w.disabled:
            self._prop(pi, "enabled", False)
        for prop, key in (("text", w.text), ("toolTip", w.tip), ("placeholderText", w.placeholder),
                          ("windowTitle", w.title)):
            if key is None:
                continue
            if prop == "text" and w.cls in CONTENT_TEXT_CLASSES:
                self._prop(pi, "text" if w.cls == "QLineEdit" else "plainText", key)
                continue
            self._key(key)
            self._prop(pi, prop, key)
        if w.style:
            w.dyn["skinstyle"] = w.style
        for key, value in sorted(w.dyn.items()):
            self._prop(pi, key, value, stdset=False)
        if w.group:
            if w.group not in self.groups:
                self.groups.append(w.group)
            self._out.append('%s<attribute name="buttonGroup"><string notr="true">%s</string>'
                             "</attribute>" % (pi, w.group))
        for item in w.items or []:
            self._key(item)
            self._out.append('%s<item><property name="text"><string notr="true">%s</string>'
                             "</property></item>" % (pi, escape(item)))
        if w.layout is not None:
            self._layout(w.layout, depth + 1)
        for child in w.children:
            self._widget(child, depth + 1)
        for page in w.pages or []:
            self._widget(page, depth + 1)
        self._out.append("%s</widget>" % ind)

    def _spacer(self, s, depth):
        ind = " " * depth
        horizontal = s.orientation == "h"
        self._out.append('%s<spacer name="%s">' % (ind, self._auto("s")))
        self._prop(ind + " ", "orientation", ("enum", "Qt::Horizontal" if horizontal else "Qt::Vertical"))
        if not s.expanding:
            self._prop(ind + " ", "sizeType", ("enum", "QSizePolicy::Fixed"))
        w, h = (s.size, 0) if horizontal else (0, s.size)
        self._prop(ind + " ", "sizeHint", ("size", w, h), stdset=False)
        self._out.append("%s</spacer>" % ind)

    def _item(self, item, depth, attrs=""):
        ind = " " * depth
        self._out.append("%s<item%s>" % (ind, attrs))
        if isinstance(item, W):
            self._widget(item, depth + 1)
        elif isinstance(item, Layout):
            self._layout(item, depth + 1)
        elif isinstance(item, Spacer):
            self._spacer(item, depth + 1)
        else:
            raise TypeError(item)
        self._out.append("%s</item>" % ind)

    def _layout(self, lay, depth):
        ind = " " * depth
        cls = {"h": "QHBoxLayout", "v": "QVBoxLayout", "grid": "QGridLayout"}[lay.kind]
        self._out.append('%s<layout class="%s" name="%s">' % (ind, cls, self._auto("l")))
        pi = ind + " "
        if lay.stretch and lay.kind != "grid":
            self._prop(pi, "stretch", ",".join(str(s) for s in lay.stretch))
        if lay.kind == "grid":
            self._prop(pi, "horizontalSpacing", lay.spacing)
            self._prop(pi, "verticalSpacing", lay.spacing)
        else:
            self._prop(pi, "spacing", lay.spacing)
        for side, value in zip(("leftMargin", "topMargin", "rightMargin", "bottomMargin"), lay.margins):
            self._prop(pi, side, value)
        for cell in lay.items:
            if lay.kind == "grid":
                row, col, item = cell[:3]
                rs, cs = (cell[3], cell[4]) if len(cell) > 3 else (1, 1)
                attrs = ' row="%d" column="%d"' % (row, col)
                if rs != 1 or cs != 1:
                    attrs += ' rowspan="%d" colspan="%d"' % (rs, cs)
                self._item(item, depth + 1, attrs)
            else:
                self._item(cell, depth + 1)
        self._out.append("%s</layout>" % ind)

    def render(self):
        self._out = ['<?xml version="1.0" encoding="UTF-8"?>', '<ui version="4.0">',
                     " <class>%s</class>" % escape(self.root.name)]
        self._widget(self.root, 1)
        if self.customs:
            self._out.append(" <customwidgets>")
            for cls in sorted(self.customs):
                self._out.append("  <customwidget><class>%s</class><extends>%s</extends>"
                                 "<header></header></customwidget>" % (cls, CUSTOM_BASES[cls]))
            self._out.append(" </customwidgets>")
        self._out.append(" <resources/>")
        self._out.append(" <connections/>")
        if self.groups:
            self._out.append(" <buttongroups>")
            for g in self.groups:
                self._out.append('  <buttongroup name="%s"/>' % g)
            self._out.append(" </buttongroups>")
        self._out.append("</ui>")
        return "\n".join(self._out) + "\n"
