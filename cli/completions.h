// The completions command: a completion script for one shell, generated from
// the command definition.
#pragma once

#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <string>

namespace vantrel::cli {

// "vt" when the program runs under that file name (any extension), else "vantrel".
std::string completion_program_name(const char* program_path);

std::string completion_script(const CLI::App& top, CompletionShell shell);

}  // namespace vantrel::cli
