// The program's own accessible interface on the shared controls, offscreen:
// the enabled state each control draws, presses refused while disabled or
// under a dialog, texts a field offers and takes in one edit, a password that
// only shows its mask, a text without a text not shown, and the parent and
// place a secondary window gets; and what a reader hears of a combo box's
// open list, the bars and gauges, a toggle, a pane and a list's rows.
#include "gui/qt/accessibility/own_accessibility.h"
#include "gui/qt/support/event_wait.h"
#include "gui/qt/support/qml_fixture.h"
#include "gui/qt/shared/window_parent.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QAccessibleValueInterface>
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

// Arrowing through an open list: the highlighted entry has the focus and the
// selection and says so, the box does not; once the list closes the box has
// the focus again. (Offscreen there is no bridge to take the events these
// changes send: the AT-SPI walk hears them.)
TEST_F(OwnAccessibility, AnOpenListTellsItsHighlightedEntry) {
    // Offscreen, Qt Quick gives a control no accessible settings of its own:
    // the entries say theirs, as the style's do on the bus.
    QmlWindow w(R"(
        ComboBox { id: box; objectName: 'box'; model: ['ZIP', '7z', 'tar.gz']
                   Accessible.role: Accessible.ComboBox; Accessible.name: 'Format'
                   delegate: ItemDelegate { required property int index; required property string modelData
                                            width: box.width; text: modelData
                                            highlighted: box.highlightedIndex === index
                                            Accessible.role: Accessible.ListItem; Accessible.name: text } })");
    QQuickItem* box = w.item("box");
    ASSERT_NE(face_of(box), nullptr);
    box->forceActiveFocus();
    w.settle();
    EXPECT_TRUE(face_of(box)->state().focused);
    w.key(Qt::Key_Space);
    const auto popup = box->property("popup").value<QObject*>();
    ASSERT_TRUE(testing::wait_until([&] { return popup->property("opened").toBool(); }));
    w.key(Qt::Key_Down);
    auto* list = popup->property("contentItem").value<QQuickItem*>();
    const auto entry = [list](int index) {
        QQuickItem* made = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, made), Q_ARG(int, index));
        return made ? face_of(made) : nullptr;
    };
    ASSERT_NE(entry(1), nullptr);
    EXPECT_EQ(entry(1)->text(QAccessible::Name), "7z");
    EXPECT_TRUE(entry(1)->state().focused);
    EXPECT_TRUE(entry(1)->state().selected);
    EXPECT_FALSE(entry(0)->state().focused);
    EXPECT_FALSE(entry(0)->state().selected);
    EXPECT_FALSE(face_of(box)->state().focused);
    EXPECT_EQ(box->property("currentIndex").toInt(), 0) << "arrowing chose an entry";

    w.key(Qt::Key_Escape);
    ASSERT_TRUE(testing::wait_until([&] { return !popup->property("visible").toBool(); }));
    EXPECT_TRUE(face_of(box)->state().focused);
}

// A bar's value is its fraction and its value text the percentage; a gauge
// that knows its share reads the same, one that does not is busy with no
// value; none of them offers an action of its own.
TEST_F(OwnAccessibility, BarsAndGaugesReadTheirValue) {
    QmlWindow w(R"(
        Column {
            ProgressMeter { objectName: 'meter'; width: 100; fraction: 0.364; label: '1 MB of 3 MB' }
            BusyIndicator { objectName: 'known'; property string label: 'Reading archive… 87%'
                            property real fraction: 0.87; property string value_text: 'In progress' }
            BusyIndicator { objectName: 'unknown'; property string label: 'Checking disk space…'
                            property real fraction: -1; property string value_text: 'In progress' }
        })");
    struct Case {
        const char* name;
        double value;
        double maximum;
        QString text;
        bool busy;
    };
    for (const Case& c : {Case{"meter", 0.364, 1, "36 %", false}, Case{"known", 0.87, 1, "87 %", false},
                          Case{"unknown", 0, 0, "In progress", true}}) {
        QAccessibleInterface* face = face_of(w.item(c.name));
        ASSERT_NE(face, nullptr) << c.name;
        EXPECT_EQ(face->role(), QAccessible::ProgressBar) << c.name;
        ASSERT_NE(face->valueInterface(), nullptr) << c.name;
        EXPECT_NEAR(face->valueInterface()->currentValue().toDouble(), c.value, 1e-6) << c.name;
        EXPECT_EQ(face->valueInterface()->maximumValue().toDouble(), c.maximum) << c.name;
        EXPECT_EQ(face->text(QAccessible::Value), c.text) << c.name;
        EXPECT_EQ(face->text(QAccessible::Description), c.text) << c.name;
        EXPECT_EQ(face->state().busy, c.busy) << c.name;
        ASSERT_NE(face->actionInterface(), nullptr) << c.name;
        EXPECT_TRUE(face->actionInterface()->actionNames().isEmpty()) << c.name;
    }
}

