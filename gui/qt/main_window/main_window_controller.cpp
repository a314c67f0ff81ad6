/*
 * Builds the main window and joins its parts through one shared MainWindowContext, which holds the
 * state, runner, settings, services and hooks. The constructor makes what the window's markup
 * needs, create() then makes the window and installs the handlers in a fixed order, and start()
 * opens an archive named at start-up. Events from the settings, the runner and the language table
 * are passed on through the hooks. Teardown runs the other way: finish() cuts off outside callers
 * before the parts are destroyed.
 */
#include "gui/qt/main_window/main_window_controller.h"

#include "gui/jobs/failure_sentence.h"
#include "gui/qt/jobs/job_runner.h"
#include "gui/qt/main_window/about_window.h"
#include "gui/qt/main_window/archive_handlers.h"
#include "gui/qt/main_window/extraction_handlers.h"
#include "gui/qt/main_window/folder_browser.h"
#include "gui/qt/main_window/main_window_prompts.h"
#include "gui/qt/main_window/places.h"
#include "gui/qt/settings_window/settings_controller.h"
#include "gui/qt/shared/texts.h"
#include "gui/qt/shared/ui_dispatcher.h"
#include "gui/qt/shared/ui_process.h"
#include "gui/qt/shared/window_fit.h"
#include "gui/qt/shared/worker_count.h"
#include "gui/settings/settings_choices.h"
#include "gui/texts/tables/foundation_texts.h"
#include "gui/texts/translate.h"
#include "gui/texts/ui_language.h"
#include "shellmenu/context_menu.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>

#include <system_error>
#include <thread>

