# What vantrel-gui's windows expose to an assistive tool (AT-SPI), and acts
# on them as one does. Runs with /usr/bin/python3, where pyatspi imports.
#   dump             every visible part, one line each (a list item with its
#                    states, the current row's focused, and its centre)
#   press NAME       the last shown button, check box or menu item of that name
#   when NAME press  presses it as soon as it shows, so a fast job still runs
#   when NAME CMD... runs CMD as soon as it shows
#   focused          the role and name of each focused part
#   focus NAME       moves the keyboard focus to the shown part of that name
#                    (GrabFocus, as a screen reader's "focus this")
#   set NAME TEXT    replaces the text of the shown field of that name
#   controls [NAME...] judges every control the active window shows, walking
#                    it with Tab (controls_check.py); the NAMEs are drawn disabled
#   where NAME [ROLE] the centre of the last shown part of that name (and role), as "X Y"
#   wait NAME        until a part of that name shows (30 s at most)
#   outside W H      every shown window and push button that does not lie
#                    inside the screen (0, 0, W, H), one line each
#   states NAME [ROLE] the states of the last shown part of that name (and role)
#   describe NAME [ROLE] the description of the last shown part of that name (and role)
#   bars             every shown progress bar as "bar NAME = VALUE of MAXIMUM, DESCRIPTION",
#                    with " (busy)" after a bar that reports it is busy
#   heard ROLE NAME CMD...  runs CMD and waits (30 s at most) until a part of
#                    that role and name reports it became focused and selected,
#                    as a reader hears a list's current entry move
#   defaults         every shown push button that reports it is the default
#   rows-outside     every shown list item that lies outside its list's box, and
#                    every shown part of a row that does
#   role NAME        the role of the last shown part of that name
#   size NAME [ROLE] the width and height of the last shown part of that name
#                    (and role), as "W H"
#   edges NAME...    the boundary contrast of the active window's shown, enabled
#                    push buttons and combo boxes of those names, from a
#                    screenshot: the left edge against what lies just outside it
#                    (and its focus ring); fails below 3:1 or when a name has no
#                    such part
#   announced ROLE NAME CMD...  runs CMD and waits (30 s at most) until a part
#                    of that role and name reports it is showing, as a reader
#                    hears a part appear; a NAME of * takes any name and prints
#                    the one heard
#   wait-bar TEXT    until a progress bar whose value text is TEXT shows (30 s
#                    at most), then prints it as bars does
#   focusable-texts  every shown text or label that reports it takes the focus
#   unnamed          every shown part without a name, as "ROLE at KEY (PARENT)"
#                    (what a reader would announce as nothing)
#   layout [TITLE]   texts of the windows (or the one titled TITLE) that leave
#                    their window or a control, or overlap a sibling's text
#   text NAME [VALUE...]  the text of NAME, each {} in it filled by the next VALUE
# A NAME written =key is that text of the program's tables in the language
# VANTREL_LANGUAGE names (en by default), so one walk serves every language.
import os, re, subprocess, sys, time

# Leaves no byte-code beside the sources.
sys.dont_write_bytecode = True
import pyatspi
from layout_check import Shown, problems
import contrast
import controls_check

HEADER_ROLES = ("column header", "table column header")
TEXT_ROLES = ("label", "static", "text") + HEADER_ROLES
# Parts that draw their texts inside their own box.
CONTROL_ROLES = ("push button", "check box", "radio button", "list item", "menu item", "page tab", "combo box")


TABLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "gui", "texts", "tables")


def resolve(name):
    if not name.startswith("="):
        return name
    # A long text starts on the line after its key.
    pattern = re.compile(r'\{\s*"' + re.escape(name[1:]) + r'",\s*\{\s*"((?:[^"\\]|\\.)*)",\s*"((?:[^"\\]|\\.)*)"')
    for file in sorted(os.listdir(TABLES)):
        if file.endswith(".h"):
            found = pattern.search(open(os.path.join(TABLES, file), encoding="utf-8").read())
            if found:
                return found.group(2 if os.environ.get("VANTREL_LANGUAGE") == "th" else 1)
    sys.exit("no text %s in the tables" % name)


