# Measures what vantrel-gui draws: boxes over AT-SPI, colours and shadows
# sampled from a screenshot (ImageMagick reads the PNG). Runs with
# /usr/bin/python3, where pyatspi imports. Each check prints what it found
# and exits 1 when the figure is not the expected one.
#   box NAME [text|covered]   x y width height of the last shown control (or text, or a
#                             text under a modal dialog) of that name
#   states NAME               the AT-SPI states of that part, one line
#   ink PNG X Y W H RRGGBB    the text drawn in the box is in that colour
#   shadow PNG X Y W H DOWN BLUR  the card in the box casts its shadow DOWN px below
#                             it, blurred over BLUR px
import subprocess, sys

sys.dont_write_bytecode = True


def shown_part(name, text=False, covered=False):
    """The last shown part of that name, a control before a text (a button's
    label is a text of the same name inside it), or with `text` the text.
    `covered` takes a part a modal dialog hides from the reader as well."""
    import pyatspi
    desktop = pyatspi.Registry.getDesktop(0)
    found = None
    found_control = None

    def walk(node):
        nonlocal found, found_control
        try:
            states = node.getState()
            role = node.getRoleName()
        except Exception:
            return
        if node.name == name and (covered or states.contains(pyatspi.STATE_VISIBLE)):
            found = node
            if (role in ("label", "static", "text")) == text:
                found_control = node
        for i in range(node.childCount):
            walk(node.getChildAtIndex(i))

    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.name in ("vantrel-gui", "Vantrel"):
            walk(a)
    if found is None:
        sys.exit("nothing named %s shows" % name)
    return found_control or found


def pixels(png, x, y, w, h):
    raw = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-depth", "8", "rgb:-"],
                         check=True, capture_output=True).stdout
    rows = []
    for row in range(h):
        line = raw[row * w * 3:(row + 1) * w * 3]
        rows.append([tuple(line[i:i + 3]) for i in range(0, len(line), 3)])
    return rows


def distance(a, b):
    return max(abs(p - q) for p, q in zip(a, b))


def ink(png, x, y, w, h, expected):
    """The pixel that differs most from the box's background must lie on the
    line from the background to the expected colour, most of the way along:
    anti-aliasing mixes a glyph's colour with the background, never with
    another colour."""
    flat = [p for row in pixels(png, x, y, w, h) for p in row]
    background = max(set(flat), key=flat.count)
    strongest = max(flat, key=lambda p: distance(p, background))
    span = [e - b for e, b in zip(expected, background)]
    reach = max(range(3), key=lambda i: abs(span[i]))
    if span[reach] == 0:
        return "the expected colour is the background's"
    along = (strongest[reach] - background[reach]) / span[reach]
    model = tuple(b + along * s for b, s in zip(background, span))
    if along < 0.55 or along > 1.1 or distance(strongest, model) > 10:
        return "ink #%02X%02X%02X on #%02X%02X%02X is not #%02X%02X%02X" % (strongest + background + tuple(expected))
    return None


def shadow(png, x, y, w, h, down, blur):
    """Below the card's middle: a blurred shadow DOWN px down fades out over
    the blur, darkest under the card and lighter row by row, and the
    backdrop itself from DOWN + BLUR + 4 rows on. An unblurred card's shadow
    would end at DOWN rows."""
    column = [row[0] for row in pixels(png, x + w // 2, y + h, 1, down + blur + 8)]
    backdrop = column[-1]
    # The dark backdrop is nearly black: its shadow is darker by a unit or two.
    shaded = [i + 1 for i, p in enumerate(column) if sum(p) < sum(backdrop) and distance(p, backdrop) > 0]
    plain = [i + 1 for i, p in enumerate(column[down + blur + 4:], down + blur + 4) if distance(p, backdrop) <= 1]
    fading = all(sum(a) <= sum(b) + 1 for a, b in zip(column, column[1:]))
    if len(shaded) < down + 4 or len(plain) < 4 or not fading:
        return "below the card: %s (shaded rows %s)" % (" ".join("#%02X%02X%02X" % p for p in column), shaded)
    return None


command = sys.argv[1]
if command == "box":
    kind = sys.argv[3] if len(sys.argv) > 3 else ""
    e = shown_part(sys.argv[2], kind in ("text", "covered"), kind == "covered").queryComponent().getExtents(0)
    print(e.x, e.y, e.width, e.height)
elif command == "states":
    import pyatspi
    print(" ".join(pyatspi.stateToString(s) for s in shown_part(sys.argv[2]).getState().getStates()))
elif command in ("ink", "shadow"):
    png = sys.argv[2]
    x, y, w, h = (int(v) for v in sys.argv[3:7])
    if command == "ink":
        colour = sys.argv[7]
        problem = ink(png, x, y, w, h, tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4)))
    else:
        problem = shadow(png, x, y, w, h, int(sys.argv[7]), int(sys.argv[8]))
    if problem:
        sys.exit(problem)
else:
    sys.exit("unknown command %s" % command)
