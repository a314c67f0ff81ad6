/*
 * Applies the settings' destination rule only while nothing else has fixed the destination.
 */
#include "gui/main_window/extraction_destination.h"

#include "gui/jobs/settings_for_jobs.h"

namespace vantrel::gui::main_window {

std::optional<std::filesystem::path> default_destination(const DestinationState& state,
                                                         const std::filesystem::path& base, const Settings& settings) {
    if (state.session != ExtractionState::NotStarted || state.picked || !state.archive_open || state.job_shown)
        return std::nullopt;
    std::filesystem::path destination = jobs::destination_by_settings(base, settings);
    // The archive brings its own top folder, so /d/project becomes /d; a bare relative name has no
    // parent and stays.
    if (state.single_top_folder && destination.has_parent_path()) return destination.parent_path();
    return destination;
}

}  // namespace vantrel::gui::main_window
