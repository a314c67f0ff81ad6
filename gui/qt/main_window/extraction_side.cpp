/*
 * Connects the extract panel to settings, archive and job runner: install() fills the options and
 * subscribes to the window's events, and later calls arrive from those. Changes to destination,
 * reserve or options end in refresh_space_plan(), which shows a plan at once or sends a worker
 * whose result returns through the dispatcher. Starting a job gathers the same fields into one
 * input record and, unless it is a test, hands the current plan slot to the runner. Answers from
 * choosers and workers come late, so they hold weak references and check the window's state again
 * before acting.
 */
#include "gui/qt/main_window/extraction_side.h"

#include "core/shown_text.h"
#include "gui/jobs/job_status_texts.h"
#include "gui/jobs/settings_for_jobs.h"
#include "gui/main_window/extraction_destination.h"
#include "gui/qt/jobs/job_runner.h"
#include "gui/qt/main_window/main_window_context.h"
#include "gui/qt/main_window/main_window_state.h"
#include "gui/qt/choosers/chooser.h"
#include "gui/qt/shared/record_conversion.h"
#include "gui/qt/settings_window/settings_controller.h"
#include "gui/qt/shared/shown_qtext.h"
#include "gui/qt/shared/ui_dispatcher.h"
#include "gui/qt/shared/worker_count.h"
#include "gui/settings/settings_choices.h"
#include "gui/texts/translate.h"
#include "gui/texts/ui_language.h"
#include "gui/texts/ui_texts.h"
#include "otherformats/libarchive_reader.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <atomic>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace vantrel::gui {

namespace {

namespace fs = std::filesystem;
using main_window::ExtractionState;


// A worker that throws posts nothing; the first such failure is told once.
void report_plan_failure(const char* what) {
    static std::atomic<bool> told{false};
    // exchange() sets the flag and returns its old value in one step, so of two workers failing
    // together just one sees false and prints.
    if (!told.exchange(true)) std::fprintf(stderr, "vantrel-gui: the disk-space plan failed: %s\n", what);
}

}  // namespace

// context is kept by reference and has to outlive this object. An empty seam is replaced here, so
// later code can call both without a check.
ExtractionSide::ExtractionSide(MainWindowContext& context, ExtractionSeams seams)
    : context_(context), seams_(std::move(seams)) {
    if (!seams_.free_space_near) seams_.free_space_near = otherformats::free_space_near;
    if (!seams_.estimate) seams_.estimate = estimate_space;
}

void ExtractionSide::install() {
    MainWindowState* state = live_state(context_);
    // With no live window nothing captures this object, and it ends with its caller's pointer.
    if (!state) return;
    if (context_.settings) {
        const Settings& settings = context_.settings->settings();
        // reserve_bytes_ is set together with the text, so on_settings_changed() later sees an
        // equal value and leaves the text alone.
        reserve_bytes_ = settings.keep_free;
        state->set_reserve_gb_text(QString::fromStdString(reserve_text(settings.keep_free)));
        state->set_reserve_text_valid(true);
        state->set_verify_first_checked(settings.verify_first);
        // The check box says remove while the setting says keep, so the value is inverted here, in
        // on_settings_changed() and in on_remove_archive_toggled().
        state->set_remove_archive_checked(!settings.keep_archive);
    }

    // The handlers capture a strong pointer and so own this object through the window's state.
    // Capturing a bare this would leave them dangling once the installing call returns.
    std::shared_ptr<ExtractionSide> self = shared_from_this();
    MainWindowHandlers& handlers = state->handlers();
    handlers.extract_all_requested = [self] { self->on_extract_all(); };
    handlers.extract_selected_requested = [self] { self->on_extract_selected(); };
    handlers.test_archive_requested = [self] { self->on_test_archive(); };
    handlers.restore_archive_requested = [self] { self->on_restore_archive(); };
    handlers.choose_destination_requested = [self] { self->on_choose_destination(); };
    handlers.reserved_space_edited = [self](const QString& text) { self->on_reserved_space_edited(text); };
    handlers.verify_first_toggled = [self] { self->on_verify_first_toggled(); };
    handlers.remove_archive_toggled = [self] { self->on_remove_archive_toggled(); };
    handlers.pause_requested = [self] {
        if (self->context_.runner) self->context_.runner->on_pause_job();
    };
    handlers.restart_job_requested = [self] {
        if (self->context_.runner) self->context_.runner->restart_job();
    };
    handlers.open_output_folder_requested = [self] { self->open_output_folder(); };

    // The hooks and the runner get weak pointers: they do not prolong this object's life, and a
    // call after its end does nothing.
    const std::weak_ptr<ExtractionSide> weak = self;
    const auto call = [weak](void (ExtractionSide::*method)()) {
        return [weak, method] {
            if (auto live = weak.lock()) (live.get()->*method)();
        };
    };
    MainWindowHooks& hooks = context_.hooks;
    hooks.archive_opening.subscribe(call(&ExtractionSide::on_archive_opening));
    // Closing needs the same reset as opening: the pending plan is dropped and the picked
    // destination forgotten.
    hooks.archive_closed.subscribe(call(&ExtractionSide::on_archive_opening));
    hooks.archive_listed.subscribe(call(&ExtractionSide::on_archive_listed));
    hooks.settings_changed.subscribe(call(&ExtractionSide::on_settings_changed));
    hooks.job_view_changed.subscribe(call(&ExtractionSide::show_job_view));
    // Plan and status texts are built in the current language, so a language change has to build
    // both again.
    hooks.language_changed.subscribe(call(&ExtractionSide::refresh_space_plan));
    hooks.language_changed.subscribe(call(&ExtractionSide::show_job_view));
    hooks.reserve_typed.subscribe([weak](const QString& text) {
        if (auto live = weak.lock()) live->on_reserve_typed(text);
    });
    // Only a completed extraction opens its folder, and only when the settings say so.
    if (context_.runner) {
        context_.runner->set_on_finished([weak] {
            auto live = weak.lock();
            if (live && live->context_.settings &&
                live->context_.settings->settings().after_extracting == AfterExtracting::OpenFolder)
                live->open_output_folder();
        });
    }
}

