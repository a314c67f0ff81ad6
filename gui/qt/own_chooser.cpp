/*
 * Runs one file or folder question in a window of its own and gives the result to a callback once.
 * Navigation goes through show_folder() and reload(), which list the folder, filter the rows and
 * put them in the model the window shows. accept(), activate(), go_to() and cancel() can end the
 * question, and they do so through finish(), which hides the window and schedules the object's
 * deletion. An empty answer means cancelled, as the other ways out pass at least one path.
 */
#include "gui/qt/own_chooser.h"

#include "core/shown_text.h"
#include "gui/main_window/folder_selection.h"
#include "gui/qt/ui_process.h"
#include "gui/texts/tables/chooser_texts.h"
#include "gui/texts/translate.h"
#include "gui/texts/ui_language.h"
#include "platform/xdg_dirs.h"

#include <QFile>
#include <QQuickWindow>

#include <cstdio>

namespace vantrel::gui {

namespace fs = std::filesystem;
using main_window::FolderRow;

namespace {

QString text_of(const NamedText& text, const std::string& argument) {
    return QString::fromStdString(translate_pair(text.pair, current_ui_language(), {argument}));
}

// Decodes the path's raw bytes with Qt's file name rules, for display; the path itself stays in
// folder_.
QString display(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }

}  // namespace

OwnChooser::OwnChooser(ChooserQuestion question, ChooserAnswer answer)
    : question_(std::move(question)), answer_(std::move(answer)) {
    show_folder(main_window::chooser_start_folder(question_.start, platform::home_folder().value_or(fs::path())));
}

OwnChooser::~OwnChooser() = default;

// On failure the callback has not been called and the object is not scheduled for deletion, so the
// caller still has to deal with both.
bool OwnChooser::open(QQmlEngine& engine, QQuickWindow* owner) {
    Result<QQuickWindow*> made = create_window(engine, QStringLiteral("ChooserWindow.qml"),
                                               {{QStringLiteral("chooser"), QVariant::fromValue<QObject*>(this)}});
    if (!made.ok()) {
        std::fprintf(stderr, "vantrel-gui: %s\n", made.error().full_text().c_str());
        return false;
    }
    window_.reset(*made);
    window_->setTitle(question_.title);
    // With an owner only that window and its parents are blocked; without one, every window of the
    // program is. Modality is set before show() because Qt does not apply a change to a visible
    // window.
    if (owner) {
        window_->setTransientParent(owner);
        window_->setModality(Qt::WindowModal);
    } else {
        window_->setModality(Qt::ApplicationModal);
    }
    window_->show();
    window_->requestActivate();
    return true;
}

QString OwnChooser::folder_text() const { return display(folder_); }

// The parent of "/" is "/" itself, so the second test stops there; an empty path or a single
// relative name has no parent path at all.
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
        // A selected file, or a second selected folder, means there is no single folder to go
        // into.
        if (!row.is_folder || folder) return std::nullopt;
        folder = row.path;
    }
    return folder;
}

}  // namespace

// Asks the same two questions in the same order as accept(), without acting, so the two must
// change together.
bool OwnChooser::can_accept() const {
    return folder_to_open(question_.mode, model_.rows()) ||
           !main_window::chooser_accepts(question_.mode, folder_, model_.rows()).empty();
}

void OwnChooser::show_folder(const fs::path& folder) {
    folder_ = folder;
    // The anchor is a row index and means nothing in another folder's rows.
    anchor_ = 0;
    reload({});
    emit folder_changed();
}

