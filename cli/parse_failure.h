// How a parser error, a help request or a version request ends a program:
// the wording and exit statuses that both programs share.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

namespace vantrel::cli {

// The command the parser reached last: its help and usage are the ones shown.
const CLI::App& deepest_chosen(const CLI::App& top);

// "error: <message>", the command's usage and the --help hint on the error
// stream; the command-line status (2).
std::uint8_t command_line_error(const CLI::App& command, const std::string& message);

// Help and version print on standard output and give 0; every other parser
// error is reported by command_line_error.
std::uint8_t parse_failure(const CLI::App& top, const CLI::ParseError& error);

}  // namespace vantrel::cli
