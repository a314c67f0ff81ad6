/*
 * Maps the stored settings to a job's destination and its rule for existing files, without keeping
 * state; what the settings leave open ends as `standard` or Ask.
 */
#include "gui/jobs/settings_for_jobs.h"

#include <system_error>

namespace vantrel::gui::jobs {

std::filesystem::path destination_by_settings(const std::filesystem::path& standard, const Settings& settings) {
    std::error_code error;
    // A path ending in a separator has no filename and stays as it is. The error overload makes a
    // failed folder check count as absent instead of throwing.
    if (settings.destination == DestinationMode::Folder && settings.destination_folder && standard.has_filename() &&
        std::filesystem::is_directory(*settings.destination_folder, error))
        return *settings.destination_folder / standard.filename();
    return standard;
}

ExistingFiles existing_files_for_job(gui::ExistingFiles setting) {
    switch (setting) {
    case gui::ExistingFiles::Replace:
        return ExistingFiles::Replace;
    case gui::ExistingFiles::Skip:
        return ExistingFiles::Skip;
    case gui::ExistingFiles::Ask:
        break;
    }
    return ExistingFiles::Ask;
}

}  // namespace vantrel::gui::jobs
