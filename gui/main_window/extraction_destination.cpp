#include "gui/main_window/extraction_destination.h"

#include "gui/jobs/settings_for_jobs.h"

namespace vantrel::gui::main_window {

std::optional<std::filesystem::path> default_destination(const DestinationState& state,
                                                         const std::filesystem::path& base, const Settings& settings) {
    if (state.session != ExtractionState::NotStarted || state.picked || !state.archive_open || state.job_shown)
        return std::nullopt;
    return jobs::destination_by_settings(base, settings);
}

std::optional<std::filesystem::path> folder_dialog_start(const std::filesystem::path& destination) {
    if (!destination.has_parent_path() || destination.parent_path() == destination) return std::nullopt;
    return destination.parent_path();
}

}  // namespace vantrel::gui::main_window
