/*
 * Asks the desktop portal for files or a folder over the session bus and turns its asynchronous
 * replies into one call of the PortalAnswer. A PortalRequest subscribes to its Response signal,
 * then sends OpenFile; the call's reply only confirms the handle, and the choice arrives later in
 * response. A failed call, a Response and close() all end in finish, which answers the first time
 * and ignores the rest. The filter types must be registered with QtDBus before the call is sent.
 */
#include "gui/qt/choosers/portal_chooser.h"

#include "gui/qt/choosers/desktop_portal.h"

#include "gui/qt/shared/drop_filter.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <QVariantMap>
#include <QWindow>

namespace vantrel::gui::portal_wire {

// The portal's filter, a(sa(us)): a name and its (0 glob, pattern) conditions.
struct Condition {
    uint kind = 0;
    QString pattern;
};
struct Filter {
    QString name;
    QList<Condition> conditions;
};
using Filters = QList<Filter>;

// The begin and end calls make the fields one D-Bus structure, (us); the reading operator below
// must keep the order written here.
QDBusArgument& operator<<(QDBusArgument& out, const Condition& condition) {
    out.beginStructure();
    out << condition.kind << condition.pattern;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, Condition& condition) {
    in.beginStructure();
    in >> condition.kind >> condition.pattern;
    in.endStructure();
    return in;
}
QDBusArgument& operator<<(QDBusArgument& out, const Filter& filter) {
    out.beginStructure();
    out << filter.name << filter.conditions;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, Filter& filter) {
    in.beginStructure();
    in >> filter.name >> filter.conditions;
    in.endStructure();
    return in;
}

}  // namespace vantrel::gui::portal_wire

Q_DECLARE_METATYPE(vantrel::gui::portal_wire::Condition)
Q_DECLARE_METATYPE(vantrel::gui::portal_wire::Filter)

namespace vantrel::gui {

namespace {


void register_wire_types() {
    static const bool done = [] {
        qDBusRegisterMetaType<portal_wire::Condition>();
        qDBusRegisterMetaType<QList<portal_wire::Condition>>();
        qDBusRegisterMetaType<portal_wire::Filter>();
        qDBusRegisterMetaType<portal_wire::Filters>();
        return true;
    }();
    (void)done;
}

portal_wire::Filters wire_filters(const std::vector<ChooserFilter>& filters) {
    portal_wire::Filters list;
    for (const ChooserFilter& filter : filters) {
        portal_wire::Filter wire{filter.name, {}};
        // A filter named Archives with the patterns *.zip and *.rar becomes (Archives, [(0,
        // *.zip), (0, *.rar)]).
        for (const std::string& pattern : filter.patterns) wire.conditions.append({0, QString::fromStdString(pattern)});
        list.append(wire);
    }
    return list;
}

// The desktop puts its chooser over this window; an empty text where the
// window system has no handle the portal understands.
QString parent_window_id(QWindow* owner) {
    if (!owner || QGuiApplication::platformName() != QLatin1String("xcb")) return {};
    // The id is written in hexadecimal without a prefix: window 60817415 gives x11:3a00007.
    return QStringLiteral("x11:") + QString::number(owner->winId(), 16);
}

// One question in flight: listens on its request's Response signal (from
// before the call, as the portal asks of its callers) and answers once.
// Only the portal's own connection is heard: QtDBus matches a signal of a
// named service against the unique name that owns it, so another client on
// the bus cannot answer for the portal.
class PortalRequest : public QObject {
    Q_OBJECT

public:
    explicit PortalRequest(PortalAnswer answer) : answer_(std::move(answer)) {}

    // With no session bus the answer is given before ask_portal returns; finish only schedules the
    // deletion, so the returned pointer still points to a live object at that moment.
    void start(QWindow* owner, const ChooserQuestion& question, const QString& accept_label) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return finish(PortalOutcome::Failed, {});
        register_wire_types();
        const QString token = QStringLiteral("vantrel%1").arg(QRandomGenerator::global()->generate());
        QString sender = bus.baseService();
        // The portal builds the request path from the caller's unique name, without its colon and
        // with dots as underscores: :1.42 becomes 1_42, and with the token vantrel7 the path ends
        // in /request/1_42/vantrel7.
        sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0).replace(QLatin1Char('.'), QLatin1Char('_'));
        listen(QString::fromLatin1(desktop_portal_path) + QStringLiteral("/request/") + sender + QLatin1Char('/') + token);

