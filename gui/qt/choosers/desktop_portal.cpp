/*
 * Finds out once, before the application object exists, whether the session bus has or can start
 * the desktop portal, and keeps the result for the choosers. The environment is checked first,
 * then the bus is asked over a short-lived private connection, and finally Qt's platform theme is
 * set through the environment.
 */
#include "gui/qt/choosers/desktop_portal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vantrel::gui {

namespace {

bool portal_present = false;

// Without an address libdbus would try to launch a bus of its own; the
// desktop's default one is $XDG_RUNTIME_DIR/bus.
bool session_bus_known() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // An empty variable counts as unset.
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    // With XDG_RUNTIME_DIR=/run/user/1000 this looks for /run/user/1000/bus. The error code keeps
    // exists() from throwing; a failed check counts as no bus.
    return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", error);
}

bool portal_on_bus() {
    const QString connection_name = QStringLiteral("vantrel-portal-probe");
    bool found = false;
    {
        // The inner block drops this handle before disconnectFromBus, as Qt keeps a connection
        // open while handles to it remain.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection_name);
        if (bus.isConnected() && bus.interface()) {
            const QDBusReply<bool> running = bus.interface()->isServiceRegistered(QString::fromLatin1(desktop_portal_service));
            found = running.isValid() && running.value();
            if (!found) {
                // Desktops start the portal on its first call.
                const QDBusMessage call = QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames"));
                // Waits at most two seconds; an error or no reply means no portal.
                const QDBusReply<QStringList> names = bus.call(call, QDBus::Block, 2000);
                found = names.isValid() && names.value().contains(QString::fromLatin1(desktop_portal_service));
            }
        }
    }
    QDBusConnection::disconnectFromBus(connection_name);
    return found;
}

}  // namespace

void choose_platform_theme() {
    portal_present = session_bus_known() && portal_on_bus();
    const char* theme = std::getenv("QT_QPA_PLATFORMTHEME");
    // A non-empty choice by the user wins. The overwrite flag is needed for a variable that is set
    // but empty.
    if (portal_present && !(theme && *theme)) ::setenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal", 1);
}

bool desktop_portal_present() { return portal_present; }

}  // namespace vantrel::gui
