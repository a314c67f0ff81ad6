/*
 * Runs the program's own chooser window: it lists a folder, follows navigation and selection, and
 * tells the chosen paths once. Disk lookups go through look(), which numbers each request and runs
 * it on a worker; apply() then takes only the newest result back on the window's thread. Going to
 * a place takes two rounds, first finding which folder to show, then listing it. folder_, listed_
 * and the model belong to the window's thread, so workers get copies. Every ending passes through
 * finish().
 */
#include "gui/qt/choosers/own_chooser.h"

#include "core/error.h"
#include "core/shown_text.h"
#include "gui/jobs/failure_sentence.h"
#include "gui/main_window/folder_selection.h"
#include "gui/qt/shared/ui_dispatcher.h"
#include "gui/qt/shared/ui_process.h"
#include "gui/qt/shared/worker_count.h"
#include "gui/texts/tables/chooser_texts.h"
#include "gui/texts/translate.h"
#include "gui/texts/ui_language.h"
#include "platform/xdg_dirs.h"

#include <QFile>
#include <QQuickWindow>

#include <cstdio>
#include <system_error>

namespace vantrel::gui {

namespace fs = std::filesystem;
using main_window::FolderRow;

namespace {

QString text_of(const NamedText& text, const std::string& argument) {
    return QString::fromStdString(translate_pair(text.pair, current_ui_language(), {argument}));
}

// Goes through the path's raw bytes, since a Linux file name need not be valid UTF-8.
QString display(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }

QString failure_text(const NamedText& frame, const EngineError& error, const fs::path& path) {
    return QString::fromStdString(jobs::failure_sentence(frame, error, path, current_ui_language()));
}

}  // namespace

// What a worker found for one request: a folder to list (no rows yet), its
// rows, a typed path that is missing or a file, or a folder that could not be made.
struct OwnChooser::Looked {
    enum class Found { Folder, Missing, File, NotMade };
    // Compared with generation_ in apply() to drop outdated results.
    uint64_t generation = 0;
    Found found = Found::Folder;
    fs::path path;
    // For NotMade it holds the path that could not be made, which the message names.
    fs::path select;  // the row to select once listed
    std::shared_ptr<Result<std::vector<FolderRow>>> rows;  // the listing, before the file-type filter
    std::vector<FolderRow> shown;                          // through the filter of `filter`
    // The filter index `shown` was made with; apply() filters again if the user has changed it
    // since.
    int filter = 0;
    std::string free_name;
    std::shared_ptr<EngineError> failure;  // why the folder was not made
    // Set when this listing follows a new folder, so folder_made is emitted once its row is shown.
    bool made = false;
};

// What a listing needs besides the folder, taken on the window's thread.
struct OwnChooser::ListingAsk {
    fs::path select;
    std::string base;  // the "New folder" name in the UI language
    ChooserMode mode = ChooserMode::Folder;
    int filter = 0;
    std::vector<std::string> patterns;
};

namespace {

using Looked = OwnChooser::Looked;
using ListingAsk = OwnChooser::ListingAsk;

std::string new_folder_base() { return translate_pair(chooser::new_folder.pair, current_ui_language()); }

Looked found(Looked::Found kind, fs::path path) {
    Looked looked;
    looked.found = kind;
    looked.path = std::move(path);
    return looked;
}

// Runs on a worker and so uses only its arguments. A listing that failed still returns, with the
// error in `rows` and nothing in `shown`, for apply() to report.
Looked listed_folder(const fs::path& folder, const ListingAsk& ask) {
    Looked looked = found(Looked::Found::Folder, folder);
    looked.select = ask.select;
    looked.filter = ask.filter;
    looked.rows = std::make_shared<Result<std::vector<FolderRow>>>(main_window::list_disk_folder(folder));
    if (looked.rows->ok()) looked.shown = main_window::chooser_rows(**looked.rows, ask.mode, ask.patterns);
    looked.free_name = main_window::free_folder_name(folder, ask.base);
    return looked;
}

}  // namespace

OwnChooser::OwnChooser(ChooserQuestion question, ChooserAnswer answer)
    : question_(std::move(question)), answer_(std::move(answer)) {
    // The first lookup starts before the window exists, so folder_text() already has a value when
    // the QML is loaded.
    show_nearest(question_.start);
}

OwnChooser::~OwnChooser() = default;

bool OwnChooser::open(QQmlEngine& engine, QQuickWindow* owner) {
    Result<QQuickWindow*> made = create_window(engine, QStringLiteral("ChooserWindow.qml"),
                                               {{QStringLiteral("chooser"), QVariant::fromValue<QObject*>(this)}});
    if (!made.ok()) {
        std::fprintf(stderr, "vantrel-gui: %s\n", made.error().full_text().c_str());
        // No answer is told here; the caller cancels on false.
        return false;
    }
    window_.reset(*made);
    window_->setTitle(question_.title);
    if (owner) {
        window_->setTransientParent(owner);
        // Modality is set before show(), because Qt applies a change to a visible window only
        // after it is hidden and shown again. Window modality blocks the transient parent, so
        // without an owner the whole application is blocked instead.
        window_->setModality(Qt::WindowModal);
    } else {
        window_->setModality(Qt::ApplicationModal);
    }
    window_->show();
    window_->requestActivate();
    return true;
}

QString OwnChooser::folder_text() const { return display(folder_); }

// The root is its own parent: for "/" the second test fails, while "/home" can go up to "/".
bool OwnChooser::can_go_up() const { return folder_.has_parent_path() && folder_.parent_path() != folder_; }

QStringList OwnChooser::filter_names() const {
    QStringList names;
    for (const ChooserFilter& filter : question_.filters) names.append(filter.name);
    return names;
}

namespace {

// One file asked and one folder selected: Open goes into it.
std::optional<fs::path> folder_to_open(ChooserMode mode, const std::vector<FolderRow>& rows) {
    if (mode != ChooserMode::OneFile) return std::nullopt;
    std::optional<fs::path> folder;
    for (const FolderRow& row : rows) {
        if (!row.selected) continue;
        // A selected file or a second selected folder means there is no single folder to enter.
        if (!row.is_folder || folder) return std::nullopt;
        folder = row.path;
    }
    return folder;
}

}  // namespace

// Nothing can be accepted while a request runs, as the rows may be about to change. Otherwise it
// holds when accept() would either enter a folder or finish with paths.
bool OwnChooser::can_accept() const {
    if (reading()) return false;
    return folder_to_open(question_.mode, model_.rows()) ||
           !main_window::chooser_accepts(question_.mode, folder_, model_.rows()).empty();
}

void OwnChooser::show_folder(const fs::path& folder) {
    // Set first, since reload() lists whatever folder_ holds. The old rows are cleared at once, so
    // none of them can be chosen under the new folder's name.
    folder_ = folder;
    anchor_ = 0;
    listed_.clear();
    model_.show_rows({});
    set_message({});
    emit folder_changed();
    emit selection_changed();
    reload({});
}

// Finding the nearest folder touches the disk, so it runs on a worker. Only the first call, with
// folder_ still empty, shows a path before it is checked; later calls leave the current folder in
// place until apply().
void OwnChooser::show_nearest(const fs::path& wanted) {
    const fs::path home = platform::home_folder().value_or(fs::path());
    if (folder_.empty()) {
        // The wanted folder shows at once; a missing one gives way to the nearest that exists.
        folder_ = wanted.empty() ? home : wanted;
        emit folder_changed();
    }
    look([wanted, home] { return found(Looked::Found::Folder, main_window::chooser_start_folder(wanted, home)); });
}

void OwnChooser::reload(const fs::path& select) {
    look([folder = folder_, ask = listing_ask(select)] { return listed_folder(folder, ask); });
}

OwnChooser::ListingAsk OwnChooser::listing_ask(const fs::path& select) const {
    return {select, new_folder_base(), question_.mode, filter_index_, filter_patterns()};
}

std::vector<std::string> OwnChooser::filter_patterns() const {
    // With no filters the index 0 is already past the end, and the empty list is returned.
    if (static_cast<size_t>(filter_index_) >= question_.filters.size()) return {};
    return question_.filters[static_cast<size_t>(filter_index_)].patterns;
}

void OwnChooser::look(std::function<Looked()> work) {
    // Each request outdates those before it. If request 4 starts while 3 still runs, 3 works on to
    // its end but its result is dropped, even if it arrives last.
    const uint64_t generation = ++generation_;
    set_pending(generation);
    run_counted_worker(
        UiDispatcher::instance(), this, "list the folder",
        [generation, work = std::move(work)] {
            Looked looked = work();
            looked.generation = generation;
            return looked;
        },
        [](OwnChooser& self, Looked looked) { self.apply(std::move(looked)); },
        [generation](OwnChooser& self, const std::string& text) {
            // A failed worker obeys the same rule as a result: an outdated one, or one after the
            // answer was told, changes nothing.
            if (generation != self.generation_ || !self.answer_) return;
            self.set_pending(0);
            self.set_message(QString::fromStdString(text));
        });
}

void OwnChooser::apply(Looked looked) {
    // An older request than the newest one: the user has moved on.
    if (looked.generation != generation_ || !answer_) return;
    set_pending(0);
    switch (looked.found) {
        // A missing path, like a refused file or folder name below, leaves the present folder and
        // rows as they are and only shows a message.
        case Looked::Found::Missing: return set_message(text_of(chooser::no_such_folder, shown_text(looked.path.native())));
        case Looked::Found::File:
            if (question_.mode == ChooserMode::Folder)
                return set_message(text_of(chooser::not_a_folder, shown_text(looked.path.native())));
            // A typed file path in a file mode is the answer itself and ends the chooser.
            return finish({looked.path});
        case Looked::Found::NotMade:
            return set_message(failure_text(chooser::cannot_create, *looked.failure, looked.select));
        case Looked::Found::Folder: break;
    }
    if (!looked.rows) {
        // First round done: the folder is known but not listed. A new folder, or one with no rows
        // yet, is shown from empty; the one already on screen is listed again with its rows left
        // in place until the new ones arrive.
        if (looked.path != folder_ || model_.rows().empty()) return show_folder(looked.path);
        return reload({});
    }
    // The rows must belong to the folder now shown.
    if (looked.path != folder_) return;
    free_name_ = std::move(looked.free_name);
    if (looked.rows->ok()) {
        // Kept unfiltered, so that set_filter can work from it without the disk.
        listed_ = std::move(**looked.rows);
        set_message({});
    } else {
        listed_.clear();
        set_message(failure_text(chooser::cannot_read, looked.rows->error(), looked.path));
    }
    // The filter was changed meanwhile: the rows are filtered again here.
    if (looked.filter != filter_index_) looked.shown = main_window::chooser_rows(listed_, question_.mode, filter_patterns());
    show_rows(std::move(looked.shown), looked.select);
    if (looked.made) emit folder_made();
}

// `select` selected; the listing is never filtered here but after a change of the file type.
void OwnChooser::show_rows(std::vector<FolderRow> rows, const fs::path& select) {
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!select.empty() && rows[i].path == select) {
            rows[i].selected = true;
            // The selected row also becomes the anchor that pointer_event hands to
            // select_folder_rows.
            anchor_ = i;
        }
    }
    model_.show_rows(std::move(rows));
    emit selection_changed();
}

