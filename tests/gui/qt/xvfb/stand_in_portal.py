# A stand-in for the desktop portal on a private session bus: it owns
# org.freedesktop.portal.Desktop, logs each FileChooser question as one JSON
# line and answers it from a file of answers, one line per question. Runs
# with /usr/bin/python3, where dbus and gi import.
#   stand_in_portal.py LOG ANSWERS
# An answer line is "cancel", "error" (the call fails, as on a desktop whose
# portal has no chooser), or one or more paths separated by tabs; with no
# line left the question is cancelled. A first field "forged:PATH" makes
# another client of the bus send a Response choosing PATH on the request's
# path first, both to every listener and to the caller alone. The log's first line is {"ready": true}
# once the name is owned.
import json, os, sys, urllib.parse

sys.dont_write_bytecode = True
import dbus
import dbus.service
import dbus.mainloop.glib
from gi.repository import GLib

BUS_NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
CHOOSER = "org.freedesktop.portal.FileChooser"
SETTINGS = "org.freedesktop.portal.Settings"
REQUEST = "org.freedesktop.portal.Request"
PROPERTIES = "org.freedesktop.DBus.Properties"

log_path, answers_path = sys.argv[1], sys.argv[2]


def log(record):
    with open(log_path, "a", encoding="utf-8") as out:
        out.write(json.dumps(record, ensure_ascii=False) + "\n")


def next_answer():
    try:
        with open(answers_path, encoding="utf-8", errors="surrogateescape") as given:
            lines = given.read().split("\n")
    except FileNotFoundError:
        return None
    lines = [l for l in lines if l != ""]
    if not lines:
        return None
    with open(answers_path, "w", encoding="utf-8", errors="surrogateescape") as rest:
        rest.write("".join(l + "\n" for l in lines[1:]))
    return None if lines[0] == "cancel" else lines[0].split("\t")


def plain(value):
    # D-Bus values as JSON: byte arrays (paths) as text without their NUL.
    if isinstance(value, dbus.Array) and value.signature == "y":
        return bytes(value).rstrip(b"\0").decode("utf-8", "surrogateescape")
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    if isinstance(value, (dbus.Byte, dbus.Int32, dbus.UInt32, dbus.Int64, dbus.UInt64, dbus.Int16, dbus.UInt16)):
        return int(value)
    return value


def uri(path):
    return "file://" + urllib.parse.quote(path.encode("utf-8", "surrogateescape"))


def forge(handle, sender, path):
    for destination in (None, sender):
        message = dbus.lowlevel.SignalMessage(handle, REQUEST, "Response")
        if destination:
            message.set_destination(destination)
        uris = dbus.Array([uri(path)], signature="s")
        message.append(dbus.UInt32(0), dbus.Dictionary({"uris": uris}, signature="sv"), signature="ua{sv}")
        forger.send_message(message)
    forger.flush()
    return False


class Request(dbus.service.Object):
    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        self.remove_from_connection()

    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, response, results):
        pass


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.count = 0

    def ask(self, method, sender, parent, title, options):
        self.count += 1
        token = str(options.get("handle_token", "t%d" % self.count))
        handle = "%s/request/%s/%s" % (PATH, sender.lstrip(":").replace(".", "_"), token)
        request = Request(self.bus, handle)
        log({"method": method, "parent_window": str(parent), "title": str(title),
             "options": {str(k): plain(v) for k, v in options.items() if k != "handle_token"}})
        answer = next_answer()
        if answer and answer[0].startswith("forged:"):
            forged, answer = answer[0][len("forged:"):], answer[1:] or None
            GLib.timeout_add(50, forge, handle, sender, forged)
        if answer == ["error"]:
            request.remove_from_connection()
            raise dbus.exceptions.DBusException("no chooser here", name="org.freedesktop.portal.Error.Failed")

        # After the reply, so the caller listens by then.
        def respond():
            if answer is None:
                request.Response(dbus.UInt32(1), dbus.Dictionary({}, signature="sv"))
            else:
                uris = dbus.Array([uri(p) for p in answer], signature="s")
                request.Response(dbus.UInt32(0), dbus.Dictionary({"uris": uris}, signature="sv"))
            request.remove_from_connection()
            return False

        GLib.timeout_add(300, respond)
        return dbus.ObjectPath(handle)

    @dbus.service.method(CHOOSER, in_signature="ssa{sv}", out_signature="o", sender_keyword="sender")
    def OpenFile(self, parent, title, options, sender=None):
        return self.ask("OpenFile", sender, parent, title, options)

    @dbus.service.method(CHOOSER, in_signature="ssa{sv}", out_signature="o", sender_keyword="sender")
    def SaveFile(self, parent, title, options, sender=None):
        return self.ask("SaveFile", sender, parent, title, options)

    # No appearance preference, as a desktop without one answers.
    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def Read(self, namespace, key):
        if (namespace, key) == ("org.freedesktop.appearance", "color-scheme"):
            return dbus.UInt32(0, variant_level=1)
        raise dbus.exceptions.DBusException("no such setting", name="org.freedesktop.portal.Error.NotFound")

    @dbus.service.method(SETTINGS, in_signature="as", out_signature="a{sa{sv}}")
    def ReadAll(self, namespaces):
        return dbus.Dictionary({}, signature="sa{sv}")

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if name == "version":
            return dbus.UInt32(3 if interface == CHOOSER else 1)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return dbus.Dictionary({"version": dbus.UInt32(3 if interface == CHOOSER else 1)}, signature="sv")


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
session = dbus.SessionBus()
forger = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
portal = Portal(session)
name = dbus.service.BusName(BUS_NAME, session, do_not_queue=True)
log({"ready": True})
GLib.MainLoop().run()
