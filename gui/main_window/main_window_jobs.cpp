/*
 * Pairs the request that starts a job with the first view shown of it, both filled from the same
 * ExtractionInputs. The two extraction builders begin with a shared base request and base view and
 * then set the fields in which they differ, while a test and a restore need nothing beyond the
 * archive, its name and a test's password. The checks on state depend on their arguments alone, so
 * an answer holds only for the values passed in.
 */
#include "gui/main_window/main_window_jobs.h"

namespace vantrel::gui::main_window {

bool job_active(const std::optional<jobs::JobView>& view) {
    if (!view) return false;
    // Pausing counts because the job is still on its way to a stop. Finished and every phase not
    // listed fall to the default, so a new phase in which a job runs has to be added here.
    switch (view->phase()) {
    case jobs::JobPhase::Preparing:
    case jobs::JobPhase::Verifying:
    case jobs::JobPhase::Extracting:
    case jobs::JobPhase::Pausing:
        return true;
    default:
        return false;
    }
}

bool archive_removed(const jobs::JobView& view) {
    // Only an extraction's end names a folder; tests and restores name none.
    return view.phase() == jobs::JobPhase::Finished && view.status.has_folder && !view.archive_kept &&
           !view.is_test && !view.is_restore;
}

namespace {

// Destination and selection start as none; each caller fills in only what its own job must send.
jobs::ExtractJob extract_request(const ExtractionInputs& inputs) {
    return jobs::ExtractJob{
        .archive = inputs.archive,
        .destination = std::nullopt,
        .password = inputs.password,
        .selected = std::nullopt,
        .keep_free = inputs.reserve,
        .verify_first = inputs.verify_first,
        .keep_archive = inputs.keep_archive,
        .extract_here = false,
        .existing_files = inputs.existing_files,
    };
}

jobs::JobView extraction_view(const ExtractionInputs& inputs, const std::filesystem::path& destination) {
    jobs::JobView view = jobs::new_job_view(jobs::JobKind::ExtractOrRestore, inputs.archive_name);
    if (!destination.empty()) jobs::set_job_destination(view, destination);
    return view;
}

}  // namespace

WindowJob extract_all_job(const ExtractionInputs& inputs) {
    jobs::ExtractJob request = extract_request(inputs);
    // An empty path would extract into the working folder; none lets the engine choose.
    if (inputs.session == ExtractionState::NotStarted && !inputs.destination.empty()) request.destination = inputs.destination;
    jobs::JobView view = extraction_view(inputs, inputs.destination);
    view.archive_kept = inputs.keep_archive;
    // Resuming a job that began as a selection: the view says kept even when inputs.keep_archive
    // is false, and archive_removed() is false for such a view.
    if (inputs.session == ExtractionState::Partial && inputs.journal_has_selection) {
        view.archive_kept = true;
        view.selected_only = true;
    }
    return {std::move(view), std::move(request)};
}

WindowJob extract_selected_job(const ExtractionInputs& inputs, std::vector<std::string> selection,
                               const std::filesystem::path& folder) {
    jobs::ExtractJob request = extract_request(inputs);
    request.destination = folder;
    request.selected = std::move(selection);
    // Set whatever the window's option says, since releasing the archive would lose the entries
    // that were not selected.
    request.keep_archive = true;
    jobs::JobView view = extraction_view(inputs, folder);
    view.archive_kept = true;
    view.selected_only = true;
    return {std::move(view), std::move(request)};
}

WindowJob test_job(const ExtractionInputs& inputs) {
    return {jobs::new_test_job_view(inputs.archive_name), jobs::TestJob{inputs.archive, inputs.password}};
}

WindowJob restore_job(const ExtractionInputs& inputs) {
    return {jobs::new_restore_job_view(inputs.archive_name), jobs::RestoreJob{inputs.archive}};
}

bool may_choose_selection_folder(bool active, ExtractionState session, bool anything_selected) {
    return !active && session == ExtractionState::NotStarted && anything_selected;
}

bool may_start_selection(bool active, ExtractionState session, const std::optional<std::filesystem::path>& open_archive,
                         const std::filesystem::path& asked_archive) {
    // Paths compare component by component, so "a//b" and "a/b" are one archive.
    return !active && session == ExtractionState::NotStarted && open_archive && *open_archive == asked_archive;
}

}  // namespace vantrel::gui::main_window
