#include "cli/completions_words.h"

namespace vantrel::cli {

std::vector<CompletionCandidate> command_candidates(const CompletionCommand& command) {
    std::vector<CompletionCandidate> candidates;
    for (const CompletionOption& option : command.options)
        for (const std::string& spelling : option_spellings(option)) candidates.push_back({spelling, option.help, true});
    for (const CompletionCommand& sub : command.subcommands) candidates.push_back({sub.name, sub.about});
    for (const CompletionPositional& positional : command.positionals)
        for (const std::string& choice : positional.choices) candidates.push_back({choice, choice});
    return candidates;
}

std::vector<std::string> command_names(const CompletionCommand& command) {
    std::vector<std::string> names{command.name};
    names.insert(names.end(), command.aliases.begin(), command.aliases.end());
    return names;
}

std::string join_words(const std::vector<std::string>& words, const char* separator) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : separator) + w;
    return out;
}

}  // namespace vantrel::cli
