/*
 * Gestures arrive through the handlers installed on the window state, and each change of folder
 * ends in run_listing, which numbers the request and does the disk work on a worker. The worker
 * brings back a Listed, and apply_listing takes it only if its number is still the newest, then
 * updates the models and publishes path and selection counts to the state. folder_,
 * folder_modified_ and anchor_ describe the rows shown, so they change only along with those rows.
 * Actions on the selection read the model's rows, then open an archive in this window or start
 * another process.
 */
#include "gui/qt/main_window/folder_browser.h"

#include "core/shown_text.h"
#include "gui/jobs/failure_sentence.h"
#include "gui/main_window/archive_opening_rules.h"
#include "gui/main_window/entry_row_data.h"
#include "gui/main_window/folder_selection.h"
#include "gui/main_window/launch_arguments.h"
#include "gui/main_window/typed_folder.h"
#include "gui/qt/main_window/main_window_context.h"
#include "gui/qt/main_window/main_window_state.h"
#include "gui/qt/shared/texts.h"
#include "gui/qt/shared/ui_dispatcher.h"
#include "gui/qt/shared/worker_count.h"
#include "gui/texts/tables/chooser_texts.h"
#include "gui/texts/tables/main_window_texts.h"
#include "gui/texts/translate.h"
#include "gui/texts/ui_language.h"
#include "platform/xdg_dirs.h"

#include <QFile>
#include <QPointer>
#include <QQuickWindow>

#include <system_error>
#include <thread>

