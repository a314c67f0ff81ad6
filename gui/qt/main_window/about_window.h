// The About window: made on the first request and kept, shown again on
// every later one; Close only hides it. Its two links go to the opener the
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

// The program's web address, shown without a scheme.
inline constexpr const char* product_web_address = "vantrel.example.org";

class AboutLinks : public QObject {
    Q_OBJECT

public:
    explicit AboutLinks(std::function<void(const QUrl&)> open, QObject* parent = nullptr)
        : QObject(parent), open_(std::move(open)) {}

    Q_INVOKABLE void open_web_page() const;
    Q_INVOKABLE void open_toolkit_page() const;

private:
    std::function<void(const QUrl&)> open_;
};

class AboutWindow {
public:
    AboutWindow(QQmlEngine& engine, std::function<void(const QUrl&)> open_url);
    ~AboutWindow();

    // Creates it the first time; shows and raises it every time.
    Status show();
    QQuickWindow* window() const { return window_.get(); }

private:
    QQmlEngine& engine_;
    AboutLinks links_;
    std::unique_ptr<QQuickWindow> window_;
};

// The address the web-address line opens ("https://" and what it shows).
QUrl product_web_page();

}  // namespace vantrel::gui