namespace vantrel::gui {

namespace fs = std::filesystem;

namespace {

// What the window asks for, and the least it can be made (as its markup says).
constexpr QSize main_window_size{980, 660};
constexpr QSize main_window_minimum_size{640, 480};

}  // namespace

Result<std::unique_ptr<MainWindowController>> MainWindowController::create(QQmlEngine& engine,
                                                                           MainWindowSetup setup) {
    std::unique_ptr<MainWindowController> controller(new MainWindowController(engine, setup));
    // The window is made as it will first show: opening the archive named at
    // start-up, so the folder view it would replace is never built.
    if (controller->opens_archive_at_start()) controller->state_.set_archive_state(1);
    // On failure the returned error destroys the half-built controller, which is why finish() has
    // to cope with prompts_ still being null.
    if (Status made = controller->make_window(); !made.ok()) return std::move(made).error();
    controller->fill_from_settings();
    controller->folder_browser_ = std::make_unique<FolderBrowser>(controller->context_);
    controller->folder_browser_->show_first_folder(controller->start_);
    controller->install_frame_handlers();
    controller->prompts_ = std::make_unique<MainWindowPrompts>(controller->state_);
    // The lambda keeps its own copy of the answers object, so it does not reach through prompts_
    // when a stop is requested.
    controller->runner_->set_on_stop_requested([answers = controller->prompts_->answers()] { answers.dismiss_all(); });
    install_archive_handlers(controller->context_);
    install_extraction_handlers(controller->context_);
    controller->install_drops();
    controller->probe_context_menu();
    return controller;
}

// Takes the fields out of `setup` by moving them, so create() reads the start path from start_
// afterwards and not from `setup`.
MainWindowController::MainWindowController(QQmlEngine& engine, MainWindowSetup& setup)
    : engine_(engine), start_(std::move(setup.start)), drops_(std::move(setup.drops)),
      probe_(std::move(setup.probe_context_menu)) {
    context_.state = &state_;
    context_.dispatcher = &UiDispatcher::instance();
    context_.first_frame = &first_frame_;
    context_.show_notice = [this](const QString& text, bool is_error) { show_notice(text, is_error); };
    context_.services = completed(std::move(setup.services));
    runner_ = std::make_unique<JobRunner>([this](const jobs::JobView&) { context_.hooks.job_view_changed.notify(); },
                                          setup.worker ? std::move(setup.worker) : JobRunner::WorkerBody(jobs::run_worker));
    runner_->make_current();
    context_.runner = runner_.get();

    // These callbacks use settings_, which is assigned only after the peers are built; they are
    // meant to run once the settings controller exists.
    SettingsPeers peers{
        .settings_changed = [this] {
            const Settings& now = settings_->settings();
            // The setting and the check box are opposites: keep_archive false shows "remove" as
            // checked.
            state_.set_remove_archive_checked(!now.keep_archive);
            state_.set_verify_first_checked(now.verify_first);
            context_.hooks.settings_changed.notify();
        },
        .reserve_typed = [this](const QString& text) {
            state_.set_reserve_gb_text(text);
            state_.set_reserve_text_valid(true);
            context_.hooks.reserve_typed.notify(text);
        },
        .context_menu_changed = [this](bool on) { state_.set_context_menu_checked(on); },
        .transient_message = [this](const QString& text, bool is_error) { show_notice(text, is_error); },
    };
    settings_ = std::make_unique<SettingsController>(engine_, std::move(setup.settings), std::move(setup.settings_file),
                                                     context_.services.settings, std::move(peers));
    context_.settings = settings_.get();
    web_address_ = setup.web_address;
    // Before the window is made: the Help menu is built with or without it.
    state_.set_updates_shown(!web_address_.isEmpty());
    about_ = std::make_unique<AboutWindow>(
        engine_,
        [this](const QUrl& url) {
            if (context_.services.open_url) context_.services.open_url(url);
        },
        web_address_);

    notice_timer_.setSingleShot(true);
    notice_timer_.setInterval(6000);
    connect(&notice_timer_, &QTimer::timeout, this, [this] { state_.set_notice_text(QString()); });
    connect(&Texts::instance(), &Texts::language_changed, this, [this] {
        apply_language_texts();
        context_.hooks.language_changed.notify();
    });
}

MainWindowController::~MainWindowController() {
    // Comes first, so that the dispatcher accepts no more posts from workers while the members are
    // taken down.
    finish();
    // The handlers reach the parts below; none may run while they go.
    state_.handlers() = {};
    folder_browser_.reset();
    // The window's markup was given a pointer to state_, so the window goes here, before the
    // members are destroyed.
    window_.reset();
}

// Needs the settings and state prepared by the constructor. context_.window is set only on success
// and stays null otherwise.
Status MainWindowController::make_window() {
    // Made at its opening size: a window that shrinks before it is first
    // drawn lays its status row out wrongly.
    const QSize size = first_size(main_window_size, main_window_minimum_size);
    Result<QQuickWindow*> made = create_window(engine_, QStringLiteral("MainWindow.qml"),
                                               {{QStringLiteral("state"), QVariant::fromValue(&state_)},
                                                {QStringLiteral("width"), size.width()},
                                                {QStringLiteral("height"), size.height()}});
    if (!made.ok()) return std::move(made).error();
    // The size wanted is recorded, not the size made, as first_size may have chosen another one.
    remember_wanted_size(*made, main_window_size);
    window_.reset(*made);
    first_frame_.watch(*made);
    context_.window = *made;
    return {};
}

void MainWindowController::fill_from_settings() {
    const Settings& settings = settings_->settings();
    state_.set_reserve_gb_text(QString::fromStdString(reserve_text(settings.keep_free)));
    state_.set_reserve_text_valid(true);
    state_.set_remove_archive_checked(!settings.keep_archive);
    state_.set_verify_first_checked(settings.verify_first);
    state_.set_rar_supported(true);
    state_.set_context_menu_option_shown(true);
    apply_language_texts();
}

// Used both when the window is first filled and after each language change, so a text taken from
// the tables in C++ belongs here to follow the language.
void MainWindowController::apply_language_texts() {
    state_.set_context_menu_option_text(
        QString::fromStdString(translate_pair(foundation::file_manager_menu_option.pair, current_ui_language())));
}

void MainWindowController::install_frame_handlers() {
    MainWindowHandlers& handlers = state_.handlers();
    handlers.quit_requested = [this] { quit(); };
    // The result tells the caller whether the window may close now; quit() asks the same question
    // before ending the program.
    handlers.close_requested = [this] { return runner_->close_after_pause(); };
    handlers.settings_requested = [this] {
        // The settings window is told how the switch stands before it is shown, so the two agree.
        settings_->set_context_menu_known(state_.context_menu_checked());
        settings_->show_settings();
    };
    handlers.about_requested = [this] {
        if (Status shown = about_->show(); !shown.ok()) show_notice(QString::fromStdString(jobs::error_sentence(shown.error())), true);
    };
    handlers.check_for_updates_requested = [this] {
        if (context_.services.open_url && !web_address_.isEmpty()) context_.services.open_url(web_page(web_address_));
    };
    handlers.context_menu_option_toggled = [this] {
        // Never set back, so a probe answer that arrives later is dropped.
        context_menu_touched_ = true;
        settings_->set_context_menu_registration(state_.context_menu_checked(), true);
    };
}

void MainWindowController::install_drops() {
    if (!drops_) return;
    // The drop handlers live in an object shared with the outside, which may call them after the
    // controller is gone; the QPointer turns such a call into nothing.
    QPointer<MainWindowController> self(this);
    drops_->on_file_hover = [self](bool over) {
        if (self) self->state_.set_drop_hint_visible(over);
    };
    drops_->on_file_dropped = [self](fs::path path) {
        if (!self) return;
        // Hidden before the checks, so the hint also goes away when the drop is ignored.
        self->state_.set_drop_hint_visible(false);
        // As opening is: a running job of the window keeps its archive.
        if (window_job_active(self->context_) || !self->context_.open_archive) return;
        self->context_.open_archive(path);
    };
}

void MainWindowController::probe_context_menu() {
    std::function<bool()> probe = probe_ ? probe_ : [] { return shellmenu::context_menu_present(); };
    QPointer<MainWindowController> self(this);
    UiDispatcher* dispatcher = context_.dispatcher;
    // The probe runs on the worker and must not touch the window. The worker only carries `self`
    // along; it is tested and used inside the posted function, on the UI thread, where the
    // controller is destroyed.
    start_window_worker(
        dispatcher, "look for the context menu entries",
        [self, dispatcher, probe = std::move(probe)] {
            const bool present = probe();
            dispatcher->post([self, present] {
                // The user's own switch wins over what the probe found.
                if (!self || self->context_menu_touched_) return;
                self->state_.set_context_menu_checked(present);
                self->settings_->set_context_menu_known(present);
            });
        },
        [self](const std::string& text) {
            if (self) self->show_notice(QString::fromStdString(text), true);
        });
}

// A named path that does not exist also counts as an archive, because is_directory is false for
// it; opening is then tried instead of showing a folder.
bool MainWindowController::opens_archive_at_start() const {
    std::error_code error;
    return start_ && !fs::is_directory(*start_, error);
}

// To be called after create(), which installs open_archive through the archive handlers. A folder
// named at start-up is left to show_first_folder.
void MainWindowController::start() {
    if (!opens_archive_at_start() || !context_.open_archive) return;
    context_.open_archive(*start_);
}

void MainWindowController::show_notice(const QString& text, bool is_error) {
    // Set before the text, so a new notice does not appear in the style of the last one.
    state_.set_notice_is_error(is_error);
    state_.set_notice_text(text);
    // Starting a running timer restarts it, so a notice that replaces another gets its full six
    // seconds.
    notice_timer_.start();
}

void MainWindowController::quit() {
    // When the runner answers false, this call does not end the program.
    if (runner_->close_after_pause()) QCoreApplication::quit();
}

// May be called more than once; only the first call acts, and the destructor calls it in any case.
void MainWindowController::finish() {
    if (finished_) return;
    finished_ = true;
    if (prompts_) prompts_->release();
    if (context_.dispatcher) context_.dispatcher->stop_accepting();
    // Empties the shared handlers in place, so whoever else holds the object finds no callbacks in
    // it.
    if (drops_) *drops_ = DropHandlers{};
}

}  // namespace vantrel::gui