// A missing runner counts as no active job; callers that go on to start one test the pointer
// themselves.
bool ExtractionSide::job_active() const { return context_.runner && context_.runner->job_active(); }

// Dereferences context_.archive unchecked, as extraction_inputs() does, so callers test it first.
// Without a window state the archive is taken as one to be removed.
main_window::KeepInputs ExtractionSide::keep_inputs() const {
    const OpenedArchive& archive = *context_.archive;
    const MainWindowState* state = context_.state.data();
    return {
        .read_whole = archive.library_total.has_value(),
        .session = static_cast<ExtractionState>(archive.extraction_state),
        .journal_keeps_archive = archive.keep_fixed,
        .remove_archive_checked = state ? state->remove_archive_checked() : true,
    };
}

// Takes a snapshot of the panel for one job. The keep choice goes through effective_keep_archive()
// and not straight from the check box, because the session and its journal also have a say.
// Without settings, existing files are asked about.
main_window::ExtractionInputs ExtractionSide::extraction_inputs() const {
    const OpenedArchive& archive = *context_.archive;
    const MainWindowState* state = context_.state.data();
    return {
        .archive = archive.path,
        .archive_name = archive.display_name,
        .destination = destination_,
        .session = static_cast<ExtractionState>(archive.extraction_state),
        .journal_has_selection = archive.journal_selection,
        .password = archive.password,
        .reserve = reserve_bytes_,
        .verify_first = state && state->verify_first_checked(),
        .keep_archive = main_window::effective_keep_archive(keep_inputs()),
        .existing_files = context_.settings ? jobs::existing_files_for_job(context_.settings->settings().existing_files)
                                            : jobs::ExistingFiles::Ask,
    };
}

void ExtractionSide::on_archive_opening() {
    // Pending plan work belongs to the archive being left, and a folder picked for that archive
    // must not count as picked for the next one.
    planner_.forget_pending();
    destination_picked_ = false;
}

void ExtractionSide::on_archive_listed() {
    MainWindowState* state = live_state(context_);
    if (!state || !context_.archive) return;
    const OpenedArchive& archive = *context_.archive;
    // The archive's own destination is the fallback; it stays when there are no settings or when
    // the rule returns nothing.
    destination_ = archive.own_destination;
    if (context_.settings) {
        // archive_open is given as true here, where apply_default_destination() reads it from the
        // window's state.
        const main_window::DestinationState rule{
            .session = static_cast<ExtractionState>(archive.extraction_state),
            .picked = destination_picked_,
            .archive_open = true,
            .job_shown = context_.runner && context_.runner->view().has_value(),
            .single_top_folder = archive.single_top_folder,
        };
        if (auto chosen = main_window::default_destination(rule, archive.own_destination,
                                                           context_.settings->settings()))
            destination_ = *chosen;
    }
    state->set_destination_text(shown_qpath(destination_));
    // Comes after destination_ is final, since the plan measures space for that folder.
    refresh_space_plan();
}

