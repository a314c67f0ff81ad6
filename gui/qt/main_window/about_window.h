// The About window: made on the first request and kept, shown again on
// every later one; Close only hides it. Its links go to the opener the
// controller was given, so tests see them and nothing opens a browser.
#pragma once

#include "core/result.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

class QQmlEngine;
class QQuickWindow;

namespace vantrel::gui {

// The program's web address as the build was given it, without a scheme;
// empty when it has none, and then no window shows or opens one.
QString product_web_address();

// The page a web address names ("https://" and the address); empty for none.
QUrl web_page(const QString& address);

class AboutLinks : public QObject {
    Q_OBJECT

public:
    AboutLinks(std::function<void(const QUrl&)> open, QString web_address, QObject* parent = nullptr)
        : QObject(parent), open_(std::move(open)), web_address_(std::move(web_address)) {}

    Q_INVOKABLE void open_web_page() const;
    Q_INVOKABLE void open_toolkit_page() const;

private:
    std::function<void(const QUrl&)> open_;
    QString web_address_;
};

class AboutWindow {
public:
    AboutWindow(QQmlEngine& engine, std::function<void(const QUrl&)> open_url, QString web_address);
    ~AboutWindow();

    // Creates it the first time; shows and raises it every time.
    Status show();
    QQuickWindow* window() const { return window_.get(); }

private:
    QQmlEngine& engine_;
    QString web_address_;
    AboutLinks links_;
    std::unique_ptr<QQuickWindow> window_;
};

}  // namespace vantrel::gui
