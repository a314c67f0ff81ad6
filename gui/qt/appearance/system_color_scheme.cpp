/*
 * Tells whether the desktop is dark, from two sources: the portal's setting, which wins while it
 * states a preference, and the lightness of the palette's window colour. start() reads the palette
 * first, so dark() has an answer at once, then listens to the portal and asks for its current
 * value. Later changes from either source pass through recompute, which emits dark_changed only if
 * the combined answer differs.
 */
#include "gui/qt/appearance/system_color_scheme.h"

#include "gui/qt/choosers/desktop_portal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>

namespace vantrel::gui {

namespace {

constexpr const char* portal_interface = "org.freedesktop.portal.Settings";
constexpr const char* appearance_space = "org.freedesktop.appearance";
constexpr const char* scheme_key = "color-scheme";

// Read answers a variant holding the variant; SettingChanged gives it once wrapped.
QVariant unwrapped(QVariant value) {
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

}  // namespace

std::optional<bool> dark_of_portal_value(const QVariant& value) {
    const QVariant inner = unwrapped(value);
    bool ok = false;
    const uint scheme = inner.toUInt(&ok);
    if (!ok) return std::nullopt;
    if (scheme == 1) return true;
    if (scheme == 2) return false;
    // Any other number, 0 included, states no preference and leaves the decision to the palette.
    return std::nullopt;
}

bool dark_of_palette(const QPalette& palette) { return palette.color(QPalette::Window).lightnessF() < 0.5; }

SystemColorScheme::SystemColorScheme(QObject* parent) : QObject(parent) {}

void SystemColorScheme::start() {
    palette_dark_ = dark_of_palette(QGuiApplication::palette());
    // A filter on the application sees the events of its other objects too, hence the test for
    // qApp in eventFilter.
    qApp->installEventFilter(this);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // Subscribed before the read is sent, so a change made in between is not missed.
    bus.connect(desktop_portal_service, desktop_portal_path, portal_interface, QStringLiteral("SettingChanged"), this,
                SLOT(portal_setting_changed(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(desktop_portal_service, desktop_portal_path, portal_interface,
                                                       QStringLiteral("Read"));
    read << QString::fromLatin1(appearance_space) << QString::fromLatin1(scheme_key);
    // Asynchronous: a portal that has to be started must not hold up the first window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QVariant> reply = *call;
        // A failed read, such as a timeout after 5 seconds, leaves the palette's answer or an
        // already received change in force.
        if (!reply.isError()) set_portal(dark_of_portal_value(reply.value()));
        call->deleteLater();
    });
}

bool SystemColorScheme::dark() const { return portal_dark_.value_or(palette_dark_); }

void SystemColorScheme::portal_setting_changed(const QString& space, const QString& key, const QDBusVariant& value) {
    if (space == QLatin1String(appearance_space) && key == QLatin1String(scheme_key))
        set_portal(dark_of_portal_value(value.variant()));
}

void SystemColorScheme::set_portal(std::optional<bool> dark) {
    // Taken before the member changes, since recompute can only compare with the old answer if it
    // is handed in.
    const bool was_dark = this->dark();
    portal_dark_ = dark;
    recompute(was_dark);
}

void SystemColorScheme::recompute(bool was_dark) {
    if (dark() != was_dark) emit dark_changed(dark());
}

bool SystemColorScheme::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        const bool was_dark = dark();
        // Stored even while the portal decides; it then changes nothing visible, but is current
        // when the portal's preference goes away.
        palette_dark_ = dark_of_palette(QGuiApplication::palette());
        recompute(was_dark);
    }
    return false;
}

}  // namespace vantrel::gui
