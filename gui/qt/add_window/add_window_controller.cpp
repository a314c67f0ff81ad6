/*
 * Drives the Add window from its first property values to the end of a packing job. on_create
 * reads the form and starts the worker, which touches no window: it reports through the atomics
 * done_ and total_ and leaves one result in outcome_ under outcome_mutex_. on_tick, on the GUI
 * thread, copies the counters into the window and turns the result into a page. Page 0 is the
 * form, 1 the running job, 2 the success and 3 the error. Cancelling and closing only raise stop_,
 * which the job is handed in its options.
 */
#include "gui/qt/add_window/add_window_controller.h"

#include "core/shown_text.h"
#include "core/worker_thread.h"
#include "gui/jobs/failure_sentence.h"
#include "gui/qt/accessibility/own_accessibility.h"
#include "gui/qt/add_window/add_window_names.h"
#include "gui/qt/choosers/chooser.h"
#include "gui/qt/shared/desktop_opener.h"
#include "gui/qt/shared/shown_qtext.h"
#include "gui/qt/shared/ui_process.h"
#include "gui/settings/settings_file.h"
#include "gui/texts/tables/add_window_texts.h"
#include "gui/texts/translate.h"
#include "gui/texts/ui_language.h"
#include "pack/archive_file.h"
#include "pack/out_of_memory.h"
#include "pack/create_archive.h"

#include <QEvent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace vantrel::gui {

namespace {

namespace fs = std::filesystem;

constexpr int tick_ms = 100;

// The 7z writer's "Encode entry:{}" line, said as words of the sentence.
std::string compressing_line(std::string line) {
    // "Encode entry:a.txt" becomes "compressing a.txt"; a line without the prefix comes back
    // unchanged.
    constexpr std::string_view writer_prefix = "Encode entry:";
    if (!line.starts_with(writer_prefix)) return line;
    return "compressing " + line.substr(writer_prefix.size());
}
constexpr int timed_start_ms = 200;

// Sees the window's own close request (title bar, window manager): the job is
// told to stop and the window may close.
class CloseWatch : public QObject {
public:
    CloseWatch(QObject* parent, std::atomic<bool>& stop) : QObject(parent), stop_(stop) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close) stop_ = true;
        // False passes the close on to the window, so the request is observed and not held back
        // until the job ends.
        return false;
    }

private:
    std::atomic<bool>& stop_;
};

}  // namespace

AddWindowServices default_add_window_services() {
    return {
        .create = create_archive,
        .choose_folder =
            [](QQuickWindow* window, const fs::path& start, std::function<void(std::optional<fs::path>)> chosen) {
                const QString title = QString::fromStdString(translate_pair(add_window::save_in.pair, current_ui_language()));
                choose_one_folder(window, title, start, std::move(chosen));
            },
        .open_folder = open_on_desktop,
    };
}

// folder_ is computed from sources_, so sources_ must stay declared before it in the class:
// members are initialised in declaration order, whatever the order written here.
AddWindowController::AddWindowController(QQuickWindow* window, AddSetup setup, AddWindowServices services)
    : window_(window),
      sources_(absolute_sources(setup.paths)),
      folder_(default_save_folder(sources_)),
      preset_(setup.preset),
      locked_(setup.locked),
      taken_over_(setup.taken_over),
      services_(std::move(services)) {
    window->setProperty("save_folder", shown_qpath(folder_));
    window->setProperty("archive_name", QString::fromStdString(default_archive_name(sources_)));
    window->setProperty("source_summary", QString::fromStdString(source_summary(sources_)));
    window->setProperty("locked", locked_);
    // Without a preset the window keeps its own format_index. The cast needs PackFormat's values
    // to follow the form's order, as pack_format_of does in the other direction.
    if (preset_) window->setProperty("format_index", static_cast<int>(*preset_));
    if (taken_over_) {
        window->setProperty("error_text", QString::fromStdString(translate_pair(
                                              add_window::taken_over.pair, current_ui_language(), {source_summary(sources_)})));
        window->setProperty("page", 3);
    }

    // These signals are declared in QML, so they are connected by name at run time. A renamed
    // signal or slot still compiles and merely leaves its button without effect.
    connect(window, SIGNAL(create_requested()), this, SLOT(on_create()));
    connect(window, SIGNAL(browse_requested()), this, SLOT(on_browse()));
    connect(window, SIGNAL(cancel_or_back_requested()), this, SLOT(on_cancel_or_back()));
    connect(window, SIGNAL(open_folder_requested()), this, SLOT(on_open_folder()));
    connect(window, SIGNAL(close_requested()), this, SLOT(on_close()));
    window->installEventFilter(new CloseWatch(this, stop_));

    progress_timer_.setInterval(tick_ms);
    connect(&progress_timer_, &QTimer::timeout, this, &AddWindowController::on_tick);
    start_timer_.setSingleShot(true);
    start_timer_.setInterval(timed_start_ms);
    connect(&start_timer_, &QTimer::timeout, this, [this] {
        // Only from an untouched form: a Create pressed meanwhile runs the one job.
        if (page() == 0 && !job_running_) on_create();
    });
}

