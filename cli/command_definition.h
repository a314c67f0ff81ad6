// The command definition of vantrel: every command, argument, default,
// relation and help text, built on CLI11. Parsing, help, completions and the
// man page all come from it.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <string_view>

namespace vantrel::cli {

// The complete definition; it reads VANTREL_PASSWORD when parsing.
std::unique_ptr<CLI::App> build_cli_command();

// The builders extend a command and never fail.
void augment_subcommands(CLI::App& top);
void augment_target_args(CLI::App& command);
void augment_secret_args(CLI::App& command);
void augment_keep_args(CLI::App& command);
void augment_space_args(CLI::App& command);
void augment_replace_args(CLI::App& command);

// The name under which CLI11 knows the argument of the given id ("keep_free"
// is "--keep-free", the positional "archives" is "ARCHIVE"); empty for an
// unknown id.
std::string_view cli_name_of(std::string_view id);

// The parser's own help command ("vantrel help extract").
inline constexpr std::string_view help_command_name = "help";

}  // namespace vantrel::cli
