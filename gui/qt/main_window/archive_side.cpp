/*
 * Reads an archive on a worker and puts the result on the window. An open clears the old listing,
 * takes a new generation number and starts the worker; its result is posted to the UI thread, may
 * wait for the first frame, and is applied only if its generation is still the current one. A
 * timer shows the reading progress meanwhile. A successful listing fills the entries model and
 * context_.archive, and the hooks then tell the window's other sides.
 */
#include "gui/qt/main_window/archive_side.h"

#include "core/error.h"
#include "core/out_of_memory.h"
#include "gui/jobs/failure_sentence.h"
#include "gui/jobs/job_prompts.h"
#include "gui/main_window/archive_opening_rules.h"
#include "gui/main_window/archive_tree_gestures.h"
#include "gui/qt/shared/first_frame_gate.h"
#include "gui/qt/jobs/job_runner.h"
#include "gui/qt/main_window/entries_model.h"
#include "gui/qt/main_window/main_window_context.h"
#include "gui/qt/main_window/main_window_state.h"
#include "gui/qt/shared/shown_qtext.h"
#include "gui/qt/shared/ui_dispatcher.h"
#include "gui/qt/shared/worker_count.h"
#include "gui/texts/ui_language.h"
#include "gui/texts/ui_texts.h"

#include <thread>
#include <utility>

namespace vantrel::gui {

namespace {

namespace fs = std::filesystem;
using main_window::ArchiveListing;

constexpr std::string_view list_to_do = "list the archive";

QString text_of(const std::string& text) { return QString::fromStdString(text); }


// Picks the password out of whichever request type the runner holds; a request type without a
// password field gives none.
std::optional<std::string> request_password(const JobRunner* runner) {
    if (!runner || !runner->request()) return std::nullopt;
    return std::visit([](const auto& job) -> std::optional<std::string> {
        if constexpr (requires { job.password; }) return job.password;
        return std::nullopt;
    }, *runner->request());
}

bool is_test_view(const JobRunner* runner) { return runner && runner->view() && runner->view()->is_test; }

}  // namespace

// An empty body falls back to the real reader, so body_ can be called without a check.
ArchiveSide::ArchiveSide(MainWindowContext& context, ListingBody body)
    : context_(context), body_(body ? std::move(body) : ListingBody(main_window::load_archive_listing)) {
    reading_timer_.setInterval(100);
    QObject::connect(&reading_timer_, &QTimer::timeout, [this] { update_reading_progress(); });
}

// The handlers holding this side may outlive the context and go with the
// state itself, so nothing here reaches either.
ArchiveSide::~ArchiveSide() = default;

bool ArchiveSide::job_active() const { return context_.runner && context_.runner->job_active(); }

void ArchiveSide::open_archive(fs::path path) {
    if (job_active()) return;
    MainWindowState* state = live_state(context_);
    if (!state) return;
    // Taken before anything is cleared: from here on, the result of an earlier open no longer
    // matches and is dropped.
    const uint64_t generation = ++listing_generation_;
    // Only the view goes. The runner keeps its request, whose password is read further down.
    if (context_.runner) context_.runner->clear_view();
    archive_info_.reset();
    state->set_no_job_pending(true);
    state->set_status({});
    state->set_archive_free_after_job(false);
    state->set_archive_gone(false);
    state->set_output_folder_text({});
    state->set_space_plan({});
    // The window lets go of the rows before the model behind them is destroyed.
    state->set_entry_rows(nullptr);
    entries_.reset();
    state->set_selected_entry_count(0);
    state->set_selection_text({});
    // Emptied before the hook runs, so its subscribers find no archive while the new one is being
    // read.
    context_.archive.reset();
    context_.hooks.archive_opening.notify();

    state->set_archive_path_text(shown_qpath(path.filename()));
    state->set_archive_location_text({});
    state->set_archive_state(1);
    state->set_reading_progress_text({});
    state->set_reading_fraction(-1);
    // A new object for each open: an earlier worker that is still reading counts into its own and
    // cannot disturb the figure shown for this one.
    progress_ = std::make_shared<ReadProgress>();
    opened_at_ = std::chrono::steady_clock::now();
    reading_timer_.start();

    // Compared and kept absolute, so a relative path names the same archive as its absolute form.
    std::error_code failure;
    fs::path absolute = fs::absolute(path, failure);
    // If the path cannot be made absolute, it is used as given.
    if (failure) absolute = path;
    // Must run before archive_path_ is overwritten, because it compares the new path with that of
    // the archive opened before.
    std::optional<std::string> password =
        main_window::carried_password(absolute, archive_path_, archive_password_, request_password(context_.runner));
    archive_path_ = std::move(absolute);

    // The worker holds the side weakly and gets its own copies of the body, path and password, so
    // it never touches members from its thread and the window can go while it reads.
    std::weak_ptr<ArchiveSide> side = weak_from_this();
    UiDispatcher* dispatcher = context_.dispatcher;
    start_window_worker(
        dispatcher, list_to_do,
        [side, dispatcher, generation, body = body_, path = *archive_path_, password = std::move(password),
         progress = progress_]() mutable {
            // A failed allocation in the reader is the listing's error.
            Result<ArchiveListing> result = in_memory(list_to_do, [&] {
                return body(path, std::move(password), progress, jobs::ask_password_blocking);
            });
            // The result moves through the event loop; a closure must be copyable.
            auto shared = std::make_shared<Result<ArchiveListing>>(std::move(result));
            if (dispatcher) {
                dispatcher->post([side, generation, shared] {
                    if (auto live = side.lock()) live->listing_arrived(generation, shared);
                });
            }
        },
        // No worker: the listing fails as one whose allocation failed would.
        [side, generation](const std::string&) {
            if (auto live = side.lock())
                live->listing_arrived(generation,
                                      std::make_shared<Result<ArchiveListing>>(out_of_memory(list_to_do)));
        });
}

// Runs on each tick of reading_timer_. When no percentage is given for the figures and the elapsed
// time, the window keeps what it shows; 42 percent sets the fraction to 0.42.
void ArchiveSide::update_reading_progress() {
    MainWindowState* state = context_.state;
    if (!state || !progress_) return;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - opened_at_);
    const ReadFigure figure = read_and_check_figure(*progress_);
    const auto percent = main_window::reading_percent(figure.done, figure.total, elapsed);
    if (!percent) return;
    state->set_reading_progress_text(text_of(text_reading_archive_percent(current_ui_language(), *percent)));
    state->set_reading_fraction(*percent / 100.0);
}

