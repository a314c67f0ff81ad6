// A failure text as the windows show it: one sentence.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::gui::jobs {

// Trailing white space trimmed, the first character upper-cased (its full
// mapping: "ß" gives "SS"), and a full stop added after a final letter, digit or ")".
std::string as_sentence(std::string_view text);

}  // namespace vantrel::gui::jobs
