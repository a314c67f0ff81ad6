// Bash completion script generated from the command definition.
#include "cli/completion_model.h"
#include "cli/completions_words.h"

#include <fmt/format.h>

namespace vantrel::cli {

namespace {

// Returns the bash statement that fills COMPREPLY for one kind of value. Without a hint the list
// stays empty, and the "-o default" registration then lets bash fall back to its own file name
// completion.
std::string compgen_for(ValueHint hint, const std::vector<std::string>& choices) {
    switch (hint) {
        case ValueHint::file: return "COMPREPLY=($(compgen -f -- \"${cur}\"))";
        case ValueHint::directory: return "COMPREPLY=($(compgen -d -- \"${cur}\"))";
        // The braces around cur are doubled only here because this text passes through fmt, while
        // the other cases return their literals as they are.
        case ValueHint::choice: return fmt::format("COMPREPLY=($(compgen -W \"{}\" -- \"${{cur}}\"))", join_words(choices, " "));
        case ValueHint::none: break;
    }
    return "COMPREPLY=()";
}

// The case arms that follow the words typed so far down the command tree.
void add_walk_arms(const CompletionCommand& command, const std::string& key, std::string& out) {
    for (const CompletionCommand& sub : command.subcommands) {
        std::string sub_key = key + "__" + identifier_of(sub.name);
        std::vector<std::string> patterns;
        // A pattern joins the current key and a typed word: with cmd "vantrel", the word "extract"
        // matches "vantrel,extract" and moves cmd to "vantrel__extract". Words that match no arm,
        // such as paths, leave cmd where it is.
        for (const std::string& name : command_names(sub)) patterns.push_back(fmt::format("{},{}", key, name));
        out += fmt::format("            {})\n                cmd=\"{}\"\n                ;;\n", join_words(patterns, "|"),
                           sub_key);
        add_walk_arms(sub, sub_key, out);
    }
}

// Writes one case arm per command, then recurses. Keys must be formed exactly as in add_walk_arms,
// or the cmd found by the walk selects no arm. Inside an arm, a value for the preceding option is
// tried first, then the positional, and what remains falls through to the word list in opts.
void add_command_arms(const CompletionCommand& command, const std::string& key, std::string& out) {
    std::vector<std::string> words;
    for (const CompletionOption& option : command.options) {
        for (const std::string& s : option_spellings(option)) words.push_back(s);
    }
    for (const CompletionCommand& sub : command.subcommands) words.push_back(sub.name);

    out += fmt::format("        {})\n", key);
    out += fmt::format("            opts=\"{}\"\n", join_words(words, " "));
    std::string value_arms;
    for (const CompletionOption& option : command.options) {
        if (!option.takes_value) continue;
        value_arms += fmt::format("                {})\n                    {}\n                    return 0\n"
                           "                    ;;\n",
                           join_words(option_spellings(option), "|"), compgen_for(option.hint, option.choices));
    }
    if (!value_arms.empty()) out += "            case \"${prev}\" in\n" + value_arms + "            esac\n";
    if (!command.positionals.empty()) {
        const CompletionPositional& positional = command.positionals.front();
        // An empty word also takes this branch, so pressing Tab after a space offers positional
        // values, while a word starting with a dash goes on to the options.
        out += "            if [[ \"${cur}\" != -* ]]; then\n";
        out += fmt::format("                {}\n                return 0\n            fi\n",
                           compgen_for(positional.hint, positional.choices));
    }
    out += "            ;;\n";
    for (const CompletionCommand& sub : command.subcommands) {
        add_command_arms(sub, key + "__" + identifier_of(sub.name), out);
    }
}

}  // namespace

std::string bash_script(const CompletionCommand& top) {
    std::string function = "_" + identifier_of(top.name);
    std::string key = identifier_of(top.name);
    std::string out = fmt::format("{}() {{\n", function);
    out += "    local i cur prev opts cmd\n";
    out += "    COMPREPLY=()\n";
    out += "    cur=\"${COMP_WORDS[COMP_CWORD]}\"\n";
    out += "    prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n";
    out += fmt::format("    cmd=\"{}\"\n\n", key);
    // Stops before the word under the cursor. For "vantrel ext" the loop body never runs, cmd
    // stays "vantrel", and "extract" is offered from that command's words.
    out += "    for (( i = 1; i < COMP_CWORD; i++ )); do\n";
    out += "        case \"${cmd},${COMP_WORDS[i]}\" in\n";
    add_walk_arms(top, key, out);
    out += "        esac\n";
    out += "    done\n\n";
    out += "    case \"${cmd}\" in\n";
    add_command_arms(top, key, out);
    out += "    esac\n\n";
    out += "    COMPREPLY=($(compgen -W \"${opts}\" -- \"${cur}\"))\n";
    out += "    return 0\n";
    out += "}\n\n";
    // The nosort option exists from bash 4.4 on, so older shells get the same registration without
    // it. With nosort, the words appear in the order in which they were defined.
    out += fmt::format("if [[ \"${{BASH_VERSINFO[0]}}\" -eq 4 && \"${{BASH_VERSINFO[1]}}\" -ge 4 || "
                       "\"${{BASH_VERSINFO[0]}}\" -gt 4 ]]; then\n"
                       "    complete -F {0} -o nosort -o bashdefault -o default {1}\n"
                       "else\n"
                       "    complete -F {0} -o bashdefault -o default {1}\n"
                       "fi\n",
                       function, top.name);
    return out;
}

}  // namespace vantrel::cli
