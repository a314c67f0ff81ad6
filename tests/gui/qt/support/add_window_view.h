// The Add window as the program makes it, shown offscreen, with its parts
// found by objectName and its signals counted.
#pragma once

#include "gui/qt/accessibility/own_accessibility.h"
#include "gui/qt/support/qml_fixture.h"
#include "gui/qt/shared/ui_process.h"

#include <QAccessible>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

#include <memory>

namespace vantrel::testing {

// Owns an engine and the window made from it. The constructor creates the window hidden, so a test
// can set properties before show(). The methods that change something or send input end with
// settle(), so their results can be read as soon as they return.
class AddWindowView {
public:
    AddWindowView() {
        gui::install_own_accessibility();
        gui::prepare_engine(engine_);
        Result<QQuickWindow*> made = gui::create_window(engine_, QStringLiteral("AddWindow.qml"));
        if (!made.ok()) {
            // ADD_FAILURE records the error without returning, since the fatal ASSERT macros
            // cannot be used in a constructor. window() is null afterwards.
            ADD_FAILURE() << made.error().full_text();
            return;
        }
        window_.reset(*made);
    }
    void show() {
        window_->show();
        window_->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        settle();
    }

    QQuickWindow* window() const { return window_.get(); }
    QQuickItem* find(const QString& name) const { return window_->findChild<QQuickItem*>(name); }
    // Like find(), but a missing item also counts as a test failure.
    QQuickItem* item(const QString& name) const {
        QQuickItem* found = find(name);
        if (!found) ADD_FAILURE() << "no item named " << name.toStdString();
        return found;
    }
    QVariant get(const char* name) const { return window_->property(name); }
    void set(const char* name, const QVariant& value) {
        window_->setProperty(name, value);
        settle();
    }
    void key(int key) {
        QTest::keyClick(window_.get(), static_cast<Qt::Key>(key));
        settle();
    }
    void click(QQuickItem* item) {
        QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        settle();
    }
    // Handling one round can post new events or ask for another layout, hence three rounds.
    void settle() const {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            // processEvents() alone leaves deferred deletes pending.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (window_->isVisible()) QQuickTest::qWaitForPolish(window_.get());
        }
    }

private:
    QQmlEngine engine_;
    // Declared after the engine so that it is destroyed first, while the engine still exists.
    std::unique_ptr<QQuickWindow> window_;
};

}  // namespace vantrel::testing
