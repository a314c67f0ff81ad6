// What help, completions and the man page need to know about one argument of
// the command definition, read back from the CLI11 option itself so that they
// never drift from what is parsed.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace vantrel::cli {

enum class ValueHint { none, file, directory, choice };

struct ArgumentInfo {
    bool positional = false;
    bool takes_value = false;  // false for a flag
    bool required = false;
    bool several = false;      // a positional list, or an option given once per value
    std::string value_name;    // "DIR", "ARCHIVE", ...; empty for a flag
    ValueHint hint = ValueHint::none;
    std::vector<std::string> choices;
    std::string default_text;
    std::string env;
};

ArgumentInfo argument_info(const CLI::Option& option);

// The validator that limits a value to the given names; they are kept in its
// description, where argument_info finds them again.
CLI::Validator choice_validator(std::vector<std::string> names);

// The parser's own flags (help, version), which help lists last.
bool is_builtin_flag(const CLI::App& command, const CLI::Option& option);

}  // namespace vantrel::cli
