// The windowed program's command line, parsed with CLI11 on the raw argv
// before Qt exists. Help and parser errors are worded and mapped to exit
// statuses exactly as the console program does. Paths are kept as bytes.
#pragma once

#include "core/result.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vantrel::gui {

using PathList = std::vector<std::filesystem::path>;

// An option not given is absent; a given one holds at least one path.
struct Args {
    std::optional<std::filesystem::path> archive;
    std::optional<PathList> extract_here;
    std::optional<PathList> extract_to;
    std::optional<PathList> extract_files;
    std::optional<PathList> test;
    std::optional<PathList> add;
    std::optional<PathList> add_locked;
    std::optional<PathList> add_zip;
    std::optional<PathList> add_7z;
    bool keep_archive = false;
    bool register_shell = false;
    bool unregister_shell = false;

    bool operator==(const Args&) const = default;
};

// "vantrel-gui" 1.0.0 with its about text, arguments and groups.
std::unique_ptr<CLI::App> build_gui_command();
void add_gui_args(CLI::App& command);

// Reads Args from a parsed definition; fails with the parser-style message of
// a relation CLI11 cannot state (--keep-archive without an extract option).
Result<Args> gui_args_from_matches(const CLI::App& matches);

// The program must end now with this status: help or version was printed
// (0), or a command-line error (2).
struct CommandLineExit {
    std::uint8_t status = 0;
};

// Parses argv (argv[0] names the program); help, version and errors are
// printed here.
std::variant<Args, CommandLineExit> parse_gui_command_line(int argc, const char* const* argv);

}  // namespace vantrel::gui
