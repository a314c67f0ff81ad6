#include "gui/settings/settings_file.h"

namespace vantrel::gui {

std::optional<std::filesystem::path> settings_path() { return std::nullopt; }
Settings parse_settings(std::string_view) { return {}; }
Settings load_settings(const std::filesystem::path&) { return {}; }
Result<std::string> settings_json(const Settings&) { return std::string(); }
Status save_settings(const Settings&, const std::filesystem::path&) { return {}; }
std::filesystem::path settings_temporary_path(const std::filesystem::path& path) { return path; }

}  // namespace vantrel::gui
