# Texts a user would see clipped or overprinted, judged from the extents an
# assistive tool reads: a text must lie inside its window and inside every
# control that draws it, and must not overlap a text of the same parent.
# Extents are (x, y, width, height); one pixel of slack absorbs rounding.
from dataclasses import dataclass, field

SLACK = 1


@dataclass
class Shown:
    name: str
    extent: tuple
    parent: object
    # (description, extent) of the controls the text lies in, outermost first.
    boxes: list = field(default_factory=list)


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return x >= ox - SLACK and y >= oy - SLACK and x + w <= ox + ow + SLACK and y + h <= oy + oh + SLACK


def overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return min(ax + aw, bx + bw) - max(ax, bx) > SLACK and min(ay + ah, by + bh) - max(ay, by) > SLACK


def problems(window, frame, texts):
    found = []
    for t in texts:
        if not inside(t.extent, frame):
            found.append('%s: "%s" %s leaves the window %s' % (window, t.name, t.extent, frame))
        for box_name, box in t.boxes:
            if not inside(t.extent, box):
                found.append('%s: "%s" %s leaves its %s %s' % (window, t.name, t.extent, box_name, box))
    for i, a in enumerate(texts):
        for b in texts[i + 1:]:
            if a.parent == b.parent and overlap(a.extent, b.extent):
                found.append('%s: "%s" %s overlaps "%s" %s' % (window, a.name, a.extent, b.name, b.extent))
    return found
