// The jobs the main window starts for its open archive: the request and the
// first view of each, and the rules that refuse a start. Refusals are silent:
// the panel does not offer these actions while they would be refused.
#pragma once

#include "gui/jobs/job_records.h"
#include "gui/jobs/job_view.h"
#include "gui/main_window/space_plan_refresh.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::gui::main_window {

struct WindowJob {
    jobs::JobView view;
    jobs::JobRequest request;
};

// The open archive and the options an extraction takes from the window.
struct ExtractionInputs {
    std::filesystem::path archive;
    std::string archive_name;  // as job views show it
    std::filesystem::path destination;  // empty when none is set
    ExtractionState session = ExtractionState::NotStarted;
    bool journal_has_selection = false;
    std::optional<std::string> password;
    uint64_t reserve = 0;
    bool verify_first = false;
    bool keep_archive = false;  // effective_keep_archive
    jobs::ExistingFiles existing_files = jobs::ExistingFiles::Ask;
};

// A job of the window runs: preparing, verifying, extracting or pausing.
bool job_active(const std::optional<jobs::JobView>& view);

// The job extracted the whole archive in place and so released all of it:
// the archive the window shows no longer exists.
bool archive_removed(const jobs::JobView& view);

// The main action: a fresh extraction into the shown destination; a resume or
// a finish goes where the journal says, so no destination is sent.
WindowJob extract_all_job(const ExtractionInputs& inputs);

// The selected entries into a folder chosen for this job; the archive is kept.
WindowJob extract_selected_job(const ExtractionInputs& inputs, std::vector<std::string> selection,
                               const std::filesystem::path& folder);

WindowJob test_job(const ExtractionInputs& inputs);
WindowJob restore_job(const ExtractionInputs& inputs);

// "Extract selected…" asks for a folder only for a fresh archive, with no job
// running and something selected.
bool may_choose_selection_folder(bool active, ExtractionState session, bool anything_selected);

// After the folder dialog: the archive open now must be the one asked about.
bool may_start_selection(bool active, ExtractionState session, const std::optional<std::filesystem::path>& open_archive,
                         const std::filesystem::path& asked_archive);

}  // namespace vantrel::gui::main_window
