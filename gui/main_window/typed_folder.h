// A folder path typed into the browser's path field, as it is shown: white
// space around it and the double quotes a copied path often carries removed.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::gui::main_window {

// UTF-8 in and out; Unicode white space is trimmed at both ends, then every
// leading and trailing double quote. Relative text stays relative.
std::string typed_folder_path(std::string_view text);

}  // namespace vantrel::gui::main_window