void OwnChooser::set_pending(uint64_t generation) {
    const bool was = reading();
    pending_ = generation;
    if (reading() != was) emit reading_changed();
    // Emitted even when reading() stays the same, because can_accept() depends on it.
    emit selection_changed();
}

void OwnChooser::set_message(const QString& text) {
    if (text == message_) return;
    message_ = text;
    emit message_changed();
}

void OwnChooser::pointer_event(int row, int kind) {
    // One folder or one file: a toggle, range or "all" selects only the row.
    if (question_.mode != ChooserMode::FilesAndFolders && (kind == 1 || kind == 2)) kind = 0;
    if (question_.mode != ChooserMode::FilesAndFolders && kind == 4) return;
    const bool applied = model_.change_selection(
        [&](std::vector<FolderRow>& rows) { return main_window::select_folder_rows(rows, anchor_, row, kind); });
    if (applied) emit selection_changed();
}

void OwnChooser::activate(int row) {
    const std::vector<FolderRow>& rows = model_.rows();
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) return;
    // Copied, because show_folder empties the model that `rows` refers to.
    const FolderRow chosen = rows[static_cast<size_t>(row)];
    if (chosen.is_folder) return show_folder(chosen.path);
    finish({chosen.path});
}

void OwnChooser::go_up() {
    if (can_go_up()) show_folder(folder_.parent_path());
}

