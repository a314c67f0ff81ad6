// The program's own chooser over a window (no portal): an empty folder taken,
// a typed path with "~", New folder, the file types, one chooser per window
// with the window's controls refused meanwhile, and presses as an assistive
// tool makes them.
#include "gui/qt/choosers/chooser.h"
#include "gui/qt/shared/texts.h"
#include "gui/qt/appearance/theme.h"
#include "gui/qt/jobs/tick_lateness_log.h"
#include "gui/qt/support/qml_fixture.h"
#include "gui/qt/shared/worker_count.h"
#include "support/temp_dir.h"
#include "core/worker_thread.h"
#include "platform/fault.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QImage>
#include <QGuiApplication>
#include <QQuickItem>
#include <QAccessible>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace vantrel::gui {
namespace {

namespace fs = std::filesystem;
using testing::QmlWindow;
using testing::TempDir;

class OwnChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(here_ / "empty");
        fs::create_directories(here_ / "full/inner");
        testing::write_file(here_ / "full/a.zip", "x");
        testing::write_file(here_ / "full/b.ISO", "x");
        testing::write_file(here_ / "full/notes.txt", "x");
    }
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void ask(ChooserMode mode, const fs::path& start, std::vector<ChooserFilter> filters = {}) {
        answers_.clear();
        ask_chooser(owner_.window(), {.mode = mode, .title = "Pick", .start = start, .filters = std::move(filters)},
                    [this](ChosenPaths paths) { answers_.push_back(std::move(paths)); });
        owner_.settle();
        open_ = shown_chooser();
        ASSERT_NE(open_, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(open_));
        read();
    }
    // Waits for the worker's look at the disk to reach the window.
    void read() const {
        QElapsedTimer waited;
        waited.start();
        while (chooser()->property("reading").toBool() && waited.elapsed() < 60000) QTest::qWait(5);
        EXPECT_FALSE(chooser()->property("reading").toBool());
        settle();
    }
    static QQuickWindow* shown_chooser() {
        for (QWindow* window : QGuiApplication::topLevelWindows())
            if (window->objectName() == "chooser_window" && window->isVisible()) return qobject_cast<QQuickWindow*>(window);
        return nullptr;
    }
    QObject* chooser() const { return open_->property("chooser").value<QObject*>(); }
    // Through the drawn tree: a listing's rows have no object parent.
    static QQuickItem* below(QQuickItem* item, const QString& name) {
        if (item->objectName() == name) return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = below(child, name)) return found;
        return nullptr;
    }
    QQuickItem* part(const char* name) const {
        QQuickItem* found = below(open_->contentItem(), name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Lets the listing make its rows.
    void settle() const {
        if (open_ && open_->isVisible()) {
            open_->contentItem()->polish();
            EXPECT_TRUE(QQuickTest::qWaitForPolish(open_, 30000));
        }
        QCoreApplication::processEvents();
    }
    QString folder() const { return chooser()->property("folder_text").toString(); }
    std::vector<QString> row_names() const {
        auto* model = chooser()->property("rows").value<QAbstractItemModel*>();
        std::vector<QString> names;
        for (int i = 0; i < model->rowCount(); ++i) names.push_back(model->index(i, 0).data(Qt::UserRole + 1).toString());
        return names;
    }
    static QString text(const fs::path& path) { return QString::fromStdString(path.string()); }

    TempDir here_;
    QmlWindow owner_{"DialogButton { objectName: 'owner_button'; text: 'Browse…' }"};
    QQuickWindow* open_ = nullptr;
    std::vector<ChosenPaths> answers_;
};

TEST_F(OwnChooserTest, AnEmptyFolderIsTakenWithItsAcceptButton) {
    ask(ChooserMode::Folder, here_ / "empty");
    EXPECT_EQ(open_->title(), "Pick");
    EXPECT_EQ(folder(), text(here_ / "empty"));
    EXPECT_TRUE(row_names().empty());
    testing::accessible_press(part("accept_button"));
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0], ChosenPaths{here_ / "empty"});
    EXPECT_EQ(shown_chooser(), nullptr);
}

