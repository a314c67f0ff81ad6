// The settings window made from the module, shown offscreen, with every
// callback recorded together with the bound value it could read at the time.
#pragma once

#include "gui/qt/settings_window/settings_window_state.h"
#include "gui/qt/shared/ui_process.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vantrel::testing {

// Each test gets a fresh engine, window and call log. The helpers send input or change properties
// and then settle, so a test acts, takes the recorded calls and compares them as strings. SetUp
// stops at its first failed assertion, and GoogleTest then skips the test body, which is why the
// helpers use window_ and state_ without checking them.
class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        QAccessible::setActive(true);
        gui::prepare_engine(engine_);
        auto made = gui::create_window(engine_, QStringLiteral("SettingsWindow.qml"));
        ASSERT_TRUE(made.ok()) << made.error().full_text();
        window_.reset(*made);
        state_ = gui::SettingsWindowState::of(window_.get());
        ASSERT_NE(state_, nullptr);
        // The handlers go in before the window is shown, so a callback fired while it appears is
        // recorded too and stays in calls_ until taken.
        record_callbacks();
        window_->show();
        window_->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        settle();
    }

    // Each call as "name" or "name=value", the value read from the window
    // state (a switch's property, a choice's index as passed).
    void record_callbacks() {
        // The inner lambdas keep name and property as bare pointers, so both must outlive the
        // window's callbacks; string literals do. The property is read when the callback runs,
        // giving for example "verify_first=on".
        auto flag = [this](const char* name, const char* property) {
            return [this, name, property] {
                calls_.push_back(std::string(name) + "=" + (state_->flag(property) ? "on" : "off"));
            };
        };
        // Records the index passed and the bound one side by side: choosing entry 2 gives
        // "language=2/2" if the property has already changed, and "language=2/0" if it still holds
        // 0.
        auto index = [this](const char* name, const char* property) {
            return [this, name, property](int value) {
                calls_.push_back(std::string(name) + "=" + std::to_string(value) + "/" +
                                 std::to_string(state_->property(property).toInt()));
            };
        };
        auto plain = [this](const char* name) { return [this, name] { calls_.push_back(name); }; };
        state_->set_handlers({
            .language_chosen = index("language", "language_choice"),
            .appearance_chosen = index("appearance", "appearance_choice"),
            .after_extracting_chosen = index("after", "after_extracting_choice"),
            .close_when_done_switched = flag("close_when_done", "close_when_done_on"),
            .verify_first_switched = flag("verify_first", "verify_first_on"),
            .remove_archive_switched = flag("remove_archive", "remove_archive_on"),
            .keep_free_edited =
                [this](const QString& text) {
                    // The text passed comes before the slash and the bound text after it, so a
                    // callback that runs ahead of its binding shows as two different halves.
                    calls_.push_back("keep_free=" + text.toStdString() + "/" +
                                     state_->property("keep_free_text").toString().toStdString());
                },
            .destination_chosen = index("destination", "destination_choice"),
            .choose_destination_folder_requested = plain("browse"),
            .existing_files_chosen = index("existing", "existing_files_choice"),
            .context_menu_switched = flag("context_menu", "context_menu_on"),
            .show_settings_file_requested = plain("show_file"),
            .reset_requested =
                [this] {
                    // This reads the window's own property, not the state's, to show whether the
                    // reset dialog was still open when the request arrived.
                    calls_.push_back(std::string("reset/") +
                                     (window_->property("reset_dialog_visible").toBool() ? "open" : "closed"));
                },
            .close_requested = plain("close"),
        });
    }

    QQuickItem* find(const char* name) const { return window_->findChild<QQuickItem*>(QString::fromLatin1(name)); }
    QQuickItem* item(const char* name) const {
        QQuickItem* found = find(name);
        if (!found) ADD_FAILURE() << "no item named " << name;
        return found;
    }
    // Sets a property of the window's root object, while set_state goes through the settings
    // state. The name must be one the window declares, since QObject::setProperty would otherwise
    // just add a dynamic property and no test failure would say so.
    void set_window(const char* name, const QVariant& value) {
        window_->setProperty(name, value);
        settle();
    }
    void set_state(const char* name, const QVariant& value) {
        state_->set(name, value);
        settle();
    }
    void click(QQuickItem* target) {
        // The item's centre is mapped to scene coordinates because the click is delivered to the
        // window, which then finds the item under that point.
        QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier,
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        settle();
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window_.get(), static_cast<Qt::Key>(key), modifiers);
        settle();
    }
    void type(const char* text) {
        // Sends one key click per character to whatever has the focus, so focus the field first.
        // Text must be Latin-1, as toLatin1() turns other characters into 0. Settling waits until
        // the whole text is in.
        for (const QChar c : QString::fromUtf8(text)) QTest::keyClick(window_.get(), c.toLatin1());
        settle();
    }
    void focus(QQuickItem* target) {
        target->forceActiveFocus(Qt::OtherFocusReason);
        settle();
    }
    void accessible_action(QQuickItem* target, const QString& action) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(target);
        // A failure returns from this helper only; the calling test goes on.
        ASSERT_TRUE(face && face->actionInterface());
        face->actionInterface()->doAction(action);
        settle();
    }
    QString accessible_name(QQuickItem* target) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(target);
        return face ? face->text(QAccessible::Name) : QString();
    }
    // The accessible name and selected state.
    std::pair<QString, bool> accessible_facts_of(const char* name) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item(name));
        if (!face) return {};
        return {face->text(QAccessible::Name), bool(face->state().selected)};
    }
    QQuickItem* focused() const { return window_->activeFocusItem(); }
    // The nearest named item around the focus.
    std::string focused_name() const {
        // Climbs from the focused item through its visual parents, since the focus often sits on
        // an unnamed inner part of a named control. With no focus, or no named ancestor, the
        // result is empty.
        for (QQuickItem* at = focused(); at; at = at->parentItem())
            if (!at->objectName().isEmpty()) return at->objectName().toStdString();
        return "";
    }
    QString text_of(const char* name) { return item(name)->property("text").toString(); }
    void settle() {
        // Each round runs events, then deferred deletes, which processEvents() leaves queued, then
        // layout. Later rounds pick up what earlier ones caused.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QQuickTest::qWaitForPolish(window_.get());
        }
    }
    // Hands over the log and leaves it empty, so the next check sees only calls made since this
    // one.
    std::vector<std::string> take_calls() { return std::exchange(calls_, {}); }

    // Declared before window_ so that it is destroyed after it: the window's QML objects need
    // their engine while they are torn down.
    QQmlEngine engine_;
    std::unique_ptr<QQuickWindow> window_;
    // Found from the window in SetUp and not deleted here.
    gui::SettingsWindowState* state_ = nullptr;
    std::vector<std::string> calls_;
};

}  // namespace vantrel::testing
