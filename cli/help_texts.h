// The long help texts of vantrel's commands.
#pragma once

#include <string_view>

namespace vantrel::cli {

extern const std::string_view top_long_description;
extern const std::string_view top_after_long_help;
extern const std::string_view extract_long_description;
extern const std::string_view restore_long_description;
extern const std::string_view completions_long_description;
extern const std::string_view man_long_description;

}  // namespace vantrel::cli