TEST_F(OwnChooserTest, TypedPathsGoThereOrSayWhyNot) {
    const char* saved = std::getenv("HOME");
    const std::string home = saved ? saved : "";
    ::setenv("HOME", here_.path().c_str(), 1);
    ask(ChooserMode::Folder, here_ / "full");
    struct Case {
        const char* typed;
        QString folder;
        bool message;
    };
    for (const Case& c : {
             Case{"~/empty", text(here_ / "empty"), false},
             Case{"../full/inner", text(here_ / "full/inner"), false},
             Case{"~/missing", text(here_ / "full/inner"), true},
             Case{"~/full/a.zip", text(here_ / "full/inner"), true},
         }) {
        QMetaObject::invokeMethod(chooser(), "go_to", Q_ARG(QString, c.typed));
        read();
        EXPECT_EQ(folder(), c.folder) << c.typed;
        EXPECT_EQ(!chooser()->property("message").toString().isEmpty(), c.message) << c.typed;
    }
    EXPECT_TRUE(answers_.empty());
    QMetaObject::invokeMethod(chooser(), "cancel");
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_TRUE(answers_[0].empty());
    ::setenv("HOME", home.c_str(), 1);
}

// Return in the location field: a typed folder is gone to, a second Return
// on it selects it; a refused path is said as an alert that describes the
// field, which keeps the focus.
TEST_F(OwnChooserTest, ReturnInTheLocationGoesThereThenSelects) {
    ask(ChooserMode::Folder, here_ / "full");
    open_->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(open_));
    QQuickItem* field = part("location_field");
    field->forceActiveFocus();
    const auto enter = [&](const fs::path& typed) {
        field->setProperty("text", text(typed));
        QTest::keyClick(open_, Qt::Key_Return);
        read();
    };
    enter(here_ / "missing");
    const QString said = chooser()->property("message").toString();
    EXPECT_EQ(said, "There is no folder or file " + text(here_ / "missing") + ".");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Description), said);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(part("message_text"))->role(), QAccessible::AlertMessage);
    EXPECT_EQ(open_->activeFocusItem(), field);
    enter(here_ / "empty");
    EXPECT_EQ(folder(), text(here_ / "empty"));
    EXPECT_TRUE(answers_.empty());
    QTest::keyClick(open_, Qt::Key_Return);
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0], ChosenPaths{here_ / "empty"});
}

TEST_F(OwnChooserTest, NewFolderIsMadeSelectedAndTaken) {
    ask(ChooserMode::Folder, here_ / "empty");
    testing::accessible_press(part("new_folder_button"));
    settle();
    auto* name = part("new_folder_name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->property("text").toString(), "New folder");
    name->setProperty("text", "made here");
    testing::accessible_press(part("create_folder_button"));
    read();
    EXPECT_EQ(below(open_->contentItem(), "new_folder_name"), nullptr);
    EXPECT_TRUE(fs::is_directory(here_ / "empty/made here"));
    EXPECT_EQ(row_names(), std::vector<QString>{"made here"});
    testing::accessible_press(part("accept_button"));
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0], ChosenPaths{here_ / "empty/made here"});
}

// A folder gone under the chooser: what is said is a sentence, without the system's error code.
TEST_F(OwnChooserTest, FailuresAreSaidAsSentences) {
    fs::create_directories(here_ / "going/sub");
    ask(ChooserMode::Folder, here_ / "going/sub");
    fs::remove_all(here_ / "going");
    QMetaObject::invokeMethod(chooser(), "make_folder", Q_ARG(QString, "made"));
    read();
    const QString gone = chooser()->property("message").toString();
    EXPECT_EQ(gone, "There is no folder or file " + text(here_ / "going/sub/made") + ".");
    QMetaObject::invokeMethod(chooser(), "make_folder", Q_ARG(QString, "a/b"));
    read();
    EXPECT_EQ(chooser()->property("message").toString(),
              "The folder cannot be created: the name cannot be a folder's name.");
}

