// What the settings decide for a job, shared by the windows that start jobs:
// where an extraction goes and what happens to files already there.
#pragma once

#include "gui/jobs/job_records.h"
#include "gui/settings/settings.h"

#include <filesystem>

namespace vantrel::gui::jobs {

// `standard` is the folder an extraction makes next to its archive. With the
// folder mode set and its folder present, the extraction goes there under the
// same last name; otherwise `standard` stays.
std::filesystem::path destination_by_settings(const std::filesystem::path& standard, const Settings& settings);

ExistingFiles existing_files_for_job(gui::ExistingFiles setting);

}  // namespace vantrel::gui::jobs
