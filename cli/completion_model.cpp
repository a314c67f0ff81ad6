/*
 * Copies the CLI11 command tree into plain records for the shell script generators, and holds the
 * quoting and naming helpers they build on.
 */
#include "cli/completion_model.h"

namespace vantrel::cli {

CompletionCommand completion_model(const CLI::App& command) {
    CompletionCommand model;
    model.name = command.get_name();
    model.aliases = command.get_aliases();
    model.about = command.get_description();
    for (const CLI::Option* option : command.get_options()) {
        ArgumentInfo info = argument_info(*option);
        if (info.positional) {
            model.positionals.push_back({info.value_name, option->get_description(), info.several, info.hint,
                                         info.choices});
            continue;
        }
        model.options.push_back({option->get_snames(), option->get_lnames(), option->get_description(),
                                 info.takes_value, info.several, info.value_name, info.hint, info.choices});
    }
    // The empty filter asks CLI11 for every defined subcommand. Without an argument the call would
    // return only those parsed on this command line.
    for (const CLI::App* sub : command.get_subcommands({})) model.subcommands.push_back(completion_model(*sub));
    return model;
}

// For example, it's becomes 'it''s'.
std::string doubled_quote_literal(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

std::string command_key(const std::string& parent, const std::string& name) { return parent + ";" + name; }

// Tests ASCII ranges, so the result does not depend on the locale, and each byte of a multibyte
// character becomes its own "_". Different names can meet in one identifier: "a-b" and "a_b" both
// give "a_b".
std::string identifier_of(const std::string& name) {
    std::string id = name;
    for (char& c : id) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!keep) c = '_';
    }
    return id;
}

std::vector<std::string> option_spellings(const CompletionOption& option) {
    std::vector<std::string> spellings;
    for (const std::string& s : option.shorts) spellings.push_back("-" + s);
    for (const std::string& l : option.longs) spellings.push_back("--" + l);
    return spellings;
}

}  // namespace vantrel::cli
