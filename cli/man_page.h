// The man command: the command definition rendered as a roff man page.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace vantrel::cli {

std::string render_man_page(const CLI::App& top);

}  // namespace vantrel::cli