def app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.name in ("vantrel-gui", "Vantrel"):
            return a
    sys.exit("no vantrel-gui on the accessibility bus")


def nodes(node):
    try:
        role = node.getRoleName()
    except Exception:
        return
    yield node, role
    for i in range(node.childCount):
        yield from nodes(node.getChildAtIndex(i))


def visible(node):
    return node.getState().contains(pyatspi.STATE_VISIBLE)


def extent(node):
    try:
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except NotImplementedError:
        return None
    return (e.x, e.y, e.width, e.height)


def line(node, role):
    states = node.getState()
    if not states.contains(pyatspi.STATE_VISIBLE):
        return None
    name = node.name or ""
    e = extent(node)
    where = "@%d,%d %dx%d" % e if e else "@?"
    if role == "push button" and name:
        return "button %s%s" % (name, "" if states.contains(pyatspi.STATE_ENABLED) else " (disabled)")
    if role == "list item" and e:
        flags = [f for f, s in (("expanded", pyatspi.STATE_EXPANDED), ("checked", pyatspi.STATE_CHECKED),
                                ("focused", pyatspi.STATE_FOCUSED), ("selected", pyatspi.STATE_SELECTED))
                 if states.contains(s)]
        return "item %s [%s] %d %d" % (name, ",".join(flags), e[0] + e[2] // 2, e[1] + e[3] // 2)
    if role == "menu item" and name:
        try:
            keys = node.queryAction().getKeyBinding(0)
        except Exception:
            keys = ""
        return "menu %s [%s]" % (name, keys)
    if role == "combo box":
        text = node.queryText()
        return "combo %s = %s" % (name, text.getText(0, text.characterCount))
    if role == "check box":
        return "check %s [%s]%s" % (name, "checked" if states.contains(pyatspi.STATE_CHECKED) else "",
                                     "" if states.contains(pyatspi.STATE_ENABLED) else " (disabled)")
    if role in ("entry", "text", "password text") and states.contains(pyatspi.STATE_EDITABLE):
        text = node.queryText()
        return "entry %s = %s %s" % (name, text.getText(0, text.characterCount), where)
    if role == "alert" and name:
        return "alert %s %s" % (name, where)
    if role in HEADER_ROLES and name:
        return "header %s" % name
    if role in TEXT_ROLES and name:
        return "text %s %s" % (name, where)
    if role in ("frame", "dialog", "window") and name:
        return "window %s %s" % (name, where)
    return None


def bar_line(node):
    value = node.queryValue()
    busy = " (busy)" if node.getState().contains(pyatspi.STATE_BUSY) else ""
    return "bar %s = %g of %g, %s%s" % (node.name or "", value.currentValue, value.maximumValue,
                                        node.description or "", busy)


def heard(events, role, name, run, what):
    """Runs RUN and waits until a part of ROLE and NAME reports each of EVENTS
    (state-changed details) set; exits with WHAT when one is missing."""
    from gi.repository import GLib
    missing = set(events)

    said = []

    def listen(event):
        try:
            if event.detail1 == 1 and event.source.getRoleName() == role and name in ("*", event.source.name):
                said.append(event.source.name)
                missing.discard(event.type.split(":")[-1])
                if not missing:
                    pyatspi.Registry.stop()
        except Exception:
            pass  # a part gone before it was read

    for kind in events:
        pyatspi.Registry.registerEventListener(listen, "object:state-changed:" + kind)
    child = subprocess.Popen(run)
    GLib.timeout_add(30000, lambda: pyatspi.Registry.stop())
    pyatspi.Registry.start()
    try:
        status = child.wait(timeout=60)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
        sys.exit("%s was still running after 60 s, and was killed" % " ".join(run))
    if status != 0:
        sys.exit("%s failed" % " ".join(run))
    if missing:
        sys.exit("no %s %s was %s (never %s)" % (role, name, what, ", ".join(sorted(missing))))
    if name == "*":
        print(said[-1])


def shown(name, roles):
    found = None
    for node, role in nodes(app()):
        if role in roles and node.name == name and visible(node):
            found = node
    return found


# A closed menu's items are in the tree but not shown.
def item(name):
    for node, role in nodes(app()):
        if role == "menu item" and node.name == name:
            return node
    return None


def texts_of(node):
    # The visible texts below node, with the controls they lie in.
    out = []

    def walk(n, boxes):
        try:
            role = n.getRoleName()
        except Exception:
            return
        if not visible(n):
            return
        e = extent(n)
        if role in TEXT_ROLES and n.name and e and e[2] > 0 and e[3] > 0:
            out.append(Shown(n.name, e, n.parent, boxes))
        if role in CONTROL_ROLES and e and e[2] > 0:
            boxes = boxes + [(role + " " + (n.name or ""), e)]
        for i in range(n.childCount):
            walk(n.getChildAtIndex(i), boxes)

    walk(node, [])
    return out


def layout_problems(title):
    found = []
    root = app()
    for i in range(root.childCount):
        window = root.getChildAtIndex(i)
        if window is None or not visible(window) or (title and window.name != title):
            continue
        found += problems(window.name, extent(window), texts_of(window))
    return found


CONTROL_KINDS = ("push button", "check box", "radio button", "combo box", "list item", "menu item", "page tab",
                 "toggle button", "spin button", "slider")
EDIT_KINDS = ("entry", "text", "password text")
# Roles that mark nothing a reader could announce as the focus.
NAMELESS_KINDS = ("panel", "filler", "unknown", "redundant object", "invalid")


def active_window():
    root = app()
    shown = [root.getChildAtIndex(i) for i in range(root.childCount)]
    shown = [w for w in shown if w is not None and visible(w)]
    for w in shown:
        if w.getState().contains(pyatspi.STATE_ACTIVE):
            return w
    if len(shown) == 1:
        return shown[0]
    sys.exit("no active window among %d" % len(shown))


def read_controls(window, seen=None, stray=None):
    """The shown controls of the window, and the keys of what has the focus;
    `seen` gets the role and name of each focused part, `stray` the role of
    each focused part that marks nothing a reader could name."""
    controls, focused = [], []
    seen = [] if seen is None else seen
    stray = [] if stray is None else stray

    def walk(n, key, group, in_menu):
        try:
            role = n.getRoleName()
            states = n.getState()
        except Exception:
            return
        if not states.contains(pyatspi.STATE_VISIBLE):
            return
        if states.contains(pyatspi.STATE_FOCUSED):
            if role not in NAMELESS_KINDS:
                focused.append(key)
            elif not n.name:
                stray.append("%s at %s" % (role, key))
            seen.append("%s %s" % (role, n.name or ""))
        # A read-only box only shows its text: it is read, not operated.
        editable = states.contains(pyatspi.STATE_EDITABLE) and not states.contains(pyatspi.STATE_READ_ONLY)
        if role in CONTROL_KINDS or (role in EDIT_KINDS and editable):
            try:
                action = n.queryAction()
                actions = [action.getName(i) for i in range(action.nActions)]
            except NotImplementedError:
                actions = []
            controls.append(controls_check.Control(key, n.name or "", role, states.contains(pyatspi.STATE_ENABLED),
                                                   actions, group, in_menu))
        # A row's or a text's parts are only texts: not walked, which keeps a
        # walk of a long listing quick.
        if role in ("list item", "label", "static"):
            return
        group = key if role in controls_check.GROUP_ROLES else group
        in_menu = in_menu or role in controls_check.MENU_ROLES
        for i in range(n.childCount):
            walk(n.getChildAtIndex(i), key + (i,), group, in_menu)

    walk(window, (), None, False)
    return controls, focused


WALKED = []


def tab_walk(window, presses):
    """What holds the focus after each Tab, until the walk comes back to a stop
    it has seen (a list's stop is the list, whichever row is current), and the
    nameless parts that report the focus at each stop."""
    stops, strays, seen = [], [], []
    for _ in range(presses):
        subprocess.run(["xdotool", "key", "Tab"], check=True)
        time.sleep(0.2)
        seen_now, stray_now = [], []
        now = read_controls(window, seen_now, stray_now)[1]
        place = [k for k in now if not any(k[:len(g)] == g and k != g for g in now)]
        WALKED.append(", ".join(seen_now) or "nothing")
        if place in seen:
            break
        seen.append(place)
        stops.append(now)
        strays.append(stray_now)
    return stops, strays


command = sys.argv[1]
if command == "dump":
    print("\n".join(l for l in (line(n, r) for n, r in nodes(app())) if l))
elif command == "press":
    name = resolve(sys.argv[2])
    node = shown(name, ("push button", "check box", "menu item", "radio button", "page tab", "list item", "menu",
                        "combo box")) or item(name)
    if node is None:
        sys.exit("nothing to press named %s" % sys.argv[2])
    node.queryAction().doAction(0)
elif command == "when":
    name = resolve(sys.argv[2])
    deadline = time.time() + 30
    while time.time() < deadline:
        try:
            node = shown(name, ("push button",))
        except SystemExit:
            node = None  # not on the bus yet (late on a loaded machine), or between two of its windows
        if node is not None:
            if sys.argv[3:] == ["press"]:
                node.queryAction().doAction(0)
            else:
                subprocess.run(sys.argv[3:], check=True)
            sys.exit(0)
        time.sleep(0.02)
    sys.exit("no push button named %s" % sys.argv[2])
elif command == "press_when":
    # Presses the push button NAME as soon as something whose name starts
    # with one of TEXTS (separated by |) shows. With LATE, the push button
    # that shows once that moment has passed, exits 3 when it shows first.
    texts, name = tuple(sys.argv[2].split("|")), resolve(sys.argv[3])
    late = resolve(sys.argv[4]) if len(sys.argv) > 4 else None
    deadline = time.time() + 30
    while time.time() < deadline:
        try:
            showing = any((node.name or "").startswith(texts) and visible(node) for node, _ in nodes(app()))
        except SystemExit:
            showing = False  # not on the bus yet, or between two of its windows
        if showing:
            node = shown(name, ("push button",))
            if node is not None:
                node.queryAction().doAction(0)
                sys.exit(0)
        elif late is not None:
            try:
                passed = shown(late, ("push button",)) is not None
            except SystemExit:
                passed = False
            if passed:
                sys.exit(3)
        time.sleep(0.02)
    sys.exit("no push button named %s while %s showed" % (sys.argv[3], sys.argv[2]))
elif command == "wait":
    name = resolve(sys.argv[2])
    deadline = time.time() + 30
    while time.time() < deadline:
        try:
            showing = any(node.name == name and visible(node) for node, _ in nodes(app()))
        except SystemExit:
            showing = False  # not on the bus yet (late on a loaded machine), or between two of its windows
        if showing:
            sys.exit(0)
        time.sleep(0.05)
    sys.exit("nothing named %s showed" % name)
elif command == "where":
    name = resolve(sys.argv[2])
    found = [node for node, role in nodes(app()) if node.name == name and visible(node) and extent(node)
             and (len(sys.argv) < 4 or role == sys.argv[3])]
    if not found:
        sys.exit("nothing named %s shows" % name)
    x, y, w, h = extent(found[-1])
    print(x + w // 2, y + h // 2)
elif command == "focus":
    name = resolve(sys.argv[2])
    found = [node for node, _ in nodes(app()) if node.name == name and visible(node)]
    if not found or not found[-1].queryComponent().grabFocus():
        sys.exit("nothing named %s takes the focus" % name)
elif command == "set":
    name = resolve(sys.argv[2])
    found = [node for node, role in nodes(app()) if node.name == name and visible(node)
             and node.getState().contains(pyatspi.STATE_EDITABLE)]
    if not found or not found[-1].queryEditableText().setTextContents(sys.argv[3]):
        sys.exit("no field named %s takes a text" % name)
elif command == "focused":
    found = [(node, role) for node, role in nodes(app()) if node.getState().contains(pyatspi.STATE_FOCUSED)]
    print("\n".join("%s %s" % (role, node.name or "") for node, role in found) or "nothing")
elif command == "controls":
    window = active_window()
    controls, _ = read_controls(window)
    stops, strays = tab_walk(window, len(controls) + 8)
    found = controls_check.problems(controls, stops, set(resolve(n) for n in sys.argv[2:]), strays)
    if found:
        print("\n".join("%s: %s" % (window.name, f) for f in found))
        print("the Tab walk went: " + " | ".join(WALKED))
        sys.exit(1)
    print("%s: %d controls, %d Tab stops" % (window.name, len(controls), len(stops)))
elif command == "outside":
    width, height = int(sys.argv[2]), int(sys.argv[3])
    for node, role in nodes(app()):
        if role not in ("frame", "dialog", "window", "push button") or not visible(node):
            continue
        e = extent(node)
        if e and e[2] > 0 and (e[0] < 0 or e[1] < 0 or e[0] + e[2] > width or e[1] + e[3] > height):
            print("%s %s @%d,%d %dx%d" % ((role, node.name) + e))
elif command == "states":
    name = resolve(sys.argv[2])
    found = [node for node, role in nodes(app()) if node.name == name and visible(node)
             and (len(sys.argv) < 4 or role == sys.argv[3])]
    if not found:
        sys.exit("nothing named %s shows" % name)
    print(" ".join(pyatspi.stateToString(s) for s in found[-1].getState().getStates()))
elif command == "describe":
    name = resolve(sys.argv[2])
    found = [node for node, role in nodes(app()) if node.name == name and visible(node)
             and (len(sys.argv) < 4 or role == sys.argv[3])]
    if not found:
        sys.exit("nothing named %s shows" % name)
    print(found[-1].description or "")
elif command == "bars":
    for node, role in nodes(app()):
        if role == "progress bar" and visible(node):
            print(bar_line(node))
elif command == "wait-bar":
    text = resolve(sys.argv[2])
    deadline = time.time() + 30
    while time.time() < deadline:
        try:
            found = [node for node, role in nodes(app()) if role == "progress bar" and visible(node)
                     and node.description == text]
        except SystemExit:
            found = []  # between two of its windows
        if found:
            print(bar_line(found[-1]))
            sys.exit(0)
        time.sleep(0.02)
    sys.exit("no progress bar read %s" % text)
elif command == "announced":
    heard(["showing"], sys.argv[2], resolve(sys.argv[3]), sys.argv[4:], "announced")
elif command == "heard":
    heard(["focused", "selected"], sys.argv[2], resolve(sys.argv[3]), sys.argv[4:], "heard")
elif command == "defaults":
    for node, role in nodes(app()):
        if role == "push button" and visible(node) and node.getState().contains(pyatspi.STATE_IS_DEFAULT):
            print(node.name or "")
elif command == "rows-outside":
    def outside(e, box):
        return e and not (e[0] < box[0] + box[2] and box[0] < e[0] + e[2]
                          and e[1] < box[1] + box[3] and box[1] < e[1] + e[3])

    # A row's parts show exactly when the row does, whether or not the row itself reports showing.
    def parts(node, row, box):
        for i in range(node.childCount):
            part = node.getChildAtIndex(i)
            if part is None:
                continue
            e = extent(part)
            if visible(part) and outside(e, box):
                print("%s of %s @%d,%d outside %d,%d %dx%d" % ((part.name, row) + e[:2] + box))
            parts(part, row, box)

    def rows(node, box):
        try:
            role = node.getRoleName()
        except Exception:
            return
        if role == "list item" and box:
            e = extent(node)
            if visible(node) and outside(e, box):
                print("%s @%d,%d outside %d,%d %dx%d" % ((node.name,) + e[:2] + box))
            parts(node, node.name, box)
            return
        if not visible(node):
            return
        if role in ("list", "tree", "tree table", "table"):
            box = extent(node)
        for i in range(node.childCount):
            rows(node.getChildAtIndex(i), box)
    rows(app(), None)
elif command == "size":
    name = resolve(sys.argv[2])
    found = [node for node, role in nodes(app()) if node.name == name and visible(node) and extent(node)
             and (len(sys.argv) < 4 or role == sys.argv[3])]
    if not found:
        sys.exit("nothing named %s shows" % name)
    print("%d %d" % extent(found[-1])[2:])
elif command == "role":
    name = resolve(sys.argv[2])
    found = [role for node, role in nodes(app()) if node.name == name and visible(node)]
    if not found:
        sys.exit("nothing named %s shows" % name)
    print(found[-1])
elif command == "edges":
    names = set(resolve(n) for n in sys.argv[2:])
    measured, faint = set(), []
    window = active_window()
    shot = "/tmp/vantrel-edges-%d.png" % os.getpid()
    subprocess.run(["import", "-window", "root", shot], check=True)
    try:
        for node, role in nodes(window):
            if role not in ("push button", "combo box") or not visible(node) or node.name not in names:
                continue
            states = node.getState()
            # A disabled control needs no contrast. A part with parts of its own
            # (a toolbar button's label) is drawn without a boundary.
            if not states.contains(pyatspi.STATE_ENABLED) or node.childCount > 0:
                continue
            x, y, w, h = extent(node)
            middle = y + h // 2
            # Outside the focus ring (3 px out) on a focused control. A control
            # at a fractional x spreads its edge over two columns.
            away = 5 if states.contains(pyatspi.STATE_FOCUSED) else 2
            outside, *edge = contrast.pixels(shot, [(x - away, middle), (x, middle), (x + 1, middle)])
            best = max(edge, key=lambda c: contrast.ratio(c, outside))
            said = "%s %s: %s on %s, %.2f:1" % (role, node.name, contrast.hex_of(best), contrast.hex_of(outside),
                                                contrast.ratio(best, outside))
            print(said)
            measured.add(node.name)
            if contrast.ratio(best, outside) < 3:
                faint.append(said)
    finally:
        os.remove(shot)
    if faint or measured != names:
        sys.exit("boundaries below 3:1: %s; not measured: %s" % (faint, sorted(names - measured)))
elif command == "focusable-texts":
    for node, role in nodes(app()):
        if role in ("label", "static") + HEADER_ROLES and visible(node) \
                and node.getState().contains(pyatspi.STATE_FOCUSABLE):
            print("%s %s" % (role, node.name or ""))
elif command == "unnamed":
    def walk(node, key, parent):
        try:
            role = node.getRoleName()
        except Exception:
            return
        if not visible(node):
            return
        if not (node.name or "").strip():
            print("%s at %s (in %s)" % (role, key, parent))
        for i in range(node.childCount):
            walk(node.getChildAtIndex(i), key + (i,), "%s %s" % (role, node.name or ""))
    root = app()
    for i in range(root.childCount):
        walk(root.getChildAtIndex(i), (i,), "application")
elif command == "text":
    said = resolve(sys.argv[2])
    for value in sys.argv[3:]:
        said = said.replace("{}", value, 1)
    print(said)
elif command == "layout":
    problems = layout_problems(sys.argv[2] if len(sys.argv) > 2 else None)
    if problems:
        print("\n".join(problems))
        sys.exit(1)
else:
    sys.exit("unknown command %s" % command)
