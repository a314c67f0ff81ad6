// Reads an Exec value of a desktop entry back into its arguments, as a file
// manager does: the key file's string rules first (UTF-8, no control
// characters, its escapes), then the quoting of arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::testing {

// The arguments of a stored Exec value; nothing when it is malformed (an
// unknown escape, a control character, an unclosed quote, a character that
// needs quoting outside quotes, a field code inside quotes or within an
// argument). A field code such as %F stays as it is; "%%" gives "%".
std::optional<std::vector<std::string>> desktop_exec_tokens(std::string_view stored);

}  // namespace vantrel::testing
