#include "gui/qt/main_window/about_window.h"

#include "gui/qt/ui_process.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>

namespace vantrel::gui {

QUrl product_web_page() { return QUrl(QStringLiteral("https://") + QLatin1String(product_web_address)); }

void AboutLinks::open_web_page() const {
    if (open_) open_(product_web_page());
}

void AboutLinks::open_toolkit_page() const {
    if (open_) open_(QUrl(QStringLiteral("https://www.qt.io")));
}

AboutWindow::AboutWindow(QQmlEngine& engine, std::function<void(const QUrl&)> open_url)
    : engine_(engine), links_(std::move(open_url)) {}

AboutWindow::~AboutWindow() = default;

Status AboutWindow::show() {
    if (!window_) {
        Result<QQuickWindow*> made = create_window(
            engine_, QStringLiteral("AboutWindow.qml"),
            {{QStringLiteral("links"), QVariant::fromValue(static_cast<QObject*>(&links_))},
             {QStringLiteral("version_text"), QStringLiteral(VANTREL_VERSION)},
             {QStringLiteral("web_address"), QLatin1String(product_web_address)},
             {QStringLiteral("toolkit_version"), QString::fromLatin1(qVersion())}});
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
