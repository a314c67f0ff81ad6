// A folder path typed into the browser's path field, as it is shown: white
// space around it and the double quotes a copied path often carries removed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::gui::main_window {

// UTF-8 in and out; Unicode white space is trimmed at both ends, then every
// leading and trailing double quote. Relative text stays relative.
std::string typed_folder_path(std::string_view text);

// The folder the typed text names, as a shell would read it: "~" and "~/..."
// start at the home folder (when one is known), other relative text at the
// folder on show. Empty when nothing but space and quotes was typed.
std::filesystem::path typed_folder_target(std::string_view text, const std::filesystem::path& shown,
                                          const std::optional<std::filesystem::path>& home);

}  // namespace vantrel::gui::main_window
