// Elvish completion script generated from the command definition.
#include "cli/completion_model.h"

#include <fmt/format.h>

namespace vantrel::cli {

namespace {

std::string single_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

std::string key_of(const std::string& parent, const std::string& name) { return parent + ";" + name; }

void add_walk_entries(const CompletionCommand& command, const std::string& key, std::string& out) {
    if (command.subcommands.empty()) return;
    out += fmt::format("        &{}= [", single_quoted(key));
    for (const CompletionCommand& sub : command.subcommands) {
        std::string sub_key = key_of(key, sub.name);
        out += fmt::format(" &{}={}", single_quoted(sub.name), single_quoted(sub_key));
        for (const std::string& alias : sub.aliases) out += fmt::format(" &{}={}", single_quoted(alias), single_quoted(sub_key));
    }
    out += " ]\n";
    for (const CompletionCommand& sub : command.subcommands) add_walk_entries(sub, key_of(key, sub.name), out);
}

void add_candidates(const CompletionCommand& command, const std::string& key, std::string& out) {
    out += fmt::format("        &{}= {{\n", single_quoted(key));
    for (const CompletionOption& option : command.options) {
        for (const std::string& spelling : option_spellings(option)) {
            out += fmt::format("            cand {} {}\n", spelling, single_quoted(option.help));
        }
    }
    for (const CompletionCommand& sub : command.subcommands) {
        out += fmt::format("            cand {} {}\n", sub.name, single_quoted(sub.about));
    }
    for (const CompletionPositional& positional : command.positionals) {
        for (const std::string& choice : positional.choices) {
            out += fmt::format("            cand {} {}\n", choice, single_quoted(choice));
        }
        if (positional.hint == ValueHint::file || positional.hint == ValueHint::directory) {
            out += "            edit:complete-filename $words[-1]\n";
        }
    }
    out += "        }\n";
    for (const CompletionCommand& sub : command.subcommands) add_candidates(sub, key_of(key, sub.name), out);
}

}  // namespace

std::string elvish_script(const CompletionCommand& top) {
    std::string out = "use builtin;\nuse str;\n\n";
    out += fmt::format("set edit:completion:arg-completer[{}] = {{|@words|\n", top.name);
    out += "    fn spaces {|n|\n";
    out += "        builtin:repeat $n ' ' | str:join ''\n";
    out += "    }\n";
    out += "    fn cand {|text desc|\n";
    out += "        edit:complex-candidate $text &display=$text' '(spaces (- 16 (wcswidth $text)))$desc\n";
    out += "    }\n";
    out += "    var subcommands = [\n";
    add_walk_entries(top, top.name, out);
    out += "    ]\n";
    out += fmt::format("    var command = {}\n", single_quoted(top.name));
    out += "    for word $words[1..-1] {\n";
    out += "        if (and (has-key $subcommands $command) (has-key $subcommands[$command] $word)) {\n";
    out += "            set command = $subcommands[$command][$word]\n";
    out += "        }\n";
    out += "    }\n";
    out += "    var completions = [\n";
    add_candidates(top, top.name, out);
    out += "    ]\n";
    out += "    $completions[$command]\n";
    out += "}\n";
    return out;
}

}  // namespace vantrel::cli
