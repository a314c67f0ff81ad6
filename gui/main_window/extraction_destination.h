// Where the main window extracts the open archive: the settings' rule until
// the user picks a folder. An archive that brings its own top folder goes
// where that folder's own would, as "Extract here" puts it: project.zip
// holding project/ gives project/, not project/project/.
#pragma once

#include "gui/main_window/space_plan_refresh.h"
#include "gui/settings/settings.h"

#include <filesystem>
#include <optional>

namespace vantrel::gui::main_window {

struct DestinationState {
    ExtractionState session = ExtractionState::NotStarted;
    bool picked = false;  // chosen with Browse… for the open archive
    bool archive_open = false;
    bool job_shown = false;
    bool single_top_folder = false;  // every entry lies under one first name
};

// The destination the settings give, or none where they have no say: the
// journal fixes it, the user picked one, no archive is open, or a job is shown
// (its destination stays as the job was started with).
std::optional<std::filesystem::path> default_destination(const DestinationState& state,
                                                         const std::filesystem::path& base, const Settings& settings);

}  // namespace vantrel::gui::main_window