// Applies the settings' destination rule again to the archive already listed. When the rule gives
// no folder, the current destination and its text stay, unlike in on_archive_listed(), which first
// falls back to the archive's own.
void ExtractionSide::apply_default_destination() {
    MainWindowState* state = live_state(context_);
    if (!state || !context_.archive || !context_.settings) return;
    const main_window::DestinationState rule{
        .session = static_cast<ExtractionState>(context_.archive->extraction_state),
        .picked = destination_picked_,
        .archive_open = state->archive_state() == 2,
        .job_shown = context_.runner && context_.runner->view().has_value(),
        .single_top_folder = context_.archive->single_top_folder,
    };
    if (auto chosen =
            main_window::default_destination(rule, context_.archive->own_destination, context_.settings->settings())) {
        destination_ = *chosen;
        state->set_destination_text(shown_qpath(destination_));
    }
}

// Every stored change comes here, also the main window's own: the options
// follow the settings and the plan is made again.
void ExtractionSide::on_settings_changed() {
    MainWindowState* state = live_state(context_);
    if (!state || !context_.settings) return;
    const Settings& settings = context_.settings->settings();
    state->set_verify_first_checked(settings.verify_first);
    state->set_remove_archive_checked(!settings.keep_archive);
    // A reserve typed here or in the settings window arrives already known; only
    // another change (a reset) rewrites the text the user typed.
    if (settings.keep_free != reserve_bytes_) {
        reserve_bytes_ = settings.keep_free;
        state->set_reserve_gb_text(QString::fromStdString(reserve_text(settings.keep_free)));
        state->set_reserve_text_valid(true);
    }
    // The destination may move with the new settings, so it is settled before the plan that uses
    // it.
    apply_default_destination();
    refresh_space_plan();
}

// Takes over a reserve typed elsewhere, text included, so that the settings change carrying the
// same number finds reserve_bytes_ equal and does not reformat it. Text that does not parse leaves
// number, text and valid mark as they were.
void ExtractionSide::on_reserve_typed(const QString& text) {
    MainWindowState* state = live_state(context_);
    if (!state) return;
    const jobs::ReservedBytes parsed = jobs::parse_reserved_gigabytes(text.toStdString());
    if (!parsed.valid) return;
    reserve_bytes_ = parsed.bytes;
    state->set_reserve_gb_text(text);
    state->set_reserve_text_valid(true);
}

void ExtractionSide::on_reserved_space_edited(const QString& text) {
    MainWindowState* state = live_state(context_);
    if (!state) return;
    const jobs::ReservedBytes parsed = jobs::parse_reserved_gigabytes(text.toStdString());
    // The valid mark follows each edit, but an invalid text stops below, so the last valid reserve
    // stays in force for plans and jobs.
    state->set_reserve_text_valid(parsed.valid);
    if (!parsed.valid) return;
    // Set before the settings are told: their change comes back through on_settings_changed(),
    // which would rewrite the user's text if the numbers still differed.
    reserve_bytes_ = parsed.bytes;
    if (context_.settings)
        context_.settings->set_keep_free(parsed.bytes, text);
    else
        refresh_space_plan();
}

void ExtractionSide::on_verify_first_toggled() {
    MainWindowState* state = live_state(context_);
    // The plan's inputs hold no verify option, so no refresh is needed. Without settings the tick
    // still counts, because extraction_inputs() reads it from the window.
    if (state && context_.settings) context_.settings->set_verify_first(state->verify_first_checked());
}

void ExtractionSide::on_remove_archive_toggled() {
    MainWindowState* state = live_state(context_);
    if (!state) return;
    // With settings the new plan comes by way of on_settings_changed(); without them nothing would
    // call back, so the plan is refreshed directly.
    if (context_.settings)
        context_.settings->set_keep_archive(!state->remove_archive_checked());
    else
        refresh_space_plan();
}

// Collects what the plan depends on and lets the planner choose: either a view that can be shown
// now or the input for a worker. Does nothing without a window, an open archive or a plan slot, so
// it can be called after any change.
void ExtractionSide::refresh_space_plan() {
    MainWindowState* state = context_.state.data();
    if (!state || !context_.archive || !context_.archive->plan_slot) return;
    const OpenedArchive& archive = *context_.archive;
    main_window::PlanInputs inputs{
        .keep = keep_inputs(),
        .kept_size = archive.library_total
                         ? std::optional<main_window::KeptSize>(main_window::kept_size_of(*archive.library_total))
                         : std::nullopt,
        .destination = destination_,
        .reserve = reserve_bytes_,
        .slot = archive.plan_slot,
        .language = current_ui_language(),
    };
    main_window::SpacePlanner::Step step = planner_.refresh(inputs, seams_.free_space_near);
    if (auto* view = std::get_if<jobs::SpacePlanView>(&step))
        state->set_space_plan(to_qt(*view));
    else
        start_plan_worker(std::get<main_window::PlanWorkerInput>(std::move(step)));
}