// Passes the home folder through the same lookup, so a missing home gives way to the nearest
// folder that exists.
void OwnChooser::go_home() { show_nearest(platform::home_folder().value_or(fs::path())); }

void OwnChooser::go_to(const QString& typed) {
    const std::optional<fs::path> path =
        main_window::typed_chooser_path(typed.toStdString(), folder_, platform::home_folder().value_or(fs::path()));
    // Text that yields no path is ignored without a message.
    if (!path) return;
    look([path = *path] {
        std::error_code error;
        // Links are followed, so a link to a folder counts as a folder. The error code keeps this
        // from throwing; a path that cannot be examined counts as missing.
        const fs::file_status status = fs::status(path, error);
        if (fs::is_directory(status)) return found(Looked::Found::Folder, path);
        return found(fs::exists(status) ? Looked::Found::File : Looked::Found::Missing, path);
    });
}

QString OwnChooser::free_folder_name() const {
    // Until a listing has brought a free name, the plain base name is offered.
    return QString::fromStdString(free_name_.empty() ? new_folder_base() : free_name_);
}

void OwnChooser::make_folder(const QString& name) {
    // Making and listing are one request, so the listing is read after the folder exists and can
    // select its row. The lambda is mutable because the path to select is known only once the
    // folder is made.
    look([folder = folder_, name = name.toStdString(), ask = listing_ask({})]() mutable {
        Result<fs::path> made = main_window::make_named_folder(folder, name);
        if (!made.ok()) {
            Looked refused = found(Looked::Found::NotMade, folder);
            refused.select = folder / name;
            refused.failure = std::make_shared<EngineError>(std::move(made).error());
            return refused;
        }
        ask.select = *made;
        Looked looked = listed_folder(folder, ask);
        looked.made = true;
        return looked;
    });
}

