// Terminal styling of console output. A stream is styled only when it is a
// terminal that shows colour; redirected output stays plain text.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::cli {

enum class ConsoleStream { out, err };

enum class Style { bold, bold_red, bold_green, dim };

// Decided once per stream: a terminal, NO_COLOR unset or empty, TERM not
// "dumb", CLICOLOR not "0"; CLICOLOR_FORCE (not "0") styles any stream.
bool stream_is_styled(ConsoleStream stream);

// The text wrapped in the style's escape codes when the stream is styled, else as given.
std::string styled(ConsoleStream stream, Style style, std::string_view text);

}  // namespace vantrel::cli