void ExtractionSide::start_plan_worker(main_window::PlanWorkerInput input) {
    // The worker gets its own copies of the input and the estimate function and never locks the
    // weak pointer itself. Locking it there could make the worker the last owner and destroy this
    // object off the UI thread.
    const std::weak_ptr<ExtractionSide> weak = weak_from_this();
    UiDispatcher* dispatcher = context_.dispatcher;
    start_window_worker(
        dispatcher, "estimate the space",
        [weak, dispatcher, input = std::move(input), estimate = seams_.estimate]() mutable {
            std::optional<main_window::PlanResult> result;
            try {
                result = main_window::run_plan_worker(input, estimate);
            } catch (const std::bad_alloc&) {
                throw;  // said in the window as out of memory
            } catch (const std::exception& failure) {
                report_plan_failure(failure.what());
            } catch (...) {
                report_plan_failure("unknown failure");
            }
            // After a failure result is empty and nothing is posted, so the view on show is left
            // as it was.
            if (result && dispatcher) {
                dispatcher->post([weak, result = std::move(*result)] {
                    if (auto live = weak.lock()) live->apply_plan_result(result);
                });
            }
        },
        // The window keeps the view it has until the next refresh, and says why.
        [weak](const std::string& text) {
            if (auto live = weak.lock(); live && live->context_.show_notice)
                live->context_.show_notice(QString::fromStdString(text), true);
        });
}

void ExtractionSide::apply_plan_result(main_window::PlanResult result) {
    MainWindowState* state = context_.state.data();
    if (!state) return;
    jobs::SpacePlanView shown;
    // shown is filled by deliver() and used only when that returns true; an outdated answer leaves
    // the window unchanged.
    if (planner_.deliver(std::move(result), shown)) state->set_space_plan(to_qt(shown));
}

void ExtractionSide::ask_folder(std::function<void(std::optional<fs::path>)> answer) {
    const QString title = QString::fromStdString(text_select_destination_folder(current_ui_language()));
    // The chooser starts in the folder that holds the destination, so the
    // destination is a row to pick or pass by; the nearest existing folder
    // above it where that is gone.
    std::optional<fs::path> start;
    const fs::path destination = destination_.lexically_normal();
    // A trailing slash leaves no file name, so parent_path() first strips it: "/data/out/" becomes
    // "/data/out", the same as without the slash, and the chooser starts in "/data". A bare "out"
    // has no parent, and start stays empty.
    const fs::path folder = destination.has_filename() ? destination : destination.parent_path();
    if (folder.has_parent_path()) start = folder.parent_path();
    const FolderChooser& chooser = context_.services.choose_folder ? context_.services.choose_folder : choose_one_folder;
    chooser(context_.window, title, start, std::move(answer));
}

void ExtractionSide::on_choose_destination() {
    if (!live_state(context_) || !context_.archive) return;
    const std::weak_ptr<ExtractionSide> weak = weak_from_this();
    // The archive's path is captured now, because another archive may be open by the time the
    // folder is picked.
    ask_folder([weak, archive = context_.archive->path](std::optional<fs::path> folder) {
        if (auto live = weak.lock()) live->apply_chosen_destination(archive, std::move(folder));
    });
}

void ExtractionSide::apply_chosen_destination(const fs::path& archive, std::optional<fs::path> folder) {
    MainWindowState* state = context_.state.data();
    // A folder picked for an archive no longer open is not this archive's.
    if (!folder || !state || !context_.archive || context_.archive->path != archive) return;
    // The mark goes to the default-destination rule, which on later settings changes can tell this
    // folder from one it chose itself.
    destination_picked_ = true;
    destination_ = std::move(*folder);
    state->set_destination_text(shown_qpath(destination_));
    refresh_space_plan();
}

// Callers have checked archive and runner and built the job already. The exchange leaves a new
// slot, not null, because refresh_space_plan() gives up on a null slot; the runner becomes the
// holder of the old one, so later refreshes work apart from it.
void ExtractionSide::start_taking_plan(main_window::WindowJob job) {
    std::shared_ptr<jobs::PlanSlot> slot =
        std::exchange(context_.archive->plan_slot, std::make_shared<jobs::PlanSlot>());
    context_.runner->start_job_taking_plan(std::move(job.view), std::move(job.request), std::move(slot));
}

