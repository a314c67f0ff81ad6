// What the completion generators read alike from the command tree: the names
// a subcommand answers to, the words offered after a command, and joined lists.
#pragma once

#include "cli/completion_model.h"

#include <string>
#include <vector>

namespace vantrel::cli {

// A word offered after a command, with the text shown beside it.
struct CompletionCandidate {
    std::string text;
    std::string description;
    bool option_name = false;  // an option's spelling, not a value or a subcommand
};

// In order: every option's spellings, the subcommands, the positionals' choices.
std::vector<CompletionCandidate> command_candidates(const CompletionCommand& command);

// The command's name, then its aliases.
std::vector<std::string> command_names(const CompletionCommand& command);

std::string join_words(const std::vector<std::string>& words, const char* separator);

}  // namespace vantrel::cli
