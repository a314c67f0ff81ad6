// The parsed command line as plain records, read from the CLI11 parse result
// by argument id. Each shared record has one reader, whichever command embeds it.
#pragma once

#include "core/result.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantrel::cli {

struct Secret {
    std::optional<std::string> password;  // --password, else VANTREL_PASSWORD
};

struct Target {
    std::vector<std::filesystem::path> archives;  // command-line order
    std::optional<std::filesystem::path> output;
    Secret secret;
};

struct Keep {
    bool keep_archive = false;
};

struct Space {
    std::uint64_t keep_free = 0;
};

struct Replace {
    bool replace = false;
    bool skip_existing = false;
};

struct Extract {
    Target target;
    Keep keep;
    Replace replace;
    bool verify_first = false;
    Space space;
    bool yes = false;
    bool nested = false;
    std::vector<std::filesystem::path> only;  // empty when --only is not given
};

struct Check {
    Target target;
    Keep keep;
    Replace replace;
    Space space;
};

struct List {
    std::vector<std::filesystem::path> archives;
    Secret secret;
};

struct Test {
    std::vector<std::filesystem::path> archives;
    Secret secret;
};

struct Restore {
    std::filesystem::path archive;
    std::optional<std::filesystem::path> output;
};

enum class CompletionShell { bash, elvish, fish, powershell, zsh };

struct Completions {
    CompletionShell shell = CompletionShell::bash;
};

struct Man {};

using CliCommand = std::variant<Extract, Check, List, Test, Restore, Completions, Man>;

struct Cli {
    bool quiet = false;
    CliCommand command;
};

// Readers of the shared records, given the parse result of the command that
// defines their arguments. An error is a command-line error (status 2).
Result<Target> target_from_matches(const CLI::App& matches);
Secret secret_from_matches(const CLI::App& matches);
Result<Keep> keep_from_matches(const CLI::App& matches);
Result<Space> space_from_matches(const CLI::App& matches);
Result<Replace> replace_from_matches(const CLI::App& matches);

// Reads `Cli` and the chosen command's record from the top command's parse
// result. `quiet` counts wherever it was given, before or after the command name.
Result<Cli> cli_from_matches(const CLI::App& top);

}  // namespace vantrel::cli