// A listing whose worker the system refuses: the chooser says so and is not
// left reading; the next look lists.
TEST_F(OwnChooserTest, AListingWithoutAWorkerIsSaid) {
    ask(ChooserMode::Folder, here_ / "full");
    {
        platform::ScopedFault refused(thread_fault_step, EAGAIN);
        QMetaObject::invokeMethod(chooser(), "make_folder", Q_ARG(QString, "made"));
    }
    EXPECT_FALSE(chooser()->property("reading").toBool());
    EXPECT_EQ(chooser()->property("message").toString(), "There is not enough memory to list the folder.");
    EXPECT_FALSE(fs::exists(here_ / "full/made"));
    QMetaObject::invokeMethod(chooser(), "make_folder", Q_ARG(QString, "made"));
    read();
    EXPECT_TRUE(fs::is_directory(here_ / "full/made"));
}

TEST_F(OwnChooserTest, FileTypesFilterTheRowsAndAFileIsOpened) {
    ask(ChooserMode::OneFile, here_ / "full",
        {{"Archives", {"*.zip", "*.iso"}}, {"All files", {"*"}}});
    EXPECT_EQ(row_names(), (std::vector<QString>{"inner", "a.zip", "b.ISO"}));
    QMetaObject::invokeMethod(chooser(), "set_filter", Q_ARG(int, 1));
    EXPECT_EQ(row_names(), (std::vector<QString>{"inner", "a.zip", "b.ISO", "notes.txt"}));
    // At its smallest the names still show whole beside the other columns.
    open_->resize(open_->minimumSize());
    settle();
    QQuickItem* name = below(part("folder_row_3"), "name_cell");
    ASSERT_NE(name, nullptr);
    EXPECT_GE(name->width(), name->implicitWidth());
    // Open with a folder selected goes into it; a row pressed as an assistive
    // tool presses it opens that file.
    QMetaObject::invokeMethod(chooser(), "pointer_event", Q_ARG(int, 0), Q_ARG(int, 0));
    QMetaObject::invokeMethod(chooser(), "accept");
    EXPECT_EQ(folder(), text(here_ / "full/inner"));
    read();
    QMetaObject::invokeMethod(chooser(), "go_up");
    read();
    testing::accessible_press(part("folder_row_3"));
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0], ChosenPaths{here_ / "full/notes.txt"});
}

TEST_F(OwnChooserTest, OneChooserPerWindowWhoseControlsWaitMeanwhile) {
    ask(ChooserMode::Folder, here_ / "empty");
    EXPECT_FALSE(owner_.window()->contentItem()->isEnabled());
    EXPECT_FALSE(owner_.item("owner_button")->isEnabled());
    // A second question while one is open is refused at once.
    std::vector<ChosenPaths> second;
    ask_chooser(owner_.window(), {.mode = ChooserMode::Folder, .title = "Again", .start = {}, .filters = {}},
                [&](ChosenPaths paths) { second.push_back(std::move(paths)); });
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(second[0].empty());
    int shown = 0;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        shown += window->objectName() == "chooser_window" && window->isVisible();
    EXPECT_EQ(shown, 1);
    open_->close();
    settle();
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_TRUE(answers_[0].empty());
    EXPECT_TRUE(owner_.item("owner_button")->isEnabled());
}

