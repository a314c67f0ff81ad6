// The program's own accessible interface on the shared controls, offscreen:
// the enabled state each control draws, presses refused while disabled or
// under a dialog, texts a field offers and takes in one edit, a password that
// only shows its mask, a text without a text not shown, and the parent and
// place a secondary window gets.
#include "gui/qt/accessibility/own_accessibility.h"
#include "gui/qt/support/qml_fixture.h"
#include "gui/qt/shared/window_parent.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <gtest/gtest.h>

namespace vantrel::gui {
namespace {

using testing::QmlWindow;

QAccessibleInterface* face_of(QQuickItem* item) { return QAccessible::queryAccessibleInterface(item); }



void press(QQuickItem* item) {
    QAccessibleInterface* face = face_of(item);
    ASSERT_NE(face, nullptr);
    ASSERT_NE(face->actionInterface(), nullptr);
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

class OwnAccessibility : public ::testing::Test {
protected:
    void SetUp() override {
        install_own_accessibility();
        QAccessible::setActive(true);
    }
};

// Each shared control, enabled and not: the state told is the one drawn, and
// a press counts only while enabled.
TEST_F(OwnAccessibility, ControlsTellTheirEnabledStateAndRefuseDisabledPresses) {
    const char* controls[] = {
        "ToolButton { objectName: 'control'; text: 'Add'; onClicked: window.presses++ }",
        "DialogButton { objectName: 'control'; text: 'OK'; onClicked: window.presses++ }",
        "SettingsButton { objectName: 'control'; onClicked: window.presses++ }",
        "TabPart { objectName: 'control'; title: 'General'; onClicked: window.presses++ }",
        "DialogCheckBox { objectName: 'control'; text: 'Verify'; onToggled: window.presses++ }",
    };
    for (const char* control : controls) {
        for (const bool enabled : {true, false}) {
            QmlWindow w(QString("id: window\nproperty int presses: 0\n") + control);
            QQuickItem* item = w.item("control");
            item->setEnabled(enabled);
            w.settle();
            QAccessibleInterface* face = face_of(item);
            ASSERT_NE(face, nullptr) << control;
            EXPECT_EQ(face->state().disabled, !enabled) << control;
            EXPECT_FALSE(face->text(QAccessible::Name).isEmpty()) << control;
            press(item);
            w.settle();
            EXPECT_EQ(w.window()->property("presses").toInt(), enabled ? 1 : 0) << control << " enabled " << enabled;
        }
    }
}

// What a shown dialog covers is not showing and takes no press; the dialog's
// own controls are and do; once it goes, the covered ones come back.
TEST_F(OwnAccessibility, DialogCoversWhatIsBehindIt) {
    QmlWindow w(R"(
        id: window
        property int behind: 0
        property int inside: 0
        property bool asking: true
        DialogButton { objectName: 'behind'; text: 'Cancel'; onClicked: window.behind++ }
        Loader {
            anchors.fill: parent
            active: window.asking
            sourceComponent: Rectangle {
                Accessible.role: Accessible.Dialog
                Accessible.name: 'Question'
                DialogButton { objectName: 'inside'; text: 'Cancel'; onClicked: window.inside++ }
            }
        })");
    QQuickItem* behind = w.item("behind");
    EXPECT_TRUE(face_of(behind)->state().invisible);
    press(behind);
    press(w.item("inside"));
    EXPECT_FALSE(face_of(w.item("inside"))->state().invisible);
    w.settle();
    EXPECT_EQ(w.window()->property("behind").toInt(), 0);
    EXPECT_EQ(w.window()->property("inside").toInt(), 1);

    w.window()->setProperty("asking", false);
    w.settle();
    EXPECT_FALSE(face_of(behind)->state().invisible);
    press(behind);
    w.settle();
    EXPECT_EQ(w.window()->property("behind").toInt(), 1);
}

// A field reads, selects and takes a new text as one edit; a password field
// shows only its mask; a disabled field takes nothing; a label with no text
// is not shown.
TEST_F(OwnAccessibility, FieldsOfferTheirTextAndTakeOneEdit) {
    QmlWindow w(R"(
        id: window
        property int edits: 0
        TextField { objectName: 'field'; text: 'report'; Accessible.name: 'Name'; onTextChanged: window.edits++ }
        TextField { objectName: 'secret'; y: 40; echoMode: TextInput.Password; text: 'hunter2'
                    readonly property string accessible_label: 'Password'
                    Accessible.role: Accessible.EditableText }
        TextField { objectName: 'off'; y: 80; enabled: false; text: 'fixed'; Accessible.name: 'Off' }
        Text { objectName: 'empty'; y: 120; Accessible.role: Accessible.StaticText; Accessible.name: text })");
    QAccessibleInterface* field = face_of(w.item("field"));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->textInterface(), nullptr);
    ASSERT_NE(field->editableTextInterface(), nullptr);
    EXPECT_EQ(field->text(QAccessible::Name), "Name");
    EXPECT_EQ(field->textInterface()->text(0, -1), "report");
    EXPECT_TRUE(field->state().focusable);
    EXPECT_TRUE(field->actionInterface()->actionNames().contains(QAccessibleActionInterface::setFocusAction()));
    field->textInterface()->setSelection(0, 1, 4);
    EXPECT_EQ(w.item("field")->property("selectedText").toString(), "epo");
    const int before = w.window()->property("edits").toInt();
    field->editableTextInterface()->replaceText(0, 6, "summary");
    EXPECT_EQ(w.item("field")->property("text").toString(), "summary");
    EXPECT_EQ(w.window()->property("edits").toInt(), before + 1);
    field->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_TRUE(w.item("field")->hasActiveFocus());

    QAccessibleInterface* secret = face_of(w.item("secret"));
    ASSERT_NE(secret, nullptr);
    EXPECT_EQ(secret->text(QAccessible::Name), "Password");
    EXPECT_TRUE(secret->state().passwordEdit);
    EXPECT_EQ(secret->textInterface()->text(0, -1), QString(7, QChar(0x25CF)));
    EXPECT_EQ(secret->text(QAccessible::Value), QString(7, QChar(0x25CF)));

    ASSERT_NE(face_of(w.item("off")), nullptr);
    face_of(w.item("off"))->editableTextInterface()->replaceText(0, 5, "changed");
    EXPECT_EQ(w.item("off")->property("text").toString(), "fixed");

    ASSERT_NE(face_of(w.item("empty")), nullptr);
    EXPECT_TRUE(face_of(w.item("empty"))->state().invisible);
}

// A menu entry names its action's text and its shortcut as the Press key.
// (The bar's titles, whose interfaces Qt makes only for a live bus, are read
// by the AT-SPI walk.)
TEST_F(OwnAccessibility, MenuEntriesNameTheirShortcuts) {
    QmlWindow w(R"(
        Action { id: open_action; text: 'Open…'; shortcut: 'Ctrl+O' }
        Menu { MenuEntry { objectName: 'entry'; action: open_action } })");
    QQuickItem* entry = nullptr;
    for (QObject* object : w.window()->findChildren<QObject*>())
        if (object->objectName() == "entry") entry = qobject_cast<QQuickItem*>(object);
    ASSERT_NE(entry, nullptr);
    QAccessibleInterface* face = face_of(entry);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::MenuItem);
    EXPECT_EQ(face->text(QAccessible::Name), "Open…");
    EXPECT_EQ(face->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
              QStringList{"Ctrl+O"});
}

TEST(WindowParent, CentredOverTheParentAndKeptOnItsScreen) {
    struct Case {
        QRect parent;
        QSize size;
        QPoint at;
    };
    const QRect screen(0, 0, 1280, 800);
    for (const Case& c : {Case{{0, 0, 980, 660}, {760, 580}, {110, 40}},
                          Case{{100, 100, 400, 300}, {200, 100}, {200, 200}},
                          // Near the right and bottom edges: moved back inside.
                          Case{{1000, 700, 280, 100}, {600, 400}, {680, 400}},
                          // Larger than the room to the left and top: at the edge.
                          Case{{-200, -100, 300, 200}, {500, 400}, {0, 0}}}) {
        EXPECT_EQ(centred_over(c.parent, c.size, screen), c.at) << c.parent.x() << "," << c.parent.y();
    }
}

}  // namespace
}  // namespace vantrel::gui
