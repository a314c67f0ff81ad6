/*
 * Wraps a QML fragment in a Window, builds it with the fixture's own engine and drives it with
 * synthetic mouse and key events. Input is sent to the window and not to an item, so the window
 * has to be exposed and laid out first. The constructor waits for that, and each click or key
 * press settles afterwards, so a test reads the state after its effects.
 */
#include "gui/qt/support/qml_fixture.h"

#include "gui/qt/shared/ui_process.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQmlComponent>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

namespace vantrel::testing {

QmlWindow::QmlWindow(const QString& body, int width, int height) {
    gui::prepare_engine(engine_);
    // Both arg() calls apply to the leading literal before body is appended, so a %1 inside the
    // snippet stays as written.
    const QString source = QStringLiteral(
                               "import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\nimport Vantrel\n"
                               "Window {\n width: %1\n height: %2\n visible: true\n")
                               .arg(width)
                               .arg(height) +
                           body + QStringLiteral("\n}\n");
    QQmlComponent component(&engine_);
    component.setData(source.toUtf8(), QUrl(QStringLiteral("qrc:/test/Snippet.qml")));
    QObject* object = component.create();
    window_.reset(qobject_cast<QQuickWindow*>(object));
    if (!window_) {
        // A snippet with an error leaves object null, and deleting null does nothing; an object
        // that is no window was not taken by window_, so it is deleted here.
        delete object;
        ADD_FAILURE() << "QML snippet failed: " << component.errorString().toStdString();
        return;
    }
    window_->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    settle();
}

QmlWindow::~QmlWindow() = default;

QQuickItem* QmlWindow::find(const QString& name) const {
    if (!window_) return nullptr;
    return window_->findChild<QQuickItem*>(name);
}

QQuickItem* QmlWindow::item(const QString& name) const {
    QQuickItem* found = find(name);
    if (!found) ADD_FAILURE() << "no item named " << name.toStdString();
    return found;
}

void QmlWindow::click(QQuickItem* item) const { click(item, QPointF(item->width() / 2, item->height() / 2)); }

void QmlWindow::click(QQuickItem* item, QPointF at) const {
    const QPoint point = item->mapToScene(at).toPoint();
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, point);
    settle();
}

void QmlWindow::key(int key) const {
    QTest::keyClick(window_.get(), static_cast<Qt::Key>(key));
    settle();
}

void QmlWindow::settle() const {
    // One pass can queue work for the next, so the round is repeated a fixed three times.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        // Parts a Loader dropped go with their deferred delete.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (window_) QQuickTest::qWaitForPolish(window_.get());
    }
}

AccessibleFacts accessible_facts(QQuickItem* item) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
    if (!face) {
        ADD_FAILURE() << "no accessible interface";
        return {};
    }
    const QAccessible::State state = face->state();
    // Filled by position: the order must match the fields of AccessibleFacts, where two swapped
    // bools would still compile.
    return {static_cast<int>(face->role()), face->text(QAccessible::Name), face->text(QAccessible::Description),
            bool(state.checkable), bool(state.checked), bool(state.focusable), bool(state.selectable),
            bool(state.selected), bool(state.invisible)};
}

void accessible_press(QQuickItem* item) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
    // A failed assertion returns from this function only, and nothing settles here, so the caller
    // does that before reading the effect.
    ASSERT_TRUE(face && face->actionInterface());
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

}  // namespace vantrel::testing
