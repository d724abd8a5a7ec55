"""The skin's vector pictures: the drawing calls of the rasteriser's Canvas (fill, mask, paint),
written as an SVG document that the window draws sharp at any scale (standard library only).

The document keeps to what Qt's SVG renderer draws in its SVG 1.2 Tiny profile: `path` elements
with a solid fill or a `linearGradient`, `fill-opacity` and `fill-rule`. Qt SVG has no clip paths,
and masks only in its newer versions, so a mask built by more than one call (a union of outlines,
a cut, an intersection) is worked out here and written as the plain outline of its result:

  - the picture is cut into horizontal slabs at every corner of every outline and at every
    crossing of two edges, so that inside a slab no two edges cross;
  - inside a slab the edges are taken from left to right and the mask's calls are replayed on
    the spans between them (each call's outlines by the even-odd rule, like the rasteriser), which
    gives the slab's filled spans exactly;
  - the left and right sides of the spans, and the horizontal steps where the spans of two slabs
    differ, are joined into closed outlines (filled spans on the right of the way round, so holes
    run the other way) and written with the even-odd rule.

A mask of a single call is written as its outlines, point for point. Coordinates are written
with two decimals, so the same drawing always gives the same file.
"""

import os

EPS = 1e-9  # edges closer than this at a slab's middle lie on each other


def number(v):
    text = "%.2f" % v
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def colour_hex(rgb):
    return "#%02x%02x%02x" % tuple(max(0, min(255, int(round(c * 255.0)))) for c in rgb[:3])


def opacity(alpha):
    text = ("%.3f" % alpha).rstrip("0").rstrip(".")
    return text or "0"


# ---------------------------------------------------------------- masks


class Mask:
    """A shape made of calls: `add` unions outlines, `cut` takes them away, `shrink_to` keeps
    what another mask also covers. The outlines of one call are filled by the even-odd rule."""

    def __init__(self):
        self.ops = []

    def add(self, *contours):
        self.ops.append(("add", [list(c) for c in contours]))
        return self

    def cut(self, *contours):
        self.ops.append(("cut", [list(c) for c in contours]))
        return self

    def shrink_to(self, other):
        self.ops.append(("and", list(other.ops)))  # as the other mask is now
        return self

    def outlines(self):
        """Closed outlines whose even-odd fill is the mask."""
        if len(self.ops) == 1 and self.ops[0][0] == "add":
            return self.ops[0][1]
        return _outlines(self.ops)


class _Edge:
    __slots__ = ("xa", "ya", "xb", "yb", "group", "id")

    def __init__(self, p, q, group, ident):
        (self.xa, self.ya), (self.xb, self.yb) = (p, q) if p[1] < q[1] else (q, p)
        self.group, self.id = group, ident

    def x_at(self, y):
        if y == self.ya:
            return self.xa
        if y == self.yb:
            return self.xb
        return self.xa + (y - self.ya) * (self.xb - self.xa) / (self.yb - self.ya)


class _Stage:
    """Consecutive calls of one kind: how many of their outline groups a point is inside."""

    def __init__(self, kind, sub=None):
        self.kind, self.sub, self.count = kind, sub, 0


class _Replay:
    """A mask's calls, replayed along a scan line: crossing an edge flips its group's parity."""

    def __init__(self, ops):
        self.edges, self.stage_of, self.parity = [], [], []
        self.stages = self._compile(ops)

    def _compile(self, ops):
        stages = []
        for kind, arg in ops:
            if kind == "and":
                stages.append(_Stage(kind, self._compile(arg)))
                continue
            if not stages or stages[-1].kind != kind:
                stages.append(_Stage(kind))
            group = len(self.stage_of)
            self.stage_of.append(stages[-1])
            self.parity.append(0)
            for c in arg:
                for i in range(len(c)):
                    p, q = c[i], c[(i + 1) % len(c)]
                    if p[1] != q[1]:
                        self.edges.append(_Edge(p, q, group, len(self.edges)))
        return stages

    def cross(self, edge):
        g = edge.group
        self.parity[g] ^= 1
        self.stage_of[g].count += 1 if self.parity[g] else -1

    def inside(self, stages=None):
        state = False
        for st in self.stages if stages is None else stages:
            if st.kind == "add":
                state = state or st.count > 0
            elif not state:
                continue
            elif st.kind == "cut":
                state = st.count == 0
            else:
                state = self.inside(st.sub)
        return state