// A folder of 200,000 files is listed on a worker: it shows at once with its
// reading note, a timer on the window's thread keeps its pace meanwhile (as
// the tick lateness log records it), and a listing the user moved away from
// never replaces the folder shown.
TEST_F(OwnChooserTest, AHugeFolderIsReadWhileTheWindowAnswers) {
    const fs::path huge = here_ / "huge";
    fs::create_directory(huge);
    for (int i = 0; i < 200000; ++i) {
        const int fd = ::open((huge / ("file " + std::to_string(i) + ".zip")).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ask(ChooserMode::OneFile, here_.path());
    ASSERT_EQ(row_names(), (std::vector<QString>{"empty", "full", "huge"}));

    const TempDir logs;
    const fs::path log = logs / "lateness.log";
    std::optional<TickLatenessLog> lateness(std::in_place, std::chrono::milliseconds(10), log);
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] { lateness->ticked(TickLatenessLog::Clock::now()); });
    lateness->started(TickLatenessLog::Clock::now());
    ticker.start();
    QElapsedTimer listing;
    listing.start();
    QMetaObject::invokeMethod(chooser(), "activate", Q_ARG(int, 2));
    EXPECT_EQ(folder(), text(huge));
    EXPECT_TRUE(row_names().empty());
    settle();
    QQuickItem* note = below(open_->contentItem(), "busy_label");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->property("text").toString(), QString::fromUtf8("Reading folder…"));
    read();
    const qint64 listed_ms = listing.elapsed();
    ticker.stop();
    lateness.reset();
    EXPECT_EQ(row_names().size(), 200000u);
    EXPECT_EQ(below(open_->contentItem(), "busy_label"), nullptr);

    std::ifstream lines(log);
    double latest = 0;
    size_t ticks = 0;
    for (double late = 0; lines >> late; ++ticks) latest = std::max(latest, late);
    std::printf("listed 200,000 files in %lld ms; %zu ticks, the latest %.1f ms late\n",
                static_cast<long long>(listed_ms), ticks, latest);
    EXPECT_GT(ticks, 0u);
    // A read that held this thread would make a tick late by most of the
    // listing. A loaded machine can hold a tick back for a few hundred ms
    // whatever the program does, so the bound is a share of the listing's own
    // time rather than a fixed figure.
    EXPECT_LT(latest, std::max(100.0, static_cast<double>(listed_ms) / 4));

    // The reading note in each language and look; VANTREL_SHOTS=FOLDER keeps a picture of each.
    struct Look {
        UiLanguage language;
        int scheme;  // 1 dark, 2 light
        const char* name;
        QString note;
    };
    const char* shots = std::getenv("VANTREL_SHOTS");
    for (const Look& look : {Look{ui_english, 2, "en-light", QString::fromUtf8("Reading folder…")},
                             Look{ui_english, 1, "en-dark", QString::fromUtf8("Reading folder…")},
                             Look{ui_thai, 2, "th-light", QString::fromUtf8("กำลังอ่านโฟลเดอร์…")},
                             Look{ui_thai, 1, "th-dark", QString::fromUtf8("กำลังอ่านโฟลเดอร์…")}}) {
        Texts::instance().set_language(look.language);
        Theme::instance().set_color_scheme(look.scheme);
        QMetaObject::invokeMethod(chooser(), "go_up");
        read();
        QMetaObject::invokeMethod(chooser(), "activate", Q_ARG(int, 2));
        settle();
        QQuickItem* label = below(open_->contentItem(), "busy_label");
        ASSERT_NE(label, nullptr) << look.name;
        EXPECT_EQ(label->property("text").toString(), look.note) << look.name;
        EXPECT_GE(label->width(), label->implicitWidth()) << look.name << ": the note is cut";
        if (shots) open_->grabWindow().save(QString::fromStdString(std::string(shots) + "/chooser-reading-" + look.name + ".png"));
        read();
    }
    Texts::instance().set_language(ui_english);
    Theme::instance().set_color_scheme(0);

    // Into the huge folder and straight out: its listing comes after the
    // parent's and is dropped.
    QMetaObject::invokeMethod(chooser(), "go_up");
    read();
    QMetaObject::invokeMethod(chooser(), "activate", Q_ARG(int, 2));
    QMetaObject::invokeMethod(chooser(), "go_up");
    QElapsedTimer waited;
    waited.start();
    while (background_workers_running() > 0 && waited.elapsed() < 60000) QTest::qWait(5);
    settle();
    EXPECT_EQ(folder(), text(here_.path()));
    EXPECT_EQ(row_names(), (std::vector<QString>{"empty", "full", "huge"}));
    EXPECT_FALSE(chooser()->property("reading").toBool());
    QMetaObject::invokeMethod(chooser(), "cancel");
}

}  // namespace
}  // namespace vantrel::gui
