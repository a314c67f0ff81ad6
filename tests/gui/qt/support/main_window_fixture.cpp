/*
 * Runs the real main window controller against services that record what they are asked instead of
 * doing it. SetUp moves HOME to a temporary folder and prepares the engine. open_window then
 * creates the controller, shows the window and waits for the first listing, after which a test can
 * find items, click and press keys. The input helpers finish with settle(), so their effects are
 * in place on return. TearDown lets the workers go, drops the controller and resets the
 * process-wide theme, language and HOME.
 */
#include "gui/qt/support/main_window_fixture.h"

#include "gui/qt/main_window/folder_browser.h"
#include "gui/qt/shared/texts.h"
#include "gui/qt/appearance/theme.h"
#include "gui/qt/shared/ui_dispatcher.h"
#include "gui/qt/shared/ui_process.h"

#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <cstdlib>

namespace vantrel::testing {

namespace {

// Searches depth first through the visual children, so with equal names the first one in child
// order wins. A null root gives null.
QQuickItem* find_item(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = find_item(child, name)) return found;
    }
    return nullptr;
}

}  // namespace

void MainWindowFixture::SetUp() {
    // getenv returns a pointer that the setenv below may invalidate, so the value is copied first.
    if (const char* home = std::getenv("HOME")) saved_home_ = home;
    setenv("HOME", home_.path().c_str(), 1);
    gui::prepare_engine(engine_);
}

void MainWindowFixture::open_gate() {
    {
        // The flag changes under the mutex so that a worker cannot miss the wakeup between testing
        // it and going to sleep.
        std::lock_guard lock(gate_->mutex);
        gate_->open = true;
    }
    gate_->opened.notify_all();
}

void MainWindowFixture::TearDown() {
    // Workers may still be waiting at the gate. They are released before the controller is
    // destroyed, because waiting for them there could otherwise never end.
    open_gate();
    controller_.reset();
    // Theme and texts are single instances shared by the whole process, so a scheme or language
    // set by one test would carry over to the next.
    gui::Theme::instance().set_color_scheme(0);
    gui::Texts::instance().set_language(gui::ui_english);
    setenv("HOME", saved_home_.c_str(), 1);
}

void MainWindowFixture::open_window(std::optional<std::filesystem::path> start, QSize size) {
    gui::UiDispatcher::instance().start_accepting();
    // The lambdas keep a pointer to the fixture, which stays valid because TearDown destroys the
    // controller first. Launches and opened paths or addresses report success at once, whereas a
    // file question is stored with its answer callback, so the test decides when and how to reply.
    // A later question replaces the stored one.
    gui::MainWindowServices services{
        .launch_self = [this](const std::vector<std::string>& arguments) {
            launches_.push_back(arguments);
            return true;
        },
        .open_path = [this](const std::filesystem::path& path, gui::OpenAnswer answer) {
            opened_paths_.push_back(path);
            if (answer) answer(gui::OpenOutcome::Opened);
        },
        .open_url = [this](const QUrl& url) {
            opened_urls_.push_back(url);
            return true;
        },
        .choose_files = [this](QQuickWindow*, gui::ChooserQuestion question, gui::ChooserAnswer answer) {
            file_request_ = FileRequest{std::move(question), std::move(answer)};
        },
        .choose_folder = {},
        .settings = {.save = [](const gui::Settings&, const std::filesystem::path&) {},
                     .choose_folder = {},
                     .open_folder = [](const std::filesystem::path&, gui::OpenAnswer) {},
                     .change_context_menu = [this](bool wanted, shellmenu::MenuLanguage, shellmenu::ChangeDone done) {
                         context_menu_changes_.push_back(wanted);
                         done(wanted, shellmenu::ReportLines{});
                     }},
    };
    // Without a start path the fixture's own empty folder is listed. The worker does no work: it
    // waits at the gate, and it holds its own shared pointer to it, so the mutex lives as long as
    // a worker needs it.
    Result<std::unique_ptr<gui::MainWindowController>> made = gui::MainWindowController::create(
        engine_, gui::MainWindowSetup{.settings = {},
                                      .settings_file = std::nullopt,
                                      .services = std::move(services),
                                      .start = start ? start : std::optional(folder_.path()),
                                      .drops = drops_,
                                      .probe_context_menu = [] { return false; },
                                      .worker = [gate = gate_](gui::jobs::WorkerStart, const gui::jobs::JobEventSink&,
                                                               const gui::jobs::WorkerPrompts&) {
                                          // The predicate is tested before sleeping, so a worker
                                          // that starts after the gate was opened passes straight
                                          // through.
                                          std::unique_lock lock(gate->mutex);
                                          gate->opened.wait(lock, [&] { return gate->open; });
                                      },
                                      .web_address = web_address_});
    ASSERT_TRUE(made.ok()) << made.error().full_text();
    controller_ = std::move(*made);
    // The context exists only once the controller does, so this hook is set here and not among the
    // services. It precedes show(), so no click can reach the original handler.
    controller_->context().open_archive = [this](const std::filesystem::path& path) {
        opened_archives_.push_back(path);
    };
    window()->resize(size);
    window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    // Showing the window does not mean the folder has been read, and a test that looked for rows
    // now could find none.
    wait_for_listing();
}

void MainWindowFixture::wait_for_listing() {
    QTRY_VERIFY_WITH_TIMEOUT(!controller_->folder_browser().listing(), 30000);
    settle();
}

QQuickItem* MainWindowFixture::find(const QString& name) const {
    if (QQuickItem* found = find_item(window()->contentItem(), name)) return found;
    // Menu entries live in their popups, outside the item tree until opened.
    return window()->findChild<QQuickItem*>(name);
}

QQuickItem* MainWindowFixture::item(const QString& name) const {
    QQuickItem* found = find(name);
    if (!found) ADD_FAILURE() << "no item " << name.toStdString();
    return found;
}

void MainWindowFixture::click(QQuickItem* target, Qt::KeyboardModifiers modifiers) const {
    if (!target) return;
    // Mouse events take window coordinates, so the item's centre is mapped to the scene first.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, modifiers, centre.toPoint());
    settle();
}

void MainWindowFixture::double_click(QQuickItem* target) const {
    if (!target) return;
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseDClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    settle();
}

void MainWindowFixture::key(int key, Qt::KeyboardModifiers modifiers) const {
    QTest::keyClick(window(), static_cast<Qt::Key>(key), modifiers);
    settle();
}

void MainWindowFixture::settle() const {
    // One pass can create items, post events or request a new layout that the next pass has to
    // handle.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        // Parts a Loader dropped go with their deferred delete.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QQuickTest::qWaitForPolish(window());
    }
}

}  // namespace vantrel::testing