def _crossings(active, y0, y1):
    """The heights strictly between y0 and y1 where two of the edges cross."""
    items = sorted(active, key=lambda e: (e.x_at(y0), e.x_at(y1), e.id))
    top = [e.x_at(y0) for e in items]
    bottom = [e.x_at(y1) for e in items]
    seq = list(range(len(items)))
    found = set()
    for i in range(1, len(seq)):  # an insertion sort swaps exactly the pairs that cross
        j = i
        while j > 0 and bottom[seq[j - 1]] > bottom[seq[j]] + EPS:
            a, b = seq[j - 1], seq[j]
            dt, db = top[a] - top[b], bottom[a] - bottom[b]
            y = y0 + (y1 - y0) * dt / (dt - db)
            if y0 < y < y1:
                found.add(y)
            seq[j - 1], seq[j] = b, a
            j -= 1
    return sorted(found)


def _spans(replay, active, s0, s1):
    """The filled spans of the slab from s0 to s1, as (left edge, right edge) pairs."""
    ym = (s0 + s1) / 2.0
    items = sorted((e.x_at(ym), e.id, e) for e in active)
    spans, inside, left = [], False, None
    i, n = 0, len(items)
    while i < n:
        x, j = items[i][0], i
        while j < n and items[j][0] - x <= EPS:
            replay.cross(items[j][2])
            j += 1
        now = replay.inside()
        if now != inside:
            if now:
                left = items[i][2]
            else:
                spans.append((left, items[i][2]))
            inside = now
        i = j
    return spans


def _steps(above, below, y, pieces):
    """The horizontal pieces of outline at height y, where the spans above and below differ:
    filled only below runs left to right, filled only above runs right to left."""
    events = []
    for spans, k in ((above, 0), (below, 1)):
        for left, right in spans:
            events.append((left.x_at(y), k, 1))
            events.append((right.x_at(y), k, -1))
    if not events:
        return
    events.sort()
    count = [0, 0]
    run, start = 0, None
    i = 0
    while i < len(events):
        x = events[i][0]
        while i < len(events) and events[i][0] == x:
            count[events[i][1]] += events[i][2]
            i += 1
        kind = (count[1] > 0) - (count[0] > 0)
        if kind != run:
            if run > 0:
                pieces.append((start, y, x, y, None))
            elif run < 0:
                pieces.append((x, y, start, y, None))
            run, start = kind, x


def _outlines(ops):
    replay = _Replay(ops)
    edges = replay.edges
    if not edges:
        return []
    ys = sorted({e.ya for e in edges} | {e.yb for e in edges})
    order = sorted(edges, key=lambda e: (e.ya, e.id))
    pieces, active, above, k = [], [], [], 0
    for y0, y1 in zip(ys, ys[1:]):
        active = [e for e in active if e.yb > y0]
        while k < len(order) and order[k].ya <= y0:
            active.append(order[k])
            k += 1
        bounds = [y0] + _crossings(active, y0, y1) + [y1]
        for s0, s1 in zip(bounds, bounds[1:]):
            spans = _spans(replay, active, s0, s1)
            _steps(above, spans, s0, pieces)
            for left, right in spans:
                pieces.append((left.x_at(s1), s1, left.x_at(s0), s0, left))  # up the left side
                pieces.append((right.x_at(s0), s0, right.x_at(s1), s1, right))  # down the right
            above = spans
    _steps(above, [], ys[-1], pieces)
    return [_simplify(loop) for loop in _join(pieces)]


def _key(x, y):
    return (round(x * 1e6), round(y * 1e6))