void ExtractionSide::on_extract_all() {
    // A second job would take the runner from the one still running.
    if (!live_state(context_) || !context_.archive || !context_.runner || job_active()) return;
    start_taking_plan(main_window::extract_all_job(extraction_inputs()));
}

void ExtractionSide::on_extract_selected() {
    if (!live_state(context_) || !context_.archive || !context_.runner) return;
    const OpenedArchive& archive = *context_.archive;
    // The selection is copied before the chooser opens, so ticks changed while it is open do not
    // alter what is extracted. An archive without a selected_paths function counts as nothing
    // selected.
    std::vector<std::string> selection = archive.selected_paths ? archive.selected_paths() : std::vector<std::string>{};
    if (!main_window::may_choose_selection_folder(job_active(), static_cast<ExtractionState>(archive.extraction_state),
                                                  !selection.empty()))
        return;
    const std::weak_ptr<ExtractionSide> weak = weak_from_this();
    ask_folder([weak, archive = archive.path, selection = std::move(selection)](std::optional<fs::path> folder) {
        if (auto live = weak.lock()) live->start_selection(archive, selection, std::move(folder));
    });
}

// Runs when the chooser answers, so everything on_extract_selected() checked is checked again: a
// job may have started or another archive been opened meanwhile. No folder means the user
// cancelled. The folder goes to this job alone; destination_ and its picked mark stay.
void ExtractionSide::start_selection(const fs::path& archive, const std::vector<std::string>& selection,
                                     std::optional<fs::path> folder) {
    if (!folder || !context_.state || !context_.archive || !context_.runner) return;
    const std::optional<fs::path> open = context_.archive->path;
    if (!main_window::may_start_selection(job_active(),
                                          static_cast<ExtractionState>(context_.archive->extraction_state), open,
                                          archive))
        return;
    start_taking_plan(main_window::extract_selected_job(extraction_inputs(), selection, *folder));
}

void ExtractionSide::on_test_archive() {
    if (!live_state(context_) || !context_.archive || !context_.runner || job_active()) return;
    main_window::WindowJob job = main_window::test_job(extraction_inputs());
    // A test only reads: the plan stays.
    context_.runner->start_job(std::move(job.view), std::move(job.request));
}

// Restoring takes the plan slot as extraction does, and it too is refused while a job runs.
void ExtractionSide::on_restore_archive() {
    if (!live_state(context_) || !context_.archive || !context_.runner || job_active()) return;
    start_taking_plan(main_window::restore_job(extraction_inputs()));
}

void ExtractionSide::open_output_folder() {
    if (!context_.runner || !context_.services.open_path) return;
    // The folder comes from the runner, not from destination_: a selection may have gone
    // elsewhere, and the panel may have changed since the job began.
    const std::optional<fs::path> folder = context_.runner->destination();
    if (!folder) return;
    // The answer comes once xdg-open ends, perhaps after the window went.
    context_.services.open_path(*folder, [state = context_.state, show = context_.show_notice,
                                          folder = *folder](OpenOutcome outcome) {
        if (outcome != OpenOutcome::Opened && state && show) show(folder_not_opened_text(outcome, folder), true);
    });
}

// Copies the runner's view into the job pane and derives what the window may offer once the job
// has ended.
void ExtractionSide::show_job_view() {
    MainWindowState* state = context_.state.data();
    if (!state || !context_.runner) return;
    // Back cleared a test's view: the options return with a plan made again.
    if (!context_.runner->view()) {
        state->set_archive_free_after_job(false);
        state->set_archive_gone(false);
        state->set_output_folder_text({});
        return refresh_space_plan();
    }
    const jobs::JobView& view = *context_.runner->view();
    state->set_status(to_qt(jobs::update_task_status(view)));
    state->set_no_job_pending(!context_.runner->job_active());
    // Both tests are needed: the runner must be idle and the phase must be Finished or one ordered
    // after it.
    const bool ended = !context_.runner->job_active() && view.phase() >= jobs::JobPhase::Finished;
    // After a test or a partial extraction the archive can be used again; a finished full
    // extraction gives false here, and archive_removed() then decides whether the archive is shown
    // as gone.
    state->set_archive_free_after_job(ended && (view.is_test || view.selected_only));
    const bool gone = ended && main_window::archive_removed(view);
    state->set_archive_gone(gone);
    // The folder is shown only when the archive is gone and the job had a destination; otherwise
    // the text is cleared, so none remains from an earlier job.
    state->set_output_folder_text(gone && view.destination ? shown_qpath(*view.destination) : QString());
}

}  // namespace vantrel::gui
