// The three modal dialogs over a host whose controls stay enabled beneath
// them, as the main window's do: each opens with the focus on its entry, Tab
// and Shift+Tab go round its own controls only, and a key pressed while the
// focus was put behind it reaches the dialog, never the control beneath.
#include "gui/qt/support/qml_fixture.h"

#include <QTest>
#include <gtest/gtest.h>

namespace vantrel::gui {
namespace {

using testing::QmlWindow;

const char* host = R"(
    id: host
    property string which
    property int behind_presses: 0
    property int cancels: 0
    Row {
        DialogButton { objectName: 'before'; text: 'Before'; onClicked: host.behind_presses += 1 }
        DialogButton { objectName: 'behind'; text: 'Behind'; onClicked: host.behind_presses += 1 }
    }
    Component {
        id: password
        PasswordDialog { archive_name: 'a.zip'; onCancelled: host.cancels += 1 }
    }
    Component {
        id: replace
        ReplaceDialog { next_files_text: 'Do the same for the next file'; onClosed: host.cancels += 1 }
    }
    Component {
        id: reset
        ResetSettingsDialog { onCancelled: host.cancels += 1 }
    }
    Loader {
        anchors.fill: parent
        sourceComponent: host.which === 'password' ? password : host.which === 'replace' ? replace : reset
        onLoaded: item.take_focus()
    }
    DialogButton { objectName: 'after'; text: 'After'; onClicked: host.behind_presses += 1 }
)";

// The named part that holds the keyboard focus.
QString focused(const QmlWindow& w) {
    QQuickItem* item = w.window()->activeFocusItem();
    while (item && item->objectName().isEmpty()) item = item->parentItem();
    return item ? item->objectName() : QString();
}

TEST(ModalFocus, DialogsKeepTheKeyboardFromWhatTheyCover) {
    const struct {
        const char* which;
        QStringList round;  // the Tab stops from the entry on
    } cases[] = {
        {"password", {"password_dialog_field", "password_dialog_cancel", "password_dialog_ok"}},
        {"replace",
         {"replace_dialog_replace", "replace_dialog_apply_to_next_box", "replace_dialog_cancel",
          "replace_dialog_keep_both", "replace_dialog_skip"}},
        {"reset", {"reset_dialog_reset", "reset_dialog_cancel"}},
    };
    for (const auto& c : cases) {
        QmlWindow w(host);
        w.window()->setProperty("which", c.which);
        w.settle();
        EXPECT_EQ(focused(w), c.round[0]) << c.which;

        QStringList forward, backward;
        for (int i = 0; i < c.round.size(); ++i) {
            w.key(Qt::Key_Tab);
            forward << focused(w);
        }
        for (int i = 0; i < c.round.size(); ++i) {
            w.key(Qt::Key_Backtab);
            backward << focused(w);
        }
        QStringList expected_forward = c.round.mid(1) << c.round[0];
        QStringList expected_backward;
        for (int i = c.round.size() - 1; i >= 0; --i) expected_backward << c.round[i];
        EXPECT_EQ(forward, expected_forward) << c.which;
        EXPECT_EQ(backward, expected_backward) << c.which;

        // An assistive tool put the focus behind: Space does not press that
        // button, and Tab from there comes into the dialog.
        for (const char* under : {"behind", "after"}) {
            w.item(under)->forceActiveFocus();
            w.key(Qt::Key_Space);
            EXPECT_EQ(w.window()->property("behind_presses").toInt(), 0) << c.which << " " << under;
            w.item(under)->forceActiveFocus();
            w.key(Qt::Key_Tab);
            EXPECT_TRUE(c.round.contains(focused(w))) << c.which << " " << under << ": " << focused(w).toStdString();
        }
        // Escape answers at once, wherever the focus was put.
        const int cancels = w.window()->property("cancels").toInt();
        w.item("behind")->forceActiveFocus();
        w.key(Qt::Key_Escape);
        EXPECT_EQ(w.window()->property("cancels").toInt(), cancels + 1) << c.which;
    }
}

}  // namespace
}  // namespace vantrel::gui
