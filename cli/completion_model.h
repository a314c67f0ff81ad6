// The command tree as the completion generators see it, read from the CLI11
// definition.
#pragma once

#include "command_help/argument_info.h"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace vantrel::cli {

struct CompletionOption {
    std::vector<std::string> shorts;  // without the dash
    std::vector<std::string> longs;   // without the dashes
    std::string help;
    bool takes_value = false;
    bool repeatable = false;
    std::string value_name;
    ValueHint hint = ValueHint::none;
    std::vector<std::string> choices;
};

struct CompletionPositional {
    std::string value_name;
    std::string help;
    bool several = false;
    ValueHint hint = ValueHint::none;
    std::vector<std::string> choices;
};

struct CompletionCommand {
    std::string name;
    std::vector<std::string> aliases;
    std::string about;
    std::vector<CompletionOption> options;
    std::vector<CompletionPositional> positionals;
    std::vector<CompletionCommand> subcommands;
};

CompletionCommand completion_model(const CLI::App& command);

// The text of a shell identifier made from the program name ("vantrel" stays,
// other characters than letters, digits and "_" become "_").
std::string identifier_of(const std::string& name);

// A single-quoted literal whose quotes are doubled, as elvish and PowerShell read it.
std::string doubled_quote_literal(const std::string& text);
// The key that names a subcommand below its parent's key in the generated tables.
std::string command_key(const std::string& parent, const std::string& name);

// Every option's spellings with dashes: "-o", "--output".
std::vector<std::string> option_spellings(const CompletionOption& option);

// Bash, zsh, fish, elvish and PowerShell scripts for the model's top command.
std::string bash_script(const CompletionCommand& top);
std::string zsh_script(const CompletionCommand& top);
std::string fish_script(const CompletionCommand& top);
std::string elvish_script(const CompletionCommand& top);
std::string powershell_script(const CompletionCommand& top);

}  // namespace vantrel::cli