void ArchiveSide::listing_arrived(uint64_t generation, std::shared_ptr<Result<ArchiveListing>> result) {
    // The first frame shows the opening panel; the listing's view is made once that frame is on screen.
    auto apply = [side = weak_from_this(), generation, result] {
        if (auto live = side.lock()) live->apply_listing_result(generation, std::move(*result));
    };
    if (context_.first_frame) {
        context_.first_frame->run(std::move(apply));
    } else {
        apply();
    }
}

void ArchiveSide::apply_listing_result(uint64_t generation, Result<ArchiveListing> result) {
    // Checked here and not on arrival, since a newer open can start while the result waits for the
    // first frame. If opens 1 and 2 were made, result 1 meets generation 2 and returns before it
    // could stop the timer that now serves open 2.
    if (generation != listing_generation_) return;
    MainWindowState* state = live_state(context_);
    if (!state) return;
    reading_timer_.stop();
    state->set_reading_progress_text({});
    state->set_reading_fraction(-1);
    // archive_path_ stays set after a failure, so reopening can try the same archive again.
    // context_.archive is still empty from the open.
    if (!result) {
        state->set_open_error_text(text_of(jobs::error_sentence(result.error())));
        // The password question was cancelled (or gave up): it can be asked again.
        state->set_open_needs_password(result.error().is(ErrorKind::PasswordNeeded) ||
                                       result.error().is(ErrorKind::WrongPassword));
        state->set_archive_state(3);
        context_.hooks.archive_closed.notify();
        return;
    }
    ArchiveListing& listing = *result;
    const bool partial = listing.extraction_state == main_window::ExtractionState::Partial;
    state->set_archive_path_text(text_of(listing.display_name));
    state->set_archive_location_text(archive_path_ ? shown_qpath(*archive_path_) : QString());
    archive_info_ = listing.info;
    update_archive_summary();

    entries_ = std::make_unique<EntriesModel>(std::move(listing.tree));
    state->set_entry_rows(entries_.get());
    state->set_extraction_state(static_cast<int>(listing.extraction_state));
    // These three depend on a partial extraction: for other states the keep choice is left open,
    // whatever keep_fixed and restore_refused say.
    state->set_keep_choice_fixed(partial);
    state->set_fixed_keep_archive(partial && listing.keep_fixed);
    state->set_restore_refused(partial && listing.restore_refused);
    state->set_keep_archive_forced(listing.library_total.has_value());
    state->set_selected_entry_count(0);
    state->set_selection_text({});
    // The extract panel's side applies the default-folder setting to a new extraction.
    state->set_destination_text(shown_qpath(listing.own_destination));
    state->set_archive_state(2);

    // Kept for the next open, which may carry it over to the same archive.
    archive_password_ = listing.password;
    OpenedArchive opened;
    opened.path = archive_path_.value_or(fs::path());
    opened.display_name = listing.display_name;
    opened.password = listing.password;
    opened.own_destination = listing.own_destination;
    opened.extraction_state = static_cast<int>(listing.extraction_state);
    opened.keep_fixed = listing.keep_fixed;
    opened.journal_selection = listing.journal_selection;
    opened.single_top_folder = listing.single_top_folder;
    opened.library_total = listing.library_total;
    // Each listing gets a new slot. Copies of the pointer share the one plan, so once it is taken
    // out through one of them the others find it gone too.
    opened.plan_slot = std::make_shared<jobs::PlanSlot>();
    opened.plan_slot->plan = std::move(listing.plan);
    // Asks the model at the time of the call, so the answer follows later changes of the
    // selection. It is an empty list once the side or its entries are gone.
    opened.selected_paths = [side = weak_from_this()] {
        auto live = side.lock();
        return live && live->entries_ ? live->entries_->selected_paths() : std::vector<std::string>{};
    };
    context_.archive = std::move(opened);
    // Comes last, so subscribers find both the window's state and context_.archive complete.
    context_.hooks.archive_listed.notify();
}

