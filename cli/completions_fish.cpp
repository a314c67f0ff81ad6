// Fish completion script generated from the command definition.
#include "cli/completion_model.h"
#include "cli/completions_words.h"

#include <fmt/format.h>

namespace vantrel::cli {

namespace {

std::string single_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    return out + "'";
}

std::string value_flags(ValueHint hint, const std::vector<std::string>& choices) {
    switch (hint) {
        case ValueHint::file: return " -r -F";
        case ValueHint::directory: return " -r -f -a \"(__fish_complete_directories)\"";
        case ValueHint::choice: return " -r -f -a " + single_quoted(join_words(choices, " "));
        case ValueHint::none: break;
    }
    return " -r -f";
}

void add_options(const std::string& program, const std::string& condition, const CompletionCommand& command,
                 std::string& out) {
    for (const CompletionOption& option : command.options) {
        std::string line = fmt::format("complete -c {} -n {}", program, single_quoted(condition));
        for (const std::string& s : option.shorts) line += " -s " + s;
        for (const std::string& l : option.longs) line += " -l " + l;
        if (!option.help.empty()) line += " -d " + single_quoted(option.help);
        if (option.takes_value) line += value_flags(option.hint, option.choices);
        out += line + "\n";
    }
}

}  // namespace

std::string fish_script(const CompletionCommand& top) {
    const std::string& program = top.name;
    std::string out;
    add_options(program, "__fish_use_subcommand", top, out);
    for (const CompletionCommand& sub : top.subcommands) {
        out += fmt::format("complete -c {} -n {} -f -a {} -d {}\n", program, single_quoted("__fish_use_subcommand"),
                           single_quoted(sub.name), single_quoted(sub.about));
    }
    for (const CompletionCommand& sub : top.subcommands) {
        std::string condition = "__fish_seen_subcommand_from " + join_words(command_names(sub), " ");
        add_options(program, condition, sub, out);
        if (sub.positionals.empty()) {
            out += fmt::format("complete -c {} -n {} -f\n", program, single_quoted(condition));
        } else if (sub.positionals.front().hint == ValueHint::choice) {
            out += fmt::format("complete -c {} -n {} -f -a {}\n", program, single_quoted(condition),
                               single_quoted(join_words(sub.positionals.front().choices, " ")));
        } else if (sub.positionals.front().hint == ValueHint::none) {
            out += fmt::format("complete -c {} -n {} -f\n", program, single_quoted(condition));
        }
    }
    return out;
}

}  // namespace vantrel::cli
