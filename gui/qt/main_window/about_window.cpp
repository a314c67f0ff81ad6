/*
 * Builds the About window from QML on the first show and brings that same window forward on later
 * ones. The QML gets its texts and the links object as properties at creation, and a click on a
 * link goes through that object to the opener passed in.
 */
#include "gui/qt/main_window/about_window.h"

#include "gui/qt/shared/ui_process.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>

namespace vantrel::gui {

QString product_web_address() { return QStringLiteral(VANTREL_WEB_ADDRESS); }

QUrl web_page(const QString& address) {
    return address.isEmpty() ? QUrl() : QUrl(QStringLiteral("https://") + address);
}

void AboutLinks::open_web_page() const {
    if (open_ && !web_address_.isEmpty()) open_(web_page(web_address_));
}

void AboutLinks::open_toolkit_page() const {
    if (open_) open_(QUrl(QStringLiteral("https://www.qt.io")));
}

// The address is copied into web_address_ before the parameter is moved into links_; this relies
// on web_address_ being declared first.
AboutWindow::AboutWindow(QQmlEngine& engine, std::function<void(const QUrl&)> open_url, QString web_address)
    : engine_(engine), web_address_(web_address), links_(std::move(open_url), std::move(web_address)) {}

AboutWindow::~AboutWindow() = default;

Status AboutWindow::show() {
    if (!window_) {
        Result<QQuickWindow*> made = create_window(
            engine_, QStringLiteral("AboutWindow.qml"),
            {{QStringLiteral("links"), QVariant::fromValue(static_cast<QObject*>(&links_))},
             {QStringLiteral("version_text"), QStringLiteral(VANTREL_VERSION)},
             {QStringLiteral("web_address"), web_address_},
             {QStringLiteral("toolkit_version"), QString::fromLatin1(qVersion())}});
        // On failure window_ stays empty, so the next call tries to create it again.
        if (!made.ok()) return std::move(made).error();
        window_.reset(*made);
    }
    window_->show();
    // The offscreen platform warns on a raise; it has no stack to raise in.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) window_->raise();
    window_->requestActivate();
    return {};
}

}  // namespace vantrel::gui