// The worker uses this object's counters, mutex and outcome, so it has to end before they are
// destroyed; destroying a joinable std::thread would also terminate the process.
AddWindowController::~AddWindowController() { stop_and_wait(); }

void AddWindowController::arm_timed_start() {
    // A locked window waits for the user to type a password, and a taken-over one has only its
    // message to show.
    if (preset_ && !locked_ && !taken_over_) start_timer_.start();
}

void AddWindowController::stop_and_wait() {
    // Raised before the join, which would otherwise wait for the whole job. The calling thread
    // blocks here; a second call finds nothing to join and returns.
    stop_ = true;
    if (worker_.joinable()) worker_.join();
}

// Once the window is destroyed the QPointer is null and -1 matches no page, so callers that
// compare pages do nothing.
int AddWindowController::page() const { return window_ ? window_->property("page").toInt() : -1; }

void AddWindowController::set_page(int page) {
    if (window_) window_->setProperty("page", page);
}

void AddWindowController::on_create() {
    if (!window_ || job_running_) return;
    const PackFormat format = pack_format_of(window_->property("format_index").toInt());
    const uint32_t level = pack_level_of(window_->property("compression_index").toInt());
    const std::string password = window_->property("password").toString().toStdString();
    const std::string name = window_->property("archive_name").toString().toStdString();
    // A window opened to add with a password never makes an archive in the clear.
    if (locked_ && (password.empty() || format == PackFormat::TarGz || format == PackFormat::TarZst)) return;
    // Built from folder_, because the window's save_folder property holds only the text shown for
    // it.
    const fs::path destination = unique_archive_path(folder_, name, pack_extension(format));

    if (worker_.joinable()) worker_.join();  // the previous job has already delivered its outcome
    // An earlier cancel, close or Back leaves the flag raised, which would stop the new job at
    // once. It is lowered only after the join, when no older worker can still read it.
    stop_ = false;
    done_ = 0;
    // One and not zero, since on_tick divides by it before the first progress report arrives.
    total_ = 1;
    {
        std::lock_guard lock(outcome_mutex_);
        outcome_.reset();
    }
    window_->setProperty("progress", 0.0);
    set_page(1);
    job_running_ = true;
    const UiLanguage language = current_ui_language();
    // Made before the worker, so that a worker out of memory still has its words.
    std::string no_memory = translate_pair(add_window::no_memory.pair, language);
    // The job gets its own copies of the sources, the password and the other inputs, so later
    // changes to the form or to folder_ do not reach it. Only the shared state is reached through
    // `this`, which the destructor's join keeps alive.
    Result<std::thread> started = start_thread(
        compress_to_do, [this, sources = sources_, destination, password, level, format, create = services_.create,
                         language, no_memory]() mutable {
            std::optional<Outcome> outcome;
            // An exception leaving a thread's function would terminate the process, so running out
            // of memory becomes an ordinary outcome here.
            try {
                outcome = pack_outcome(create, sources, destination, password, level, format, language);
            } catch (const std::bad_alloc&) {
                // Moves the sentence prepared earlier instead of building one now, when another
                // allocation could fail too; the lambda is mutable for this move.
                outcome.emplace(std::in_place_type<std::string>, std::move(no_memory));
            }
            std::lock_guard lock(outcome_mutex_);
            outcome_ = std::move(outcome);
        });
    // No worker exists to deliver an outcome, so the state is undone and the error shown right
    // here. The lambda captured a copy of no_memory, so this one still holds its text.
    if (!started) {
        job_running_ = false;
        window_->setProperty("error_text", QString::fromStdString(no_memory));
        set_page(3);
        return;
    }
    worker_ = std::move(*started);
    progress_timer_.start();
}

