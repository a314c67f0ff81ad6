/*
 * Builds the argument list as options, then "--", then the normalised paths.
 */
#include "gui/main_window/launch_arguments.h"

namespace vantrel::gui::main_window {

namespace {

std::vector<std::string> options_of(LaunchAction action) {
    switch (action) {
    case LaunchAction::Add:
        return {"--add"};
    case LaunchAction::AddLocked:
        return {"--add-locked"};
    case LaunchAction::ExtractTo:
        // The option that introduces the extraction comes last, directly before "--" and the
        // paths.
        return {"--keep-archive", "--extract-to"};
    case LaunchAction::Test:
        return {"--test"};
    }
    return {};
}

}  // namespace

std::vector<std::string> launch_arguments(LaunchAction action, const std::vector<std::filesystem::path>& paths,
                                          const std::filesystem::path& base) {
    if (paths.empty()) return {};
    std::vector<std::string> arguments = options_of(action);
    arguments.emplace_back("--");
    for (const std::filesystem::path& path : paths) {
        // With base /d, "x/../a.zip" becomes /d/a.zip. The normalising is purely textual: links
        // are not resolved and the file need not exist.
        arguments.push_back((path.is_absolute() ? path : base / path).lexically_normal().native());
    }
    return arguments;
}

}  // namespace vantrel::gui::main_window