void OwnChooser::set_filter(int index) {
    if (index < 0 || static_cast<size_t>(index) >= question_.filters.size() || index == filter_index_) return;
    filter_index_ = index;
    emit filter_changed();
    // Works from the kept listing and starts with nothing selected. If a listing begun under
    // filter 0 is still running when filter 1 is chosen, apply() sees the difference and filters
    // its rows with 1.
    show_rows(main_window::chooser_rows(listed_, question_.mode, filter_patterns()), {});
}

void OwnChooser::accept() {
    // Checked before anything is accepted: with one file asked and one folder selected, the
    // chooser enters the folder and stays open.
    if (auto folder = folder_to_open(question_.mode, model_.rows())) return show_folder(*folder);
    ChosenPaths taken = main_window::chooser_accepts(question_.mode, folder_, model_.rows());
    if (!taken.empty()) finish(std::move(taken));
}

void OwnChooser::cancel() { finish({}); }

void OwnChooser::finish(ChosenPaths paths) {
    // Only the first ending counts; later calls find no answer and do nothing.
    if (!answer_) return;
    ChooserAnswer answer = std::move(answer_);
    // Cleared before the window is hidden, so a cancel set off by the hiding returns at once, and
    // late worker results are dropped by apply().
    answer_ = nullptr;
    if (window_) window_->hide();
    deleteLater();
    // Told last, from a local copy, when the chooser is already hidden and due for deletion; the
    // callback may open another one.
    answer(std::move(paths));
}

}  // namespace vantrel::gui