// Runs on the worker thread and therefore returns finished sentences instead of setting window
// properties. The language was read once on the GUI thread and is passed in.
AddWindowController::Outcome AddWindowController::pack_outcome(const CreateArchive& create,
                                                               const std::vector<fs::path>& sources,
                                                               const fs::path& destination, const std::string& password,
                                                               uint32_t level, PackFormat format, UiLanguage language) {
    // An empty password field means no password at all, not an empty password.
    const PackOptions options{.stop = stop_,
                              .password = password.empty() ? std::nullopt : std::optional(password),
                              .level = level,
                              .format = format};
    Result<PackSummary> result = create(sources, destination, options, [this](uint64_t done, uint64_t total) {
        done_ = done;
        // A reported total of 0 is stored as 1, so the division in on_tick stays defined: 0 of 0
        // shows as 0.0.
        total_ = total == 0 ? 1 : total;
    });
    if (result.ok())
        return Created{result->archive_path.empty() ? destination : result->archive_path,
                       std::move(result->changed_files)};
    const EngineError& error = result.error();
    // Tested first and through the whole chain, so that a stop wrapped in another error still
    // counts as a stop. The empty string it returns takes the window back to the form without a
    // message.
    if (error.chain_has(ErrorKind::Stopped)) return std::string();
    if (error.is(ErrorKind::OutOfMemory)) {
        // With an entry name the sentence can say which file was too much; without one it stays
        // general.
        if (error.entry().empty()) return translate_pair(add_window::no_memory.pair, language);
        return translate_pair(add_window::no_memory_for_file.pair, language, {shown_text(error.entry())});
    }
    // The system refused the archive's own folder or file.
    if (error.is(ErrorKind::Io) && error.context().empty())
        return jobs::failure_sentence(add_window::cannot_write, error, destination.parent_path(), language);
    return jobs::error_sentence(std::move(result).error().reword(compressing_line));
}

void AddWindowController::on_tick() {
    if (!window_) return;
    // 50 of 200 gives 0.25. total_ is never 0: it starts at 1, on_create resets it to 1 and the
    // progress callback replaces a 0.
    window_->setProperty("progress",
                         static_cast<double>(static_cast<float>(done_.load()) / static_cast<float>(total_.load())));
    std::optional<Outcome> outcome;
    {
        std::lock_guard lock(outcome_mutex_);
        // The swap empties outcome_, so each result is delivered once and later ticks return
        // below.
        outcome.swap(outcome_);
    }
    if (!outcome) return;
    if (worker_.joinable()) worker_.join();  // it has stored its outcome: ends at once
    job_running_ = false;
    if (const auto* created = std::get_if<Created>(&*outcome)) {
        window_->setProperty("created_path", shown_qpath(created->archive));
        QStringList changed;
        for (const fs::path& file : created->changed) changed.append(shown_qpath(file));
        window_->setProperty("changed_files", changed);
        set_page(2);
    } else if (const auto& message = std::get<std::string>(*outcome); !message.empty()) {
        window_->setProperty("error_text", QString::fromStdString(message));
        set_page(3);
    } else {
        // The empty string of a stopped job: back to the form, with its fields as the user left
        // them.
        set_page(0);
    }
}

void AddWindowController::on_browse() {
    if (!window_ || !services_.choose_folder) return;
    // The answer can come after the controller is gone, so guard is tested before any member is
    // touched. A cancelled chooser leaves the folder alone, and so does an answer during a job,
    // because on_open_folder later opens folder_ and expects the archive there.
    services_.choose_folder(window_, folder_, [this, guard = QPointer<AddWindowController>(this)](std::optional<fs::path> folder) {
        if (!guard || !folder || !window_ || job_running_) return;
        folder_ = *folder;
        window_->setProperty("save_folder", shown_qpath(folder_));
    });
}

void AddWindowController::on_cancel_or_back() {
    // During a job the page stays as it is until on_tick receives the outcome. Without a job the
    // flag has no effect, since the next on_create lowers it.
    stop_ = true;
    if (page() == 3) set_page(0);
}

void AddWindowController::on_open_folder() {
    if (!services_.open_folder || !window_) return;
    // The folder is captured by value, so the note speaks of the folder that was asked for even if
    // folder_ has changed since.
    services_.open_folder(folder_, [this, guard = QPointer<AddWindowController>(this), folder = folder_](OpenOutcome outcome) {
        if (guard && window_) window_->setProperty("open_folder_note", folder_not_opened_text(outcome, folder));
    });
}

void AddWindowController::on_close() {
    stop_ = true;
    if (window_) window_->close();
}

Status run_add_window(AddSetup setup) {
    const std::optional<fs::path> path = settings_path();
    apply_settings_look(path ? load_settings(*path) : Settings{});
    install_own_accessibility();
    // Declared before the window's owner, so the window is destroyed first and its engine after
    // it.
    QQmlEngine engine;
    prepare_engine(engine);
    Result<QQuickWindow*> window = create_window(engine, QStringLiteral("AddWindow.qml"));
    if (!window.ok()) return std::move(window.error());
    std::unique_ptr<QQuickWindow> owned(*window);
    {
        // The inner block ends the controller while the window still exists; its destructor raises
        // stop_ and joins the worker.
        AddWindowController controller(owned.get(), std::move(setup), default_add_window_services());
        controller.arm_timed_start();
        owned->show();
        run_event_loop();
        // The window is gone from the screen; a job still running stops at its
        // next read and removes its archive before the process ends.
    }
    return ok_status();
}

}  // namespace vantrel::gui