// Only the real default reports it: a toggle drawn highlighted while on is
// checked; a pane around the focused field does not report the focus, nor
// the field once its window is hidden; a list's rows scrolled out of its view
// are not showing.
TEST_F(OwnAccessibility, OneDefaultTheFocusOnceAndOnlyRowsInView) {
    QmlWindow w(R"(
        Column {
            DialogButton { objectName: 'extract'; text: 'Extract'; highlighted: true }
            ToolButton { objectName: 'info'; text: 'Info'; highlighted: true
                         Accessible.checkable: true; Accessible.checked: true }
            ScrollView { objectName: 'pane'; width: 200; height: 40; Accessible.role: Accessible.Pane
                         TextField { objectName: 'field'; Accessible.name: 'Name' } }
            ListView { objectName: 'rows'; width: 200; height: 100; model: 20; cacheBuffer: 200
                       delegate: ItemDelegate { width: 200; height: 30
                                                text: 'row ' + index; Accessible.role: Accessible.ListItem
                                                Text { objectName: 'cell'; text: '7 B'
                                                       Accessible.role: Accessible.StaticText; Accessible.name: text } } }
        })");
    EXPECT_TRUE(face_of(w.item("extract"))->state().defaultButton);
    EXPECT_FALSE(face_of(w.item("info"))->state().defaultButton);
    EXPECT_TRUE(face_of(w.item("info"))->state().checked);

    w.item("field")->forceActiveFocus();
    w.settle();
    ASSERT_NE(face_of(w.item("pane")), nullptr);
    EXPECT_FALSE(face_of(w.item("pane"))->state().focused);
    EXPECT_TRUE(face_of(w.item("field"))->state().focused);
    // Hidden, the window keeps its focus item; it neither shows nor has the focus.
    w.window()->hide();
    w.settle();
    EXPECT_TRUE(face_of(w.item("field"))->state().invisible);
    EXPECT_FALSE(face_of(w.item("field"))->state().focused);
    w.window()->show();
    w.settle();

    QQuickItem* rows = w.item("rows");
    const auto row = [rows](int index) {
        QQuickItem* made = nullptr;
        QMetaObject::invokeMethod(rows, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, made), Q_ARG(int, index));
        return made ? face_of(made) : nullptr;
    };
    // A row's parts show exactly when the row does.
    const auto cell = [rows](int index) {
        QQuickItem* made = nullptr;
        QMetaObject::invokeMethod(rows, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, made), Q_ARG(int, index));
        QQuickItem* part = made ? made->findChild<QQuickItem*>("cell") : nullptr;
        return part ? face_of(part) : nullptr;
    };
    ASSERT_NE(row(0), nullptr);
    EXPECT_FALSE(row(0)->state().invisible);
    EXPECT_FALSE(cell(0)->state().invisible);
    EXPECT_FALSE(row(3)->state().invisible);  // partly in view
    EXPECT_FALSE(cell(3)->state().invisible);
    // Made beyond the view, in the list's cache.
    ASSERT_NE(row(5), nullptr);
    EXPECT_TRUE(row(5)->state().invisible);
    EXPECT_TRUE(cell(5)->state().invisible);
    // Scrolled: the rows now in view show, those the list keeps above or below do not.
    rows->setProperty("contentY", 150);
    w.settle();
    ASSERT_NE(row(5), nullptr);
    EXPECT_FALSE(row(5)->state().invisible);
    EXPECT_FALSE(cell(5)->state().invisible);
    for (const int index : {0, 1, 2, 3, 4, 10, 11}) {
        if (QAccessibleInterface* kept = row(index)) {
            EXPECT_TRUE(kept->state().invisible) << index;
            EXPECT_TRUE(cell(index)->state().invisible) << index;
        }
    }
}

// A part with no name of its own is named by what it belongs to, and what is
// only drawn is left off: a list's scroll bar reads the list's name, its
// scroll indicator and a separator are no children of it.
TEST_F(OwnAccessibility, PartsNamedByWhatTheyBelongToAndDecorationLeftOff) {
    QmlWindow w(R"(
        ListView { objectName: 'files'; width: 200; height: 100; model: 20
                   Accessible.role: Accessible.List; Accessible.name: '/home/a'
                   delegate: Text { text: 'row ' + index; height: 30 }
                   ScrollBar.vertical: ScrollBar { objectName: 'bar'; Accessible.role: Accessible.ScrollBar }
                   ScrollIndicator.horizontal: ScrollIndicator { objectName: 'indicator'
                                                                 Accessible.role: Accessible.Indicator }
                   MenuSeparator { objectName: 'separator'; Accessible.role: Accessible.Separator } })");
    QAccessibleInterface* list = face_of(w.item("files"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(face_of(w.item("bar"))->text(QAccessible::Name), "/home/a");
    EXPECT_GE(list->indexOfChild(face_of(w.item("bar"))), 0);
    EXPECT_LT(list->indexOfChild(face_of(w.item("indicator"))), 0);
    EXPECT_LT(list->indexOfChild(face_of(w.item("separator"))), 0);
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
