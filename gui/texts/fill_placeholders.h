// Filling a chosen text with its arguments, after the language is chosen.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::gui {

// "{}" takes the next argument (a counter of "{}" alone), "{N}" or "{+N}"
// argument N, "{n}" the count (plural texts only), "{{" and "}}" one brace.
// A placeholder without its argument, or of any other content, and lone
// braces are copied as written.
std::string fill_placeholders(std::string_view text, std::span<const std::string> args,
                              std::optional<std::int32_t> count = std::nullopt);

}  // namespace vantrel::gui
