// Elvish completion script generated from the command definition.
#include "cli/completion_model.h"
#include "cli/completions_words.h"

#include <fmt/format.h>

namespace vantrel::cli {

namespace {

void add_walk_entries(const CompletionCommand& command, const std::string& key, std::string& out) {
    if (command.subcommands.empty()) return;
    out += fmt::format("        &{}= [", doubled_quote_literal(key));
    for (const CompletionCommand& sub : command.subcommands) {
        const std::string sub_key = command_key(key, sub.name);
        for (const std::string& name : command_names(sub))
            out += fmt::format(" &{}={}", doubled_quote_literal(name), doubled_quote_literal(sub_key));
    }
    out += " ]\n";
    for (const CompletionCommand& sub : command.subcommands) add_walk_entries(sub, command_key(key, sub.name), out);
}

void add_candidates(const CompletionCommand& command, const std::string& key, std::string& out) {
    out += fmt::format("        &{}= {{\n", doubled_quote_literal(key));
    for (const CompletionCandidate& candidate : command_candidates(command))
        out += fmt::format("            cand {} {}\n", candidate.text, doubled_quote_literal(candidate.description));
    for (const CompletionPositional& positional : command.positionals) {
        if (positional.hint == ValueHint::file || positional.hint == ValueHint::directory) {
            out += "            edit:complete-filename $words[-1]\n";
        }
    }
    out += "        }\n";
    for (const CompletionCommand& sub : command.subcommands) add_candidates(sub, command_key(key, sub.name), out);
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
    out += fmt::format("    var command = {}\n", doubled_quote_literal(top.name));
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
