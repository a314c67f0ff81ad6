# What an assistive tool needs from every control a window shows, judged from
# what it reads on the bus and from a walk with Tab: a name; the enabled state
# the window draws (the walk names the controls drawn disabled); an action
# while enabled; and a way there by keyboard: a Tab stop of its own, or a
# Tab stop on its group (a toolbar, list, tree or tab list), whose arrow keys
# reach the rest. Menus are reached from their menu bar (F10, Alt+letter) and
# are judged apart. Every Tab stop must land on something the tool can name,
# and nothing unnamed (a panel, a filler) may report the focus beside it.
from dataclasses import dataclass

GROUP_ROLES = ("tool bar", "list", "tree", "page tab list", "table", "tree table")
MENU_ROLES = ("menu bar", "popup menu", "menu")


@dataclass
class Control:
    key: tuple          # where it sits in the tree
    name: str
    role: str
    enabled: bool
    actions: list
    group: tuple = None  # the key of the group it lies in, if any
    in_menu: bool = False


def problems(controls, stops, drawn_disabled, strays=()):
    """stops: for each Tab press, the keys of what holds the focus then;
    strays: for each, the nameless parts that also report the focus."""
    found = []
    reached = set()
    for n, stop in enumerate(stops):
        if not stop:
            found.append("Tab stop %d: the focus is on nothing an assistive tool can name" % (n + 1))
        elif n < len(strays) and strays[n]:
            found.append("Tab stop %d: an unnamed %s reports the focus beside the control" % (
                n + 1, ", ".join(strays[n])))
        reached |= set(stop)
    # A focused member reaches its group as the group's own focus does.
    reached |= {c.group for c in controls if c.key in reached and c.group is not None}
    for c in controls:
        label = '%s "%s"' % (c.role, c.name)
        if not c.name.strip():
            found.append("%s at %s has no name" % (c.role, c.key))
        disabled = c.name in drawn_disabled
        if c.enabled == disabled:
            found.append("%s reports %s but is drawn %s" % (
                label, "enabled" if c.enabled else "disabled", "disabled" if disabled else "enabled"))
        if not c.enabled or c.in_menu:
            continue
        if not c.actions:
            found.append("%s offers no action" % label)
        if c.key not in reached and (c.group is None or c.group not in reached):
            found.append("%s is reached by no Tab stop" % label)
    return found