namespace vantrel::gui {

namespace fs = std::filesystem;
using main_window::FolderRow;
using main_window::LaunchAction;

// What one worker run brings back. The work fills in everything but generation, which run_listing
// stamps on afterwards.
struct FolderBrowser::Listed {
    uint64_t generation = 0;
    bool refresh = false;
    // Typed into the Folder field: a path that cannot be listed is answered.
    bool typed = false;
    bool typed_file = false;  // it names something other than a folder
    fs::path folder;
    std::optional<int64_t> modified;
    std::shared_ptr<Result<std::vector<FolderRow>>> rows;  // none: a refresh found no change
    std::shared_ptr<std::vector<PlaceRecord>> places;       // the places column, on the first look
};

namespace {

// Decodes by Qt's rule for file names, not as plain UTF-8 text; path_of encodes by the matching
// rule, so a place's path text leads back to its folder.
QString display_text(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }

fs::path path_of(const QString& text) { return fs::path(QFile::encodeName(text).toStdString()); }

// The error_code form does not throw when the current directory cannot be had, for instance
// because it was deleted; the root then stands in.
fs::path working_folder() {
    std::error_code error;
    fs::path working = fs::current_path(error);
    return error ? fs::path("/") : working;
}

}  // namespace

// With "/home/u" as the working folder, "docs/../a/" is joined and normalised to "/home/u/a/",
// then cut to "/home/u/a". Only the text is worked on, so symbolic links stay as they are and the
// folder need not exist.
fs::path shown_folder_path(const fs::path& folder) {
    fs::path shown = (folder.is_absolute() ? folder : working_folder() / folder).lexically_normal();
    // lexically_normal keeps a trailing "/". Left in place, it would make parent_path() of "/a/b/"
    // come out as "/a/b", and going up would stay in the same folder.
    std::string text = shown.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// The state gets the addresses of the two models, which start empty and are filled by the first
// listing that comes back.
FolderBrowser::FolderBrowser(MainWindowContext& context) : context_(context), places_({}) {
    if (MainWindowState* state = live_state(context_)) {
        state->set_folder_rows(&model_);
        state->set_place_rows(&places_);
    }
    install_handlers();
    refresh_timer_.setInterval(1500);
    connect(&refresh_timer_, &QTimer::timeout, this, &FolderBrowser::refresh_if_changed);
    refresh_timer_.start();
}

FolderBrowser::~FolderBrowser() = default;

// The lambdas hold a bare `this`, so they must be gone before the browser is.
// MainWindowController's destructor clears the handlers first and resets the browser after.
void FolderBrowser::install_handlers() {
    MainWindowState* state = live_state(context_);
    if (!state) return;
    MainWindowHandlers& handlers = state->handlers();
    handlers.folder_row_pointer_event = [this](int row, int kind) { select(row, kind); };
    handlers.folder_row_activated = [this](int row) { activate(row); };
    handlers.folder_up_requested = [this] {
        // The parent of "/" is "/" itself, so the comparison stops at the root. folder_ is empty
        // until a first listing has succeeded.
        if (!folder_.empty() && folder_.parent_path() != folder_) show_folder(folder_.parent_path());
    };
    handlers.place_chosen = [this](int index) {
        // A negative index counts as 0; an index past the end does nothing, nor does any index
        // while there are no places.
        const auto at = static_cast<size_t>(std::max(index, 0));
        if (at < places_.places().size()) show_folder(path_of(places_.places()[at].path));
    };
    handlers.path_entered = [this](const QString& text) {
        const fs::path typed = main_window::typed_folder_target(text.toStdString(), folder_, platform::home_folder());
        // Nothing usable was typed: publishing again puts the shown folder's path back into the
        // field.
        if (typed.empty()) return publish_folder();
        run_listing([folder = shown_folder_path(typed)] {
            // nullopt means the folder is listed whatever its time, so rows is set and can be
            // dereferenced below.
            Listed listed = list_folder(folder, false, std::nullopt);
            listed.typed = true;
            std::error_code error;
            // A failed listing alone does not tell a file from an unreadable folder, so the path
            // is looked at again. This happens here, on the worker, because these calls can block
            // on the disk as well.
            listed.typed_file = !listed.rows->ok() && fs::exists(folder, error) && !fs::is_directory(folder, error);
            return listed;
        });
    };
    handlers.open_selected_archive_requested = [this] {
        const std::vector<fs::path> archives = main_window::selected_archive_paths(rows());
        // With several archives selected, just the first in the order of the rows is opened.
        if (!archives.empty() && context_.open_archive) context_.open_archive(archives.front());
    };
    handlers.add_selected_requested = [this](bool locked) {
        launch(static_cast<int>(locked ? LaunchAction::AddLocked : LaunchAction::Add),
               main_window::selected_paths(rows()));
    };
    handlers.extract_selected_archives_requested = [this] {
        launch(static_cast<int>(LaunchAction::ExtractTo), main_window::selected_archive_paths(rows()));
    };
    handlers.test_selected_archives_requested = [this] {
        launch(static_cast<int>(LaunchAction::Test), main_window::selected_archive_paths(rows()));
    };
    handlers.add_files_requested = [this] { choose_files_to_add(); };
    handlers.open_archive_requested = [this] { open_archive_dialog(); };
}

void FolderBrowser::show_folder(const fs::path& folder) { start_listing(shown_folder_path(folder), false); }

void FolderBrowser::show_first_folder(std::optional<fs::path> named) {
    // Places and the first folder look at the disk too: a stalled mount holds the worker, not the window.
    run_listing([named = std::move(named)] {
        std::vector<PlaceRecord> places = user_places();
        Listed listed = list_folder(shown_folder_path(first_folder(named)), false, std::nullopt);
        listed.places = std::make_shared<std::vector<PlaceRecord>>(std::move(places));
        return listed;
    });
}

// A tick is skipped while a request is pending. Starting one would raise generation_, and the
// answer to the user's own navigation would then be dropped as out of date.
void FolderBrowser::refresh_if_changed() {
    if (pending_ != 0 || folder_.empty()) return;
    start_listing(folder_, true);
}

// The outer optional says whether to compare at all, the inner one is the time last seen, which
// may itself be unknown. With 100 last seen, a folder still at 100 gives no rows and one at 105 is
// listed; unknown both times counts as unchanged.
FolderBrowser::Listed FolderBrowser::list_folder(const fs::path& folder, bool refresh,
                                                 const std::optional<std::optional<int64_t>>& unless_modified) {
    Listed listed;
    listed.refresh = refresh;
    listed.folder = folder;
    // Read before the rows: a change made while listing then leaves an older time here, and a
    // later tick sees the difference and lists again.
    listed.modified = main_window::folder_modified(folder);
    // A refresh of a folder whose time has not changed lists nothing (no rows).
    if (!unless_modified || *unless_modified != listed.modified)
        listed.rows = std::make_shared<Result<std::vector<FolderRow>>>(main_window::list_disk_folder(folder));
    return listed;
}

void FolderBrowser::start_listing(const fs::path& folder, bool refresh) {
    std::optional<std::optional<int64_t>> unless;
    // The time is copied here, so the worker does not read the member. The outer optional is
    // filled even when folder_modified_ is empty.
    if (refresh) unless.emplace(folder_modified_);
    run_listing([folder, refresh, unless] { return list_folder(folder, refresh, unless); });
}

// `work` runs on the worker, so it must carry what it needs by value and not touch members. If
// request 5 starts while 4 is under way, answer 4 fails the check on generation_ and pending_
// stays 5 until answer 5 arrives.
void FolderBrowser::run_listing(std::function<Listed()> work) {
    const uint64_t generation = ++generation_;
    pending_ = generation;
    run_counted_worker(
        *context_.dispatcher, this, "list the folder",
        [generation, work = std::move(work)] {
            Listed listed = work();
            listed.generation = generation;
            return listed;
        },
        [](FolderBrowser& self, Listed listed) { self.apply_listing(std::move(listed)); },
        [generation](FolderBrowser& self, const std::string& text) { self.listing_failed(generation, text); });
}

void FolderBrowser::apply_listing(Listed listed) {
    // An older request than the newest one: its answer is out of date.
    if (listed.generation != generation_) return;
    // Cleared ahead of the early returns below; a pending_ left set would stop the timer's
    // refreshes.
    pending_ = 0;
    MainWindowState* state = live_state(context_);
    if (!state) return;
    // Places are taken before the rows are judged, so the column is filled even if the first
    // folder cannot be read.
    if (listed.places) places_.set_places(std::move(*listed.places));
    if (!listed.rows) return;
    // A refresh that fails says nothing and leaves folder_modified_ alone, so a later tick still
    // compares with the time of the rows shown.
    if (!listed.rows->ok()) {
        if (listed.typed) return refuse_typed(listed);
        // The folder shown stays, and so does its path text.
        if (!listed.refresh) publish_folder();
        return;
    }
    std::vector<FolderRow> rows = std::move(**listed.rows);
    folder_modified_ = listed.modified;
    if (listed.refresh) {
        // The row the keys are on, and where a Shift range starts, follow
        // their files: a file that appears above them moves them down.
        const std::vector<FolderRow>& old = model_.rows();
        const int focus = main_window::same_row_after_refresh(old, state->folder_focus_row(), rows);
        const int anchor = main_window::same_row_after_refresh(old, static_cast<int>(anchor_), rows);
        // A negative result means the anchor's file is gone; a Shift range then starts at the
        // first row.
        anchor_ = anchor < 0 ? 0 : static_cast<size_t>(anchor);
        // `old` refers into the model, so focus, anchor and selection must all be worked out
        // before refresh_rows changes it.
        main_window::keep_selection_by_path(old, rows);
        model_.refresh_rows(std::move(rows));
        state->set_folder_focus_row(focus);
    } else {
        // Set only after a successful listing, so going up, typed relative paths and launches
        // start from a folder that was really shown.
        folder_ = listed.folder;
        anchor_ = 0;
        model_.show_rows(std::move(rows));
        state->set_folder_focus_row(-1);
    }
    publish_folder();
    publish_selection();
}

// Needs a Listed whose rows hold an error, since the second sentence is made from it.
void FolderBrowser::refuse_typed(const Listed& listed) {
    const fs::path& path = listed.folder;
    // An archive's path opens it, as activating its row would.
    const std::string name = path.filename().string();
    if (listed.typed_file && main_window::is_archive_extension(main_window::name_extension(name))) {
        // The typed text was a file's path, so the field goes back to the shown folder before the
        // archive opens.
        publish_folder();
        if (context_.open_archive) context_.open_archive(path);
        return;
    }
    // Otherwise the folder shown stays and the typed text with it, to be mended.
    const UiLanguage language = current_ui_language();
    const std::string text =
        listed.typed_file ? translate_pair(chooser::not_a_folder.pair, language, {shown_path(path)})
                          : jobs::failure_sentence(chooser::cannot_read, listed.rows->error(), path, language);
    if (context_.show_notice) context_.show_notice(QString::fromStdString(text), true);
}

void FolderBrowser::listing_failed(uint64_t generation, const std::string& text) {
    // A late failure of a replaced request gives no notice and must not clear the pending_ of the
    // newer one.
    if (generation != generation_) return;
    pending_ = 0;
    // The folder shown stays, as for a folder that cannot be read.
    if (context_.show_notice) context_.show_notice(QString::fromStdString(text), true);
}

void FolderBrowser::publish_folder() {
    MainWindowState* state = live_state(context_);
    if (!state) return;
    const QString text = display_text(folder_);
    state->set_folder_path_text(text);
    // Written even when equal, so a field the user typed into shows the folder again.
    state->set_folder_path_edit_text(QString());
    state->set_folder_path_edit_text(text);
    state->set_folder_can_go_up(!folder_.empty() && folder_.parent_path() != folder_);
}

void FolderBrowser::publish_selection() {
    MainWindowState* state = live_state(context_);
    if (!state) return;
    const main_window::SelectionCounts counts = main_window::selection_counts(rows());
    state->set_folder_selected_count(counts.selected);
    state->set_folder_selected_archive_count(counts.archives);
}

void FolderBrowser::select(int row, int kind) {
    if (!live_state(context_)) return;
    const bool applied = model_.change_selection(
        [&](std::vector<FolderRow>& rows) { return main_window::select_folder_rows(rows, anchor_, row, kind); });
    if (applied) publish_selection();
}

void FolderBrowser::activate(int row) {
    if (!live_state(context_) || row < 0 || static_cast<size_t>(row) >= rows().size()) return;
    // A copy, so the path passed on does not depend on the model keeping its rows during the calls
    // below.
    const FolderRow chosen = rows()[static_cast<size_t>(row)];
    if (chosen.is_folder) return show_folder(chosen.path);
    if (chosen.is_archive) {
        if (context_.open_archive) context_.open_archive(chosen.path);
        return;
    }
    if (context_.services.open_path) context_.services.open_path(chosen.path, {});
}

void FolderBrowser::launch(int action, const std::vector<fs::path>& paths) {
    // The working folder serves as the base until a first folder has been listed. An empty
    // argument list means there is nothing to start.
    const std::vector<std::string> arguments =
        main_window::launch_arguments(static_cast<LaunchAction>(action), paths, folder_.empty() ? working_folder() : folder_);
    if (arguments.empty() || !context_.services.launch_self) return;
    context_.services.launch_self(arguments);
}

void FolderBrowser::choose_files_to_add() {
    if (!context_.services.choose_files) return;
    // The answer can come after the browser is gone; the QPointer is null by then, where a bare
    // `this` would dangle.
    QPointer<FolderBrowser> self(this);
    const QString title = QString::fromStdString(translate_pair(main_window_lines::add_files_title.pair,
                                                                current_ui_language()));
    context_.services.choose_files(context_.window,
                                   {.mode = ChooserMode::FilesAndFolders, .title = title, .start = working_folder(),
                                    .filters = {}},
                                   [self](ChosenPaths paths) {
                                       if (!self || paths.empty()) return;
                                       self->launch(static_cast<int>(LaunchAction::Add), paths);
                                   });
}

void FolderBrowser::open_archive_dialog() {
    MainWindowState* state = live_state(context_);
    // Checked before the dialog is shown, so no file is asked for while a job is pending.
    if (!state || !state->no_job_pending() || !context_.services.choose_files) return;
    const QString title = QString::fromStdString(translate_pair(main_window_lines::open_archive_title.pair,
                                                                current_ui_language()));
    // The open archive's folder, else the one the browser shows.
    const fs::path start = context_.archive && context_.archive->path.has_parent_path()
                               ? context_.archive->path.parent_path()
                               : folder_.empty() ? working_folder() : folder_;
    QPointer<FolderBrowser> self(this);
    context_.services.choose_files(
        context_.window, {.mode = ChooserMode::OneFile, .title = title, .start = start, .filters = archive_filters()},
        [self](ChosenPaths paths) {
            if (!self || paths.empty() || !self->context_.open_archive) return;
            self->context_.open_archive(paths.front());
        });
}

}  // namespace vantrel::gui
