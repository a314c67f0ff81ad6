// Zsh completion script generated from the command definition.
#include "cli/completion_model.h"
#include "cli/completions_words.h"

#include <fmt/format.h>

namespace vantrel::cli {

namespace {

// Text inside a single-quoted _arguments spec: brackets and colons are
// special to _arguments, the quote to the shell.
std::string spec_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else if (c == '[' || c == ']' || c == ':' || c == '\\') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

std::string action_for(ValueHint hint, const std::vector<std::string>& choices) {
    switch (hint) {
        case ValueHint::file: return "_files";
        case ValueHint::directory: return "_files -/";
        case ValueHint::choice: return "(" + join_words(choices, " ") + ")";
        case ValueHint::none: break;
    }
    return " ";
}

std::string option_specs(const CompletionCommand& command) {
    std::string out;
    for (const CompletionOption& option : command.options) {
        std::string repeat = option.repeatable ? "*" : "";
        for (const std::string& spelling : option_spellings(option)) {
            bool is_long = spelling.rfind("--", 0) == 0;
            std::string value;
            if (option.takes_value) {
                value = fmt::format(":{}:{}", spec_text(option.value_name), action_for(option.hint, option.choices));
            }
            std::string suffix = option.takes_value ? (is_long ? "=" : "+") : "";
            out += fmt::format("'{}{}{}[{}]{}' \\\n", repeat, spelling, suffix, spec_text(option.help), value);
        }
    }
    for (const CompletionPositional& positional : command.positionals) {
        std::string message = spec_text(positional.help.empty() ? positional.value_name : positional.help);
        std::string action = action_for(positional.hint, positional.choices);
        if (positional.several) {
            out += fmt::format("'*::{}:{}' \\\n", message, action);
        } else {
            out += fmt::format("':{}:{}' \\\n", message, action);
        }
    }
    return out;
}


std::string arguments_block(const CompletionCommand& command, const std::string& key, const std::string& indent) {
    std::string out = "_arguments \"${_arguments_options[@]}\" \\\n" + option_specs(command);
    if (!command.subcommands.empty()) {
        out += fmt::format("\":: :_{}_commands\" \\\n", key);
        out += fmt::format("\"*::: :->{}\" \\\n", key);
    }
    out += "&& ret=0\n";
    if (!command.subcommands.empty()) {
        out += indent + "case $state in\n";
        out += indent + fmt::format("({})\n", key);
        out += indent + "    words=($line[1] \"${words[@]}\")\n";
        out += indent + "    (( CURRENT += 1 ))\n";
        out += indent + fmt::format("    curcontext=\"${{curcontext%:*:*}}:{}-command-$line[1]:\"\n", key);
        out += indent + "    case $line[1] in\n";
        for (const CompletionCommand& sub : command.subcommands) {
            out += indent + fmt::format("        ({})\n", join_words(command_names(sub), "|"));
            out += arguments_block(sub, key + "__" + identifier_of(sub.name), indent + "        ");
            out += indent + "        ;;\n";
        }
        out += indent + "    esac\n";
        out += indent + "    ;;\n";
        out += indent + "esac\n";
    }
    return out;
}

void add_commands_functions(const CompletionCommand& command, const std::string& key, std::string& out) {
    if (command.subcommands.empty()) return;
    out += fmt::format("\n(( $+functions[_{0}_commands] )) ||\n_{0}_commands() {{\n", key);
    out += "    local commands; commands=(\n";
    for (const CompletionCommand& sub : command.subcommands) {
        for (const std::string& name : command_names(sub)) {
            out += fmt::format("        '{}:{}'\n", name, spec_text(sub.about));
        }
    }
    out += "    )\n";
    out += fmt::format("    _describe -t commands '{} commands' commands \"$@\"\n}}\n", spec_text(command.name));
    for (const CompletionCommand& sub : command.subcommands) {
        add_commands_functions(sub, key + "__" + identifier_of(sub.name), out);
    }
}

}  // namespace

std::string zsh_script(const CompletionCommand& top) {
    std::string key = identifier_of(top.name);
    std::string out = fmt::format("#compdef {}\n\nautoload -U is-at-least\n\n_{}() {{\n", top.name, key);
    out += "    typeset -A opt_args\n";
    out += "    typeset -a _arguments_options\n";
    out += "    local ret=1\n\n";
    out += "    if is-at-least 5.2; then\n";
    out += "        _arguments_options=(-s -S -C)\n";
    out += "    else\n";
    out += "        _arguments_options=(-s -C)\n";
    out += "    fi\n\n";
    out += "    local context curcontext=\"$curcontext\" state line\n";
    out += arguments_block(top, key, "    ");
    out += "}\n";
    add_commands_functions(top, key, out);
    out += fmt::format("\nif [ \"$funcstack[1]\" = \"_{0}\" ]; then\n    _{0} \"$@\"\nelse\n    compdef _{0} {1}\nfi\n",
                       key, top.name);
    return out;
}

}  // namespace vantrel::cli
