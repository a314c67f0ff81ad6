// The Add window's frame and pages offscreen: which page exists, the form's
// rules, layout, keys and accessibility, the progress bar and the result pages.
#include "gui/qt/support/add_window_view.h"
#include "gui/qt/shared/texts.h"
#include "gui/qt/appearance/theme.h"

#include <QAccessibleValueInterface>
#include <QQmlProperty>
#include <QSignalSpy>

#include <vector>

namespace vantrel::gui {
namespace {

using testing::AddWindowView;

// A property that is missing or holds no colour gives an invalid QColor, so a comparison with a
// theme colour fails instead of passing by accident.
QColor colour_of(QQuickItem* item) { return item->property("color").value<QColor>(); }

// Qt keeps the returned interface in its own cache, so callers hold it as a plain pointer and must
// not delete it.
QAccessibleInterface* face_of(QQuickItem* item) { return QAccessible::queryAccessibleInterface(item); }

// Climbs the visual parents, which may differ from the QObject owners. The page itself counts as
// inside; a null object, or one that is not a QQuickItem, gives false.
bool lies_in(QObject* object, QQuickItem* page) {
    for (auto* item = qobject_cast<QQuickItem*>(object); item; item = item->parentItem())
        if (item == page) return true;
    return false;
}

// The accessible nodes of `page` in reading order, as (role, name), walked
// from the window (containers without a role have no node of their own).
void collect_nodes(QAccessibleInterface* face, QQuickItem* page, std::vector<std::pair<int, QString>>& out) {
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface* child = face->child(i);
        // A face may report a child it cannot hand out, so a null is passed over rather than
        // ending the walk.
        if (!child) continue;
        const QAccessible::Role role = child->role();
        // These roles are the leaves of the walk: once one is met, nothing below it is visited, so
        // the inner parts of a combo box or a button add no nodes of their own.
        if (role == QAccessible::StaticText || role == QAccessible::AlertMessage || role == QAccessible::EditableText ||
            role == QAccessible::ComboBox || role == QAccessible::Button || role == QAccessible::ProgressBar) {
            // The walk covers the whole window, so it also meets nodes outside the page, such as
            // the summary line, which exists even when no page does. They are dropped here.
            if (lies_in(child->object(), page)) out.emplace_back(role, child->text(QAccessible::Name));
        } else {
            // A container is entered whether or not it lies in the page, since the page itself is
            // found somewhere below such containers.
            collect_nodes(child, page, out);
        }
    }
}

// The page must already be in a window, because the walk starts at that window's face. The result
// is compared whole, so a missing, extra or misplaced node fails the test that asks for it.
std::vector<std::pair<int, QString>> nodes_of(QQuickItem* page) {
    std::vector<std::pair<int, QString>> nodes;
    collect_nodes(QAccessible::queryAccessibleInterface(page->window()), page, nodes);
    return nodes;
}

// Shows a fresh window for each test and puts back the theme and language afterwards. Tests drive
// the window by setting its properties through view_, then read the items, accessible faces and
// signals that result. An item pointer is good only until its page is left, so tests look items up
// again after a page change.
class AddWindowPages : public ::testing::Test {
protected:
    void SetUp() override {
        // Switched on before the window is shown, since Qt sends accessibility updates only while
        // accessibility is active, and no assistive tool is there to ask for it.
        QAccessible::setActive(true);
        view_.show();
    }
    // The theme and the texts are single instances shared by the whole test process, so a test
    // that ends dark or in Thai would change what the next one sees. This also runs after a failed
    // ASSERT, and while view_ is still alive.
    void TearDown() override {
        Theme::instance().set_color_scheme(0);
        Texts::instance().set_language(ui_english);
    }
    // Passes an explicit scheme both ways: 1 for dark and 2 for light. The 0 that TearDown sets is
    // neither of them, so a test that checks light colours calls dark(false) rather than relying
    // on the initial state.
    void dark(bool on) {
        Theme::instance().set_color_scheme(on ? 1 : 2);
        view_.settle();
    }
    // Switches the shared texts while the window is up, so labels have to follow in place; nothing
    // here makes the page again.
    void thai(bool on) {
        Texts::instance().set_language(on ? ui_thai : ui_english);
        view_.settle();
    }
    // GoogleTest builds a new fixture for each test, so page, names and choices start from the
    // window's defaults and nothing typed in one test reaches another.
    AddWindowView view_;
};

// Uses its own view without the fixture because it checks the state before the first show: the
// form page already exists then, and the window has its starting size.
TEST(AddWindowFrame, StartsOnTheFormWithItsDefaults) {
    AddWindowView view;  // not shown yet
    EXPECT_NE(view.find("form_page"), nullptr);
    EXPECT_EQ(view.get("page").toInt(), 0);
    EXPECT_EQ(view.get("format_index").toInt(), 0);
    EXPECT_EQ(view.get("compression_index").toInt(), 2);
    EXPECT_EQ(view.window()->width(), 480);
    EXPECT_EQ(view.window()->height(), 330);
    EXPECT_EQ(view.window()->minimumWidth(), 440);
}

// Checks that a page's items exist only while its number is set, by looking up all four names
// after each change.
TEST_F(AddWindowPages, PageChoosesTheOneLivePage) {
    const char* names[] = {"form_page", "progress_page", "success_page", "failure_page"};
    struct Case {
        int page;
        int live;  // index into names, -1 for none
    };
    // Numbers outside 0 to 3 are valid input and leave no page: for page 4 live is -1, which
    // equals no i from 0 to 3, so all four lookups must give null while the summary line stays
    // visible. The order mixes steps forward, back and out of range.
    for (const Case& c : {Case{1, 1}, Case{0, 0}, Case{4, -1}, Case{-1, -1}, Case{3, 3}, Case{2, 2}, Case{0, 0}}) {
        view_.set("page", c.page);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(view_.find(names[i]) != nullptr, i == c.live) << c.page << " " << names[i];
        EXPECT_TRUE(view_.item("summary_line")->isVisible());
    }
    // Writing the value it holds rebuilds nothing; leaving and coming back does.
    QQuickItem* form = view_.item("form_page");
    // The same pointer before and after shows that the form was kept, not replaced by an equal
    // one.
    view_.set("page", 0);
    EXPECT_EQ(view_.item("form_page"), form);
    view_.set("page", 1);
    view_.set("page", 0);
    // From here the old pointer is not used: the form it named went away with page 1, and a new
    // form could even be given the same address.
    EXPECT_NE(view_.find("form_page"), nullptr);
}

// Leaving page 0 destroys the controls, so the values have to live in the window's properties and
// be read from there when the form is made again. All four are set away from their defaults, so a
// control that merely started afresh would fail.
TEST_F(AddWindowPages, FormComesBackWithTheValuesTheWindowHolds) {
    view_.set("archive_name", "photos");
    view_.set("format_index", 1);
    view_.set("compression_index", 3);
    view_.set("password", "pw");
    view_.set("page", 1);
    view_.set("page", 0);
    EXPECT_EQ(view_.item("name_field")->property("text").toString(), "photos");
    EXPECT_EQ(view_.item("format_combo")->property("currentIndex").toInt(), 1);
    EXPECT_EQ(view_.item("compression_combo")->property("currentIndex").toInt(), 3);
    EXPECT_EQ(view_.item("password_field")->property("text").toString(), "pw");
}

TEST_F(AddWindowPages, SummaryIsElidedButNamedWholeAndFollowsTheTheme) {
    const QString summary = QString("report with a long name ").repeated(8) + ".pdf (+2)";
    view_.set("source_summary", summary);
    QQuickItem* line = view_.item("summary_line");
    EXPECT_TRUE(line->property("truncated").toBool());
    // Elision affects the drawing alone: a screen reader still gets the full summary, with the
    // ending that the eye cannot see.
    EXPECT_EQ(face_of(line)->text(QAccessible::Name), summary);
    EXPECT_NEAR(line->mapToItem(view_.window()->contentItem(), QPointF(0, 0)).x(), 20, 0.5);
    EXPECT_NEAR(line->width(), view_.window()->width() - 40, 0.5);

    view_.set("source_summary", "");
    // With no text the line must still take up height, so the page below does not move up when the
    // summary is empty.
    EXPECT_GT(line->height(), 0);

    for (const auto& [on, background, text] : {std::tuple{false, 0xFFFFFFFFu, 0x2B3445FFu},
                                               std::tuple{true, 0x070B14FFu, 0xC9D2E0FFu}}) {
        dark(on);
        EXPECT_EQ(view_.window()->color(), Theme::rgba(background));
        EXPECT_EQ(colour_of(line), Theme::rgba(text));
    }
    // Thai comes first because the title starts in English: the first pass proves that it changes,
    // the second that it changes back.
    for (const auto& [on, title] : {std::pair{true, "เพิ่มเข้าไฟล์บีบอัด"}, std::pair{false, "Add to archive"}}) {
        thai(on);
        EXPECT_EQ(view_.window()->title(), QString::fromUtf8(title));
    }
}

// The rule under test: the name must not be empty, and in a locked window there must also be a
// password and a format that takes one. Formats 0 and 1 take a password, 2 and 3 do not, so a
// locked window with "pw" and format 2 stays disabled.
TEST_F(AddWindowPages, CreateIsEnabledByNameAndInALockedWindowByPassword) {
    struct Case {
        const char* name;
        bool locked;
        const char* password;
        int format;
        bool enabled;
    };
    // A name of three blanks counts as a name. An unlocked window ignores the password, so "pw"
    // with format 3 is enabled even though that format cannot use it.
    for (const Case& c : {Case{"", false, "", 0, false}, Case{"a", false, "", 0, true}, Case{"   ", false, "", 0, true},
                          Case{"a", false, "pw", 3, true}, Case{"a", true, "", 0, false}, Case{"a", true, "pw", 0, true},
                          Case{"a", true, "pw", 1, true}, Case{"a", true, "pw", 2, false}, Case{"", true, "pw", 0, false}}) {
        // The properties are set one by one and pass through mixed states, but the button is read
        // after the last of them, so the order does not matter.
        view_.set("archive_name", c.name);
        view_.set("locked", c.locked);
        view_.set("password", c.password);
        view_.set("format_index", c.format);
        EXPECT_EQ(view_.item("create_button")->isEnabled(), c.enabled)
            << "'" << c.name << "' locked " << c.locked << " password '" << c.password << "' format " << c.format;
    }
}

TEST_F(AddWindowPages, PasswordFieldFollowsTheFormatAndKeepsWhatWasTyped) {
    QQuickItem* field = view_.item("password_field");
    field->forceActiveFocus();
    // Real key events go to the focused item, so this tests the way from the field to the window's
    // property; the other direction is covered by the test above that rebuilds the form.
    for (char c : std::string("secret")) QTest::keyClick(view_.window(), c);
    view_.settle();
    EXPECT_EQ(view_.get("password").toString(), "secret");
    struct Case {
        int format;
        bool thai;
        bool enabled;
        const char* placeholder;
    };
    // The formats run 1, 2, 3, 0, so the field is disabled for two cases and then enabled again.
    // The typed text must survive all of it, and the placeholder must be empty in Thai too once a
    // password is possible.
    for (const Case& c : {Case{1, false, true, ""}, Case{2, false, false, "Not available for this format"},
                          Case{3, true, false, "รูปแบบนี้ใส่รหัสผ่านไม่ได้"}, Case{0, true, true, ""}}) {
        thai(c.thai);
        view_.set("format_index", c.format);
        EXPECT_EQ(field->isEnabled(), c.enabled) << c.format;
        EXPECT_EQ(field->property("placeholderText").toString(), QString::fromUtf8(c.placeholder)) << c.format;
        EXPECT_EQ(field->property("text").toString(), "secret");
        EXPECT_EQ(view_.get("password").toString(), "secret");
        // The accessible state is checked apart from isEnabled, since a tool relies on it to tell
        // that the field cannot be used.
        EXPECT_EQ(face_of(field)->state().disabled, !c.enabled);
    }
}

TEST_F(AddWindowPages, PasswordIsNeverToldToAssistiveTools) {
    view_.set("password", "hunter2");
    QAccessibleInterface* face = face_of(view_.item("password_field"));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::EditableText);
    EXPECT_TRUE(face->state().passwordEdit);
    EXPECT_EQ(face->text(QAccessible::Name), "Password");
    // A leak could come through any of these texts, not just the value, so each one is searched
    // for the password.
    for (QAccessible::Text which : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
        EXPECT_FALSE(face->text(which).contains("hunter2")) << which;
    // The text a tool reads is one mask character per character; what it
    // writes is the password.
    ASSERT_NE(face->textInterface(), nullptr);
    // "hunter2" has 7 characters, so 7 mask characters are read. The length is thus told, but none
    // of the characters.
    EXPECT_EQ(face->textInterface()->text(0, -1), QString(7, QChar(0x25CF)));
    ASSERT_NE(face->editableTextInterface(), nullptr);
    // The range 0 to 7 covers the whole old password, so the new one replaces it instead of being
    // inserted. "s3cret" then reads back as 6 mask characters, while the window holds the plain
    // text.
    face->editableTextInterface()->replaceText(0, 7, "s3cret");
    EXPECT_EQ(view_.get("password").toString(), "s3cret");
    EXPECT_EQ(face->textInterface()->text(0, -1), QString(6, QChar(0x25CF)));
}

// New labels replace the entries of the boxes while the form is up, which could reset a box to its
// first entry. The index must stay at 3 and the shown text become the Thai name of that same
// entry.
TEST_F(AddWindowPages, LanguageRelabelsTheFormAndKeepsTheChoices) {
    view_.set("compression_index", 3);
    thai(true);
    EXPECT_EQ(view_.item("compression_combo")->property("displayText").toString(), QString::fromUtf8("เล็กที่สุด"));
    EXPECT_EQ(view_.item("compression_combo")->property("currentIndex").toInt(), 3);
    EXPECT_EQ(view_.item("name_label")->property("text").toString(), QString::fromUtf8("ชื่อไฟล์บีบอัด"));
    EXPECT_EQ(view_.item("create_button")->property("text").toString(), QString::fromUtf8("สร้างไฟล์บีบอัด"));
    // Still in Thai here: the format is shown as its plain extension in this language as well.
    view_.set("format_index", 3);
    EXPECT_EQ(view_.item("format_combo")->property("displayText").toString(), "tar.zst");
}

// Whenever the form is made a field has the focus: the name, or the password
// in a locked window.
TEST_F(AddWindowPages, AFieldHasTheFocusWheneverTheFormIsMade) {
    EXPECT_TRUE(view_.item("name_field")->hasActiveFocus());
    for (bool locked : {false, true}) {
        // The lock is changed while a form is up, but the focus is checked after the form has been
        // made again, once from the failure page, which takes the focus for its own button, and
        // once from the progress page.
        view_.set("locked", locked);
        const char* field = locked ? "password_field" : "name_field";
        for (int away : {3, 1}) {
            view_.set("page", away);
            view_.set("page", 0);
            EXPECT_TRUE(view_.item(field)->hasActiveFocus()) << field << " after page " << away;
        }
    }
}

// The name arrives after the form is made, or is there when it is made again:
// either way it is selected (less an archive extension typed into it), so
// typing replaces it; a name the user typed keeps his selection.
TEST_F(AddWindowPages, TheNameIsSelectedSoTypingReplacesIt) {
    QQuickItem* field = view_.item("name_field");
    view_.set("archive_name", "photos");
    EXPECT_EQ(field->property("selectedText").toString(), "photos");
    // The part after the last dot is not cut blindly: ".4" is no archive extension, so the whole
    // name is selected.
    view_.set("archive_name", "webshop-2.4");
    EXPECT_EQ(field->property("selectedText").toString(), "webshop-2.4");
    // One key replaces the whole selection, so the name becomes "x"; without the selection the old
    // name would remain around it.
    QTest::keyClick(view_.window(), 'x');
    view_.settle();
    EXPECT_EQ(view_.get("archive_name").toString(), "x");
    view_.set("page", 3);
    // No form exists on page 3, so the window alone keeps this name until the form is made. Then
    // "notes.tar.gz" is selected without its two-part extension, leaving "notes".
    view_.set("archive_name", "notes.tar.gz");
    view_.set("page", 0);
    // The earlier pointer belonged to the form that page 3 removed, so the field must be looked up
    // again.
    field = view_.item("name_field");
    EXPECT_EQ(field->property("selectedText").toString(), "notes");
}

// Escape leaves every page: the form and the result pages close the window,
// the progress page asks to stop, as Cancel does. The result pages open on
// their default, Close, drawn so, which Return presses.
TEST_F(AddWindowPages, EscapeLeavesAndTheResultPagesOpenOnTheirDefault) {
    view_.set("archive_name", "a");
    struct Case {
        int page;
        const char* signal;
        const char* default_button;
        const char* default_signal;
    };
    for (const Case& c : {Case{0, SIGNAL(close_requested()), nullptr, nullptr},
                          Case{1, SIGNAL(cancel_or_back_requested()), nullptr, nullptr},
                          Case{2, SIGNAL(close_requested()), "close_button", SIGNAL(close_requested())},
                          Case{3, SIGNAL(close_requested()), "close_button", SIGNAL(close_requested())}}) {
        view_.set("page", c.page);
        // The spy is made after the page change and anew for each case, so its count starts at 0.
        // Nothing in the test answers the signal, so the page stays up for the checks that follow.
        QSignalSpy spy(view_.window(), c.signal);
        view_.key(Qt::Key_Escape);
        EXPECT_EQ(spy.count(), 1) << c.page;
        if (!c.default_button) continue;
        QQuickItem* button = view_.item(c.default_button);
        EXPECT_EQ(view_.window()->activeFocusItem(), button) << c.page;
        // Qt Quick Controls set visualFocus only for focus that came by keyboard, so having the
        // focus is not enough: the page must give it with a reason that makes the ring show
        // without a Tab press.
        EXPECT_TRUE(button->property("visualFocus").toBool()) << c.page;
        EXPECT_TRUE(button->property("highlighted").toBool()) << c.page;
        // On these pages Escape and Return emit the same signal, and the first spy has already
        // counted one, so Return gets a spy of its own.
        QSignalSpy pressed(view_.window(), c.default_signal);
        view_.key(Qt::Key_Return);
        EXPECT_EQ(pressed.count(), 1) << c.page;
    }
}

// Return in a field or on a closed box presses Create archive, only while it is enabled.
TEST_F(AddWindowPages, ReturnInAFieldCreatesWhileCreateIsEnabled) {
    struct Case {
        const char* field;
        const char* name;
        bool locked;
        const char* password;
        bool creates;
    };
    // The field that has the focus does not matter, only whether Create is enabled: an empty name
    // blocks Return in the name field and in a box, and a locked window without a password blocks
    // it in the password field.
    for (const Case& c : {Case{"name_field", "a", false, "", true}, Case{"name_field", "", false, "", false},
                          Case{"password_field", "a", false, "pw", true}, Case{"password_field", "a", true, "", false},
                          Case{"password_field", "a", true, "pw", true}, Case{"name_field", "a", true, "pw", true},
                          Case{"format_combo", "a", false, "", true}, Case{"compression_combo", "a", false, "", true},
                          Case{"compression_combo", "", false, "", false}}) {
        view_.set("archive_name", c.name);
        view_.set("locked", c.locked);
        view_.set("password", c.password);
        QSignalSpy spy(view_.window(), SIGNAL(create_requested()));
        view_.item(c.field)->forceActiveFocus();
        view_.key(Qt::Key_Return);
        view_.key(Qt::Key_Enter);
        // Return and the keypad's Enter are separate keys in Qt and each must create once, hence 2
        // signals or none.
        EXPECT_EQ(spy.count(), c.creates ? 2 : 0)
            << c.field << " '" << c.name << "' locked " << c.locked << " password '" << c.password << "'";
    }
}

// A box's open list keeps Return for its entry: it is chosen, nothing created.
TEST_F(AddWindowPages, ReturnInAnOpenListChoosesItsEntry) {
    view_.set("archive_name", "a");
    view_.set("format_index", 0);
    QSignalSpy spy(view_.window(), SIGNAL(create_requested()));
    QQuickItem* box = view_.item("format_combo");
    box->forceActiveFocus();
    view_.key(Qt::Key_F4);
    // The test stops unless the list is open: on a closed box Return presses Create archive, and
    // the rest would check something else. Down then moves from entry 0 to 1, which Return
    // chooses.
    ASSERT_TRUE(box->property("popup").value<QObject*>()->property("visible").toBool());
    view_.key(Qt::Key_Down);
    view_.key(Qt::Key_Return);
    EXPECT_EQ(view_.get("format_index").toInt(), 1);
    EXPECT_EQ(spy.count(), 0);
}

// Presses each button by mouse, accessible action, Space and Return, and expects one signal from
// each. The spy is kept through all four, so the count runs from 1 to 4 and a doubled signal shows
// at the step that caused it.
TEST_F(AddWindowPages, EachButtonEmitsItsOneSignal) {
    struct Case {
        int page;
        const char* button;
        const char* signal;
    };
    for (const Case& c : {Case{0, "browse_button", SIGNAL(browse_requested())},
                          Case{0, "cancel_button", SIGNAL(close_requested())},
                          Case{0, "create_button", SIGNAL(create_requested())},
                          Case{1, "progress_cancel_button", SIGNAL(cancel_or_back_requested())},
                          Case{2, "open_folder_button", SIGNAL(open_folder_requested())},
                          Case{2, "close_button", SIGNAL(close_requested())},
                          Case{3, "back_button", SIGNAL(cancel_or_back_requested())},
                          Case{3, "close_button", SIGNAL(close_requested())}}) {
        // A name is needed for the form's Create archive to be enabled; a disabled button would
        // emit nothing.
        view_.set("archive_name", "a");
        view_.set("page", c.page);
        QSignalSpy spy(view_.window(), c.signal);
        QQuickItem* button = view_.item(c.button);
        view_.click(button);
        EXPECT_EQ(spy.count(), 1) << c.button << " click";
        testing::accessible_press(button);
        view_.settle();
        EXPECT_EQ(spy.count(), 2) << c.button << " accessible press";
        button->forceActiveFocus();
        view_.key(Qt::Key_Space);
        EXPECT_EQ(spy.count(), 3) << c.button << " space";
        // Return must go to the focused button and not to the form's default: on Cancel it has to
        // raise the close count to 4, not ask for a creation.
        view_.key(Qt::Key_Return);
        EXPECT_EQ(spy.count(), 4) << c.button << " return";
        // The pages never change the page themselves.
        EXPECT_EQ(view_.get("page").toInt(), c.page);
    }
}

TEST_F(AddWindowPages, TabVisitsTheFormInOrderSkippingAnUnusablePassword) {
    view_.set("archive_name", "a");
    const QStringList with_password = {"name_field", "browse_button", "format_combo", "compression_combo",
                                       "password_field", "cancel_button", "create_button"};
    QStringList without = with_password;
    // Format 2 disables the password field, and a disabled item is left out of the Tab order, so
    // the same list without that name is expected.
    without.removeAll("password_field");
    for (const auto& [format, order] : {std::pair{0, with_password}, std::pair{2, without}}) {
        view_.set("format_index", format);
        view_.item("name_field")->forceActiveFocus();
        QStringList seen = {"name_field"};
        // The first entry is focused by hand, so there is one Tab fewer than names: 6 with the
        // password, 5 without.
        for (int i = 1; i < order.size(); ++i) {
            view_.key(Qt::Key_Tab);
            // The focus may rest on an unnamed inner part of a control, so the nearest named
            // ancestor stands for it. If there is none, an empty name is noted and the comparison
            // fails.
            QQuickItem* focus = view_.window()->activeFocusItem();
            while (focus && focus->objectName().isEmpty()) focus = focus->parentItem();
            seen << (focus ? focus->objectName() : QString());
        }
        EXPECT_EQ(seen, order) << format;
    }
}

TEST_F(AddWindowPages, OnlyTheMiddleColumnGrowsAndButtonsStayRight) {
    // The label and browse button come first, at 0 and 1, and must keep their widths; the three at
    // 2 to 4 lie in the middle column. The checks below rely on this order.
    auto widths = [&] {
        return std::vector<qreal>{view_.item("name_label")->width(), view_.item("browse_button")->width(),
                                  view_.item("folder_box")->width(), view_.item("name_field")->width(),
                                  view_.item("password_field")->width()};
    };
    const std::vector<qreal> narrow = widths();
    view_.window()->resize(700, 330);
    view_.settle();
    const std::vector<qreal> wide = widths();
    EXPECT_EQ(wide[0], narrow[0]);
    EXPECT_EQ(wide[1], narrow[1]);
    // The window grows from 480 to 700, and the middle column must take all of those 220.
    for (int i = 2; i < 5; ++i) EXPECT_NEAR(wide[i], narrow[i] + 220, 0.5) << i;

    QQuickItem* cancel = view_.item("cancel_button");
    QQuickItem* create = view_.item("create_button");
    const QPointF create_at = create->mapToItem(view_.window()->contentItem(), QPointF(0, 0));
    const QPointF cancel_at = cancel->mapToItem(view_.window()->contentItem(), QPointF(0, 0));
    EXPECT_NEAR(create_at.x() + create->width(), 700 - 20, 0.5);
    EXPECT_NEAR(create_at.x() - (cancel_at.x() + cancel->width()), 8, 0.5);

    // Thai labels widen the label column to the widest of them.
    thai(true);
    // The implicit width is what each label's text asks for; its actual width may already be
    // stretched to the column, which would make the check prove itself.
    qreal widest = 0;
    for (const char* label : {"name_label", "folder_label", "format_label", "compression_label", "password_label"})
        widest = std::max(widest, view_.item(label)->implicitWidth());
    // x is relative to the field's parent, so it is the label column plus a gap of 10, without the
    // window's margin.
    EXPECT_NEAR(view_.item("name_field")->x(), widest + 10, 0.5);
}

// Guards the least sizes that keep the form usable. The window's minimum height must hold the
// form's 242 and a margin of 20 above and below, 282 in all.
TEST_F(AddWindowPages, FormRowsKeepTheirFloors) {
    QQuickItem* form = view_.item("form_page");
    EXPECT_GE(form->implicitHeight(), 242);
    for (const char* control : {"name_field", "browse_button", "format_combo", "compression_combo", "password_field",
                                "cancel_button", "create_button"})
        EXPECT_GE(view_.item(control)->height(), 32) << control;
    EXPECT_GE(view_.item("name_field")->width(), 160);
    EXPECT_GE(view_.window()->minimumHeight(), 242 + 40);
}

TEST_F(AddWindowPages, FormReadsLabelThenControl) {
    // The path is 161 characters, too long for its box, so the text is cut on screen while its
    // accessible name, compared below, must be whole.
    view_.set("save_folder", "/home/user/" + QString("deep/").repeated(30));
    const auto nodes = nodes_of(view_.item("form_page"));
    const std::vector<std::pair<int, QString>> expected = {
        {QAccessible::StaticText, "Archive name"}, {QAccessible::EditableText, ""},
        {QAccessible::StaticText, "Save in"}, {QAccessible::StaticText, view_.get("save_folder").toString()},
        {QAccessible::Button, "Browse…"}, {QAccessible::StaticText, "Format"},
        {QAccessible::ComboBox, ""}, {QAccessible::StaticText, "Compression"},
        {QAccessible::ComboBox, ""}, {QAccessible::StaticText, "Password"},
        {QAccessible::EditableText, ""}, {QAccessible::Button, "Cancel"},
        {QAccessible::Button, "Create archive"}};
    // Stops the test on a different count, since the loop indexes both lists.
    ASSERT_EQ(nodes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(nodes[i].first, expected[i].first) << i;
        // Fields and boxes are checked by role and place only; the empty names listed for them
        // above are not expectations.
        if (expected[i].first != QAccessible::EditableText && expected[i].first != QAccessible::ComboBox) {
            EXPECT_EQ(nodes[i].second, expected[i].second) << i;
        }
    }
    EXPECT_TRUE(view_.find("folder_text")->property("truncated").toBool());
}

TEST_F(AddWindowPages, ProgressBarDrawsClampedAndTellsTheFraction) {
    view_.set("page", 1);
    QQuickItem* bar = view_.item("progress_bar");
    struct Case {
        double progress;
        double drawn;
        const char* said;
    };
    // The drawn bar is limited to 0 to 1, but the value told is not: 1.2 draws a full bar, says
    // "120 %" and reports 1.2 as its value, and -0.1 draws an empty bar and says "-10 %".
    for (const Case& c : {Case{0, 0, "0 %"}, Case{0.5, 0.5, "50 %"}, Case{1, 1, "100 %"},
                          Case{1.2, 1, "120 %"}, Case{-0.1, 0, "-10 %"}}) {
        view_.set("progress", c.progress);
        EXPECT_DOUBLE_EQ(bar->property("visualPosition").toDouble(), c.drawn) << c.progress;
        QAccessibleInterface* face = face_of(bar);
        EXPECT_EQ(face->role(), QAccessible::ProgressBar);
        // A reader's value text, which AT-SPI carries as the description.
        EXPECT_EQ(face->text(QAccessible::Value), c.said);
        EXPECT_EQ(face->text(QAccessible::Description), c.said);
        ASSERT_NE(face->valueInterface(), nullptr);
        EXPECT_DOUBLE_EQ(face->valueInterface()->currentValue().toDouble(), c.progress);
        EXPECT_EQ(face->valueInterface()->maximumValue().toDouble(), 1.0);
        EXPECT_EQ(face->valueInterface()->minimumValue().toDouble(), 0.0);
    }
    QQuickItem* cancel = view_.item("progress_cancel_button");
    // The point (width, 0) is the button's top right corner, so its x in the window is the right
    // edge, 20 from the border.
    EXPECT_NEAR(cancel->mapToItem(view_.window()->contentItem(), QPointF(cancel->width(), 0)).x(),
                view_.window()->width() - 20, 0.5);
    EXPECT_EQ(nodes_of(view_.item("progress_page")),
              (std::vector<std::pair<int, QString>>{{QAccessible::StaticText, "Adding files…"},
                                                    {QAccessible::ProgressBar, "Adding files…"},
                                                    {QAccessible::Button, "Cancel"}}));

    // Relabelled and recoloured in place.
    QQuickItem* title = view_.item("progress_title");
    thai(true);
    dark(true);
    EXPECT_EQ(view_.item("progress_title"), title);
    EXPECT_EQ(title->property("text").toString(), QString::fromUtf8("กำลังเพิ่มไฟล์…"));
    EXPECT_EQ(cancel->property("text").toString(), QString::fromUtf8("ยกเลิก"));
    EXPECT_EQ(colour_of(title), Theme::instance().palette_foreground());
}

// Both result pages use the same item names for title, detail and Close, so one set of checks
// serves them. The window's texts are set before either page is made, and the pages must pick them
// up.
TEST_F(AddWindowPages, ResultPagesShowTheirTextsAndColours) {
    view_.set("created_path", "/home/user/notes.zip");
    view_.set("error_text", "Reading /x: Permission denied.");
    struct Case {
        int page;
        const char* title;
        const char* detail;
        unsigned light;
        unsigned dark;
        int detail_role;
        const char* reason;
    };
    // A failure's reason is an alert, and each button is described by it.
    for (const Case& c : {Case{2, "Archive created", "/home/user/notes.zip", 0x0F7B0FFFu, 0x6CCB5FFFu,
                               QAccessible::StaticText, ""},
                          Case{3, "The archive was not created", "Reading /x: Permission denied.", 0xC42B1CFFu,
                               0xFF99A4FFu, QAccessible::AlertMessage, "Reading /x: Permission denied."}}) {
        view_.set("page", c.page);
        // Looked up inside the loop, because the title of the previous case went away with its
        // page.
        QQuickItem* title = view_.item("result_title");
        const QString first = c.page == 2 ? "Open folder" : "Back";
        EXPECT_EQ(nodes_of(view_.item(c.page == 2 ? "success_page" : "failure_page")),
                  (std::vector<std::pair<int, QString>>{{QAccessible::StaticText, c.title},
                                                        {c.detail_role, c.detail},
                                                        {QAccessible::Button, first},
                                                        {QAccessible::Button, "Close"}}));
        EXPECT_TRUE(view_.item("close_button")->property("highlighted").toBool());
        // On success the expected description is empty, while on failure both buttons carry the
        // reason, so a reader that lands on Close with the focus hears why.
        for (const char* button : {"close_button", c.page == 2 ? "open_folder_button" : "back_button"})
            EXPECT_EQ(face_of(view_.item(button))->text(QAccessible::Description), c.reason) << button;
        // The scheme is set explicitly because the second case begins in the dark left by the
        // first. The title is then recoloured without being replaced.
        dark(false);
        EXPECT_EQ(colour_of(title), Theme::rgba(c.light));
        dark(true);
        EXPECT_EQ(view_.item("result_title"), title);
        EXPECT_EQ(colour_of(title), Theme::rgba(c.dark));
    }
    // The failure page of the last case is still up, so this checks that clearing the reason
    // clears the text on a live page.
    view_.set("error_text", "");
    EXPECT_EQ(face_of(view_.item("result_detail"))->text(QAccessible::Name), "");
}

// The note is a node of its own between the path and the buttons. Its wording depends on the
// count, one file or several, and on the language, with one path per line after the sentence.
TEST_F(AddWindowPages, FilesThatChangedWhileReadAreNamedOnTheSuccessPage) {
    view_.set("created_path", "/home/user/logs.tar.gz");
    view_.set("page", 2);
    struct Case {
        QStringList files;
        bool thai;
        QString text;
    };
    const Case cases[] = {
        {{"/var/log/app.log"}, false,
         "This file changed while it was read, so the archive may not hold it as it is now:\n/var/log/app.log"},
        {{"/var/log/a.log", "/var/log/b.log"}, false,
         "These 2 files changed while they were read, so the archive may not hold them as they are now:\n"
         "/var/log/a.log\n/var/log/b.log"},
        {{"/var/log/a.log", "/var/log/b.log"}, true,
         QString::fromUtf8("มี 2 ไฟล์ที่เปลี่ยนไประหว่างที่อ่าน ไฟล์บีบอัดจึงอาจเก็บไฟล์เหล่านั้นไว้ไม่ตรงกับที่เป็นอยู่ตอนนี้:\n"
                           "/var/log/a.log\n/var/log/b.log")},
    };
    for (const Case& c : cases) {
        thai(c.thai);
        // The list is set while the success page is already showing, so the note has to appear and
        // change in place.
        view_.set("changed_files", c.files);
        EXPECT_EQ(nodes_of(view_.item("success_page")),
                  (std::vector<std::pair<int, QString>>{{QAccessible::StaticText, c.thai ? QString::fromUtf8("สร้างไฟล์บีบอัดแล้ว") : "Archive created"},
                                                        {QAccessible::StaticText, "/home/user/logs.tar.gz"},
                                                        {QAccessible::StaticText, c.text},
                                                        {QAccessible::Button, c.thai ? QString::fromUtf8("เปิดโฟลเดอร์") : "Open folder"},
                                                        {QAccessible::Button, c.thai ? QString::fromUtf8("ปิด") : "Close"}}));
        // Above the buttons, inside the window.
        QQuickItem* note = view_.item("changed_files_text");
        QQuickItem* close = view_.item("close_button");
        // The note's lower edge and the button's upper edge are both taken in window coordinates,
        // since the two items may have different parents.
        const QPointF note_end = note->mapToItem(view_.window()->contentItem(), QPointF(0, note->height()));
        EXPECT_LE(note_end.y(), close->mapToItem(view_.window()->contentItem(), QPointF(0, 0)).y());
    }
    thai(false);
    // An empty list removes the note altogether rather than hiding it, so no empty node is left
    // for a reader.
    view_.set("changed_files", QStringList{});
    EXPECT_EQ(view_.find("changed_files_text"), nullptr);
}

TEST_F(AddWindowPages, LongResultDetailWrapsAndIsNeverElided) {
    view_.set("page", 2);
    QQuickItem* detail = view_.item("result_detail");
    // The first path has spaces to break at; the second has a run of 200 letters without any, so
    // it must break inside the word. Wrapping at words alone would fail there.
    for (const QString& path : {QString("/home/user/My Documents/").repeated(6) + "a.zip",
                                "/home/" + QString("x").repeated(200) + ".zip"}) {
        view_.set("created_path", path);
        EXPECT_GT(detail->property("lineCount").toInt(), 1) << path.toStdString();
        EXPECT_FALSE(detail->property("truncated").toBool());
        EXPECT_EQ(face_of(detail)->text(QAccessible::Name), path);
    }
    // The buttons keep their widths at the right edge, 8 apart, in Thai too.
    for (bool on : {false, true}) {
        // The last, unbreakable path is still shown, so a detail that pushed the page wider would
        // move the buttons off the right edge.
        thai(on);
        QQuickItem* open = view_.item("open_folder_button");
        QQuickItem* close = view_.item("close_button");
        const qreal close_x = close->mapToItem(view_.window()->contentItem(), QPointF(0, 0)).x();
        const qreal open_x = open->mapToItem(view_.window()->contentItem(), QPointF(0, 0)).x();
        EXPECT_NEAR(close_x + close->width(), view_.window()->width() - 20, 0.5);
        EXPECT_NEAR(close_x - (open_x + open->width()), 8, 0.5);
        // A width equal to the implicit one means that the button is neither squeezed nor
        // stretched by the long text and still fits its label in both languages.
        EXPECT_NEAR(close->width(), close->implicitWidth(), 0.5);
    }
}

}  // namespace
}  // namespace vantrel::gui