def _join(pieces):
    """Chains the pieces of outline end to start into closed loops."""
    starts = {}
    for i, p in enumerate(pieces):
        starts.setdefault(_key(p[0], p[1]), []).append(i)
    used = [False] * len(pieces)

    def following(x, y):
        kx, ky = _key(x, y)
        for dx, dy in ((0, 0), (-1, 0), (1, 0), (0, -1), (0, 1), (-1, -1), (-1, 1), (1, -1), (1, 1)):
            for c in starts.get((kx + dx, ky + dy), ()):
                if not used[c]:
                    return c
        return None

    loops = []
    for i in range(len(pieces)):
        if used[i]:
            continue
        loop, j = [], i
        while j is not None:
            used[j] = True
            loop.append(pieces[j])
            j = following(pieces[j][2], pieces[j][3])
        first, last = loop[0], loop[-1]
        if _key(first[0], first[1]) != _key(last[2], last[3]) and \
                max(abs(first[0] - last[2]), abs(first[1] - last[3])) > 1e-5:
            raise RuntimeError("an outline does not close at (%g, %g)" % (last[2], last[3]))
        loops.append(loop)
    return loops


def _simplify(loop):
    """The corners of a loop: pieces along one edge are merged, tiny steps and points on a
    straight line dropped."""
    pts = []
    for i, p in enumerate(loop):
        if p[4] is not None and p[4] is loop[i - 1][4]:
            continue  # the previous piece runs along the same edge
        pts.append((p[0], p[1]))
    changed = True
    while changed and len(pts) >= 3:
        changed = False
        out = []
        n = len(pts)
        for i in range(n):
            ax, ay = out[-1] if out else pts[i - 1]
            bx, by = pts[i]
            cx, cy = pts[(i + 1) % n]
            ux, uy, vx, vy = bx - ax, by - ay, cx - bx, cy - by
            if abs(ux) + abs(uy) < 1e-7 or abs(ux * vy - uy * vx) <= 1e-9 * (abs(ux) + abs(uy)) * (abs(vx) + abs(vy)):
                changed = True
                continue
            out.append((bx, by))
        pts = out
    return pts


# ---------------------------------------------------------------- the document


class Drawing:
    """A picture of width x height units, drawn like the rasteriser's Canvas."""

    def __init__(self, width, height):
        self.w, self.h = width, height
        self.items = []
        self.gradients = []

    def mask(self):
        return Mask()

    def fill(self, colour, *contours, alpha=1.0):
        self.paint(self.mask().add(*contours), colour, alpha)

    def paint(self, mask, colour, alpha=1.0):
        """Draws the mask in `colour` (an (r, g, b) tuple or a vertical gradient: a callable
        with `top`, `bottom`, `y0` and `y1`), source over, `alpha` opaque."""
        d = path_data(mask.outlines())
        if not d or alpha <= 0.0:
            return
        if callable(colour):
            if not all(hasattr(colour, a) for a in ("top", "bottom", "y0", "y1")):
                raise TypeError("a vector picture takes colours and vertical gradients only")
            key = (colour_hex(colour.top), colour_hex(colour.bottom), number(colour.y0), number(colour.y1))
            if key not in self.gradients:
                self.gradients.append(key)
            paint = "url(#g%d)" % self.gradients.index(key)
        else:
            paint = colour_hex(colour)
        extra = "" if alpha >= 1.0 else ' fill-opacity="%s"' % opacity(alpha)
        self.items.append('<path fill="%s"%s fill-rule="evenodd" d="%s"/>' % (paint, extra, d))

    def document(self):
        w, h = number(self.w), number(self.h)
        out = ['<?xml version="1.0" encoding="UTF-8"?>',
               '<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
               'width="%s" height="%s" viewBox="0 0 %s %s">' % (w, h, w, h)]
        if self.gradients:
            out.append("<defs>")
            for i, (top, bottom, y0, y1) in enumerate(self.gradients):
                out.append('<linearGradient id="g%d" gradientUnits="userSpaceOnUse" x1="0" y1="%s" x2="0" y2="%s">'
                           '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/>'
                           '</linearGradient>' % (i, y0, y1, top, bottom))
            out.append("</defs>")
        out += self.items
        out.append("</svg>")
        return "\n".join(out) + "\n"

    def save(self, path):
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(self.document())


def path_data(contours):
    parts = []
    for c in contours:
        pts = []
        for x, y in c:
            p = (number(x), number(y))
            if not pts or p != pts[-1]:
                pts.append(p)
        while len(pts) > 1 and pts[-1] == pts[0]:
            pts.pop()
        if len(pts) >= 3:
            parts.append("M%s,%sL%sZ" % (pts[0][0], pts[0][1], " ".join("%s,%s" % p for p in pts[1:])))
    return "".join(parts)
