#include "gui/qt/main_window/about_window.h"

#include <QGuiApplication>
#include <QQmlComponent>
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
        QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/Vantrel/AboutWindow.qml")));
        if (!component.isReady()) {
            return EngineError(ErrorKind::Message, component.errorString().trimmed().toStdString())
                .add_context("creating the About window");
        }
        QObject* object = component.createWithInitialProperties({
            {QStringLiteral("links"), QVariant::fromValue(static_cast<QObject*>(&links_))},
            {QStringLiteral("version_text"), QStringLiteral(VANTREL_VERSION)},
            {QStringLiteral("web_address"), QLatin1String(product_web_address)},
            {QStringLiteral("toolkit_version"), QString::fromLatin1(qVersion())},
        });
        auto* window = qobject_cast<QQuickWindow*>(object);
        if (!window) {
            delete object;
            return EngineError(ErrorKind::Message, "the About window could not be made");
        }
        window_.reset(window);
    }
    window_->show();
    // The offscreen platform warns on a raise; it has no stack to raise in.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) window_->raise();
    window_->requestActivate();
    return {};
}

}  // namespace vantrel::gui