// Lists folder_ again and selects the row whose path equals `select`; an empty path selects
// nothing, and so does one that the mode or filter leaves out.
void OwnChooser::reload(const fs::path& select) {
    // A named local, because `patterns` is a reference and needs something that lives as long when
    // the question has no filters.
    const std::vector<std::string> none;
    const std::vector<std::string>& patterns =
        static_cast<size_t>(filter_index_) < question_.filters.size() ? question_.filters[filter_index_].patterns : none;
    Result<std::vector<FolderRow>> listed = main_window::list_disk_folder(folder_);
    std::vector<FolderRow> rows;
    if (listed.ok()) {
        rows = main_window::chooser_rows(std::move(*listed), question_.mode, patterns);
        set_message({});
    } else {
        // The chooser stays on the unreadable folder with no rows, so the user can still go up or
        // elsewhere.
        set_message(text_of(chooser::cannot_read, shown_text(listed.error().full_text())));
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!select.empty() && rows[i].path == select) {
            rows[i].selected = true;
            // A later range selection then starts from this row.
            anchor_ = i;
        }
    }
    model_.show_rows(std::move(rows));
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
    // Kind 4 is dropped rather than turned into 0, so the selection stays as it was.
    if (question_.mode != ChooserMode::FilesAndFolders && kind == 4) return;
    const bool applied = model_.change_selection(
        [&](std::vector<FolderRow>& rows) { return main_window::select_folder_rows(rows, anchor_, row, kind); });
    if (applied) emit selection_changed();
}

void OwnChooser::activate(int row) {
    const std::vector<FolderRow>& rows = model_.rows();
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) return;
    // A copy, since show_folder() replaces the rows that the reference points into.
    const FolderRow chosen = rows[static_cast<size_t>(row)];
    if (chosen.is_folder) return show_folder(chosen.path);
    // Answers with this file alone, whatever else is selected.
    finish({chosen.path});
}

void OwnChooser::go_up() {
    if (can_go_up()) show_folder(folder_.parent_path());
}

void OwnChooser::go_home() {
    const fs::path home = platform::home_folder().value_or(fs::path());
    show_folder(main_window::chooser_start_folder(home, home));
}

// The typed text is resolved against the shown folder and home. A folder is opened rather than
// answered, in every mode, so choosing it still takes accept(); a file ends the question at once
// unless a folder was asked for.
void OwnChooser::go_to(const QString& typed) {
    const std::optional<fs::path> path =
        main_window::typed_chooser_path(typed.toStdString(), folder_, platform::home_folder().value_or(fs::path()));
    if (!path) return;
    std::error_code error;
    const fs::file_status status = fs::status(*path, error);
    if (fs::is_directory(status)) return show_folder(*path);
    if (!fs::exists(status)) return set_message(text_of(chooser::no_such_folder, shown_text(path->native())));
    if (question_.mode == ChooserMode::Folder) return set_message(text_of(chooser::not_a_folder, shown_text(path->native())));
    finish({*path});
}

QString OwnChooser::free_folder_name() const {
    return QString::fromStdString(main_window::free_folder_name(folder_, translate_pair(chooser::new_folder.pair,
                                                                                         current_ui_language())));
}

bool OwnChooser::make_folder(const QString& name) {
    Result<fs::path> made = main_window::make_named_folder(folder_, name.toStdString());
    if (!made.ok()) {
        set_message(text_of(chooser::cannot_create, shown_text(made.error().full_text())));
        return false;
    }
    // Lists the folder again with the new one selected, which also clears an earlier error
    // message.
    reload(*made);
    return true;
}

void OwnChooser::set_filter(int index) {
    if (index < 0 || static_cast<size_t>(index) >= question_.filters.size() || index == filter_index_) return;
    filter_index_ = index;
    emit filter_changed();
    reload({});
}

void OwnChooser::accept() {
    // Comes first, so that with one file asked a selected folder is entered and the question stays
    // open.
    if (auto folder = folder_to_open(question_.mode, model_.rows())) return show_folder(*folder);
    ChosenPaths taken = main_window::chooser_accepts(question_.mode, folder_, model_.rows());
    // Nothing acceptable is selected: the call does nothing, since an empty answer would read as
    // cancel.
    if (!taken.empty()) finish(std::move(taken));
}

void OwnChooser::cancel() { finish({}); }

void OwnChooser::finish(ChosenPaths paths) {
    // An empty callback means the question was already answered, so a second call, such as a close
    // after accept(), has no effect.
    if (!answer_) return;
    // The callback is taken out before it runs, so a call back into finish() from inside it
    // returns at once.
    ChooserAnswer answer = std::move(answer_);
    answer_ = nullptr;
    if (window_) window_->hide();
    // Deletion waits for the event loop, so the object is not destroyed under the method that is
    // still running.
    deleteLater();
    answer(std::move(paths));
}

}  // namespace vantrel::gui