        QVariantMap options;
        options.insert(QStringLiteral("handle_token"), token);
        options.insert(QStringLiteral("modal"), true);
        options.insert(QStringLiteral("directory"), question.mode == ChooserMode::Folder);
        options.insert(QStringLiteral("multiple"), question.mode == ChooserMode::FilesAndFolders);
        if (!accept_label.isEmpty()) options.insert(QStringLiteral("accept_label"), accept_label);
        if (!question.start.empty()) {
            // A byte string ending in NUL: the path exactly as the system has it.
            QByteArray folder = QByteArray::fromStdString(question.start.native());
            // QByteArray's own terminator is not counted in its size, so the NUL has to be
            // appended to go over the bus.
            folder.append('\0');
            options.insert(QStringLiteral("current_folder"), folder);
        }
        if (question.mode != ChooserMode::Folder && !question.filters.empty()) {
            const portal_wire::Filters filters = wire_filters(question.filters);
            options.insert(QStringLiteral("filters"), QVariant::fromValue(filters));
            options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filters.front()));
        }
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(desktop_portal_service), QString::fromLatin1(desktop_portal_path),
                                                           QStringLiteral("org.freedesktop.portal.FileChooser"),
                                                           QStringLiteral("OpenFile"));
        call << parent_window_id(owner) << question.title << options;
        // The watcher is a child of the request and the request is the connection's context, so
        // the reply handler cannot run after the request is gone.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
            const QDBusPendingReply<QDBusObjectPath> reply = *done;
            done->deleteLater();
            if (reply.isError()) return finish(PortalOutcome::Failed, {});
            // An older portal makes up its own handle.
            if (reply.value().path() != handle_) listen(reply.value().path());
        });
    }

public slots:
    // ask_portal returns a plain QObject, so callers reach this by name and it has to stay a slot.
    // Cancelled is answered at once, without waiting for the reply to Close.
    void close() {
        if (!answer_ || handle_.isEmpty()) return;
        QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
            QString::fromLatin1(desktop_portal_service), handle_, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close")));
        finish(PortalOutcome::Cancelled, {});
    }

private slots:
    void response(uint code, const QVariantMap& results) {
        // Every non-zero code counts as Cancelled; Failed is given only when there is no bus or
        // the OpenFile call itself errors.
        if (code != 0) return finish(PortalOutcome::Cancelled, {});
        // Decoded to bytes as a drop's URIs are: a name need not be UTF-8.
        std::string uris;
        for (const QString& uri : results.value(QStringLiteral("uris")).toStringList()) uris += uri.toStdString() + "\n";
        ChosenPaths paths = local_files_of_uri_list(uris);
        // A successful response that yields no local file is answered as Cancelled, so Chosen
        // comes with at least one path.
        finish(paths.empty() ? PortalOutcome::Cancelled : PortalOutcome::Chosen, std::move(paths));
    }

private:
    // Moves the subscription: the old path is dropped before the new one is taken, and handle_ is
    // also the path that close() and finish use.
    void listen(const QString& handle) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!handle_.isEmpty())
            bus.disconnect(QString::fromLatin1(desktop_portal_service), handle_, QStringLiteral("org.freedesktop.portal.Request"),
                           QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
        handle_ = handle;
        bus.connect(QString::fromLatin1(desktop_portal_service), handle_, QStringLiteral("org.freedesktop.portal.Request"),
                    QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
    }

    void finish(PortalOutcome outcome, ChosenPaths paths) {
        if (!answer_) return;
        // The callback leaves the member first, so a second ending finds answer_ empty; the
        // explicit null is needed because a moved-from std::function has an unspecified value.
        PortalAnswer answer = std::move(answer_);
        answer_ = nullptr;
        QDBusConnection::sessionBus().disconnect(QString::fromLatin1(desktop_portal_service), handle_,
                                                 QStringLiteral("org.freedesktop.portal.Request"),
                                                 QStringLiteral("Response"), this,
                                                 SLOT(response(uint, QVariantMap)));
        // Deferred because finish runs inside this object's own slots and handlers; the answer
        // comes last, from a local, so calling it touches no member.
        deleteLater();
        answer(outcome, std::move(paths));
    }

    PortalAnswer answer_;
    QString handle_;
};

}  // namespace

QObject* ask_portal(QWindow* owner, const ChooserQuestion& question, const QString& accept_label, PortalAnswer answer) {
    auto* request = new PortalRequest(std::move(answer));
    request->start(owner, question, accept_label);
    return request;
}

}  // namespace vantrel::gui

#include "portal_chooser.moc"