// Also runs when the language changes, which is why the selection sentence is made again along
// with the summary. Before a listing has arrived there is nothing to word and it returns.
void ArchiveSide::update_archive_summary() {
    MainWindowState* state = context_.state;
    if (!state || !archive_info_) return;
    state->set_archive_summary_text(text_of(main_window::archive_summary_text(*archive_info_, current_ui_language())));
    if (entries_) show_selection();
}

void ArchiveSide::reopen_current_archive() {
    // A test's view is cleared with the listing, its model and the selection left in place, so no
    // worker is needed.
    if (is_test_view(context_.runner)) {
        MainWindowState* state = live_state(context_);
        if (!state) return;
        context_.runner->clear_view();
        state->set_no_job_pending(true);
        state->set_status({});
        state->set_archive_free_after_job(false);
        // The extract panel's side refreshes its space plan on a new job view.
        context_.hooks.job_view_changed.notify();
        return;
    }
    if (archive_path_) open_archive(*archive_path_);
}

void ArchiveSide::show_selection() {
    MainWindowState* state = context_.state;
    if (!state || !entries_) return;
    const uint64_t count = entries_->selected_count();
    // The property is an int, so the count stops at 2147483647: 3000000000 selected entries show
    // as that number there, while the sentence below gets the full count.
    state->set_selected_entry_count(static_cast<int>(std::min<uint64_t>(count, INT32_MAX)));
    state->set_selection_text(text_of(main_window::selection_sentence(count, current_ui_language())));
}

void ArchiveSide::on_entry_row_pointer(int row, int kind) {
    if (!entries_ || row < 0) return;
    entries_->apply_selection(row, main_window::select_kind_from_code(kind));
    show_selection();
}

// Returns the row to go to; without a listing that is the row it was given.
int ArchiveSide::on_entry_tree_key(int row, bool right) { return entries_ ? entries_->tree_key(row, right) : row; }

void ArchiveSide::on_entry_row_expand(int row, int mode) {
    if (!entries_) return;
    // A negative row becomes 0 before the cast, since -1 as a size_t would be a huge index.
    entries_->set_folder_expanded(static_cast<size_t>(std::max(row, 0)), main_window::expand_mode_from_code(mode));
}

}  // namespace vantrel::gui
