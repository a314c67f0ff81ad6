/*
 * Lays out help and usage text from the CLI11 command definition. `render_help` and `render_usage`
 * fetch the formatter shared by the commands and pass it the full command path; `make_help` then
 * puts together the description, the usage line and the sections, each section being a list of
 * rows with a common description column. Long texts are kept beside the commands, keyed by the
 * address of the command, so they must be set on the same object that is later rendered.
 */
#include "command_help/help_formatter.h"

#include "command_help/argument_info.h"

#include <algorithm>
#include <vector>

namespace vantrel::cli {

namespace {

constexpr size_t help_width = 100;
// Names longer than this do not push the description column further right; their description
// starts on the next line instead.
constexpr size_t widest_name_column = 32;

// Word-wraps one paragraph; continuation lines start at `indent`.
std::string wrap(const std::string& text, size_t first_column, size_t indent) {
    std::string out;
    size_t column = first_column;
    size_t pos = 0;
    bool line_has_word = false;
    while (pos < text.size()) {
        size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(pos, end - pos);
        // A word may end exactly at the limit: from column 95, four letters and the blank before
        // them reach 100 and stay, while five move to the next line. A word is never split, so one
        // longer than the line overflows it. Widths are counted in bytes, not in shown characters.
        if (line_has_word && column + 1 + word.size() > help_width) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            line_has_word = false;
        }
        if (line_has_word) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        line_has_word = true;
        pos = end + 1;
    }
    return out;
}

// Gives texts such as "-o, --output <DIR>". An option with only long names gets four blanks in
// front, the width of "-o, ".
std::string option_name_column(const CLI::Option& option) {
    ArgumentInfo info = argument_info(option);
    std::string names;
    for (const std::string& s : option.get_snames()) names += (names.empty() ? "-" : ", -") + s;
    std::string longs;
    for (const std::string& l : option.get_lnames()) longs += (longs.empty() ? "--" : ", --") + l;
    if (names.empty()) {
        names = "    " + longs;  // long names line up whether or not a short one stands before them
    } else if (!longs.empty()) {
        names += ", " + longs;
    }
    if (info.takes_value) names += " <" + info.value_name + ">";
    if (option.get_expected_max() > 1) names += "...";  // several values after one occurrence
    return names;
}

// A required list reads "<ARCHIVE>..." and an optional single value "[DIR]".
std::string positional_name_column(const CLI::Option& option) {
    ArgumentInfo info = argument_info(option);
    std::string name = "<" + info.value_name + ">";
    if (!info.required) name = "[" + info.value_name + "]";
    if (info.several) name += "...";
    return name;
}

std::string argument_description(const CLI::Option& option) {
    ArgumentInfo info = argument_info(option);
    std::string text = option.get_description();
    // The blank goes in only after existing text, so a note on an option without a description
    // does not start with one.
    auto append = [&text](const std::string& note) { text += (text.empty() ? "" : " ") + note; };
    if (!info.default_text.empty()) append("[default: " + info.default_text + "]");
    if (!info.env.empty()) append("[env: " + info.env + "]");
    if (!info.choices.empty()) {
        std::string list;
        for (const std::string& c : info.choices) list += (list.empty() ? "" : ", ") + c;
        append("[possible values: " + list + "]");
    }
    return text;
}

struct Row {
    std::string name;
    std::string description;
};

std::string render_rows(const std::string& heading, const std::vector<Row>& rows) {
    if (rows.empty()) return {};
    size_t column = 0;
    for (const Row& row : rows) column = std::max(column, row.name.size());
    // With a longest name of 10 bytes the descriptions start at column 14; with one of 40 the cap
    // applies and they start at column 36.
    column = std::min(column, widest_name_column) + 4;  // two blanks before, two after
    std::string out = "\n" + heading + ":\n";
    for (const Row& row : rows) {
        std::string line = "  " + row.name;
        if (row.description.empty()) {
            out += line + "\n";
            continue;
        }
        // At the cap, a name of 32 bytes makes a line of 34 and just fits with its two blanks; one
        // of 33 stands alone, and `line` becomes pure padding for the description below it.
        if (line.size() + 2 > column) {
            out += line + "\n";
            line.assign(column, ' ');
        } else {
            line.append(column - line.size(), ' ');
        }
        out += line + wrap(row.description, column, column) + "\n";
    }
    return out;
}

std::string render_paragraphs(const std::string& text) {
    std::string out;
    size_t pos = 0;
    // The bound includes the end of the text, so an empty text still gives one line break and a
    // final newline in the text adds an empty line.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        // Indented lines are laid out already (examples, status lists).
        out += (line.empty() || line.front() == ' ') ? line : wrap(line, 0, 0);
        out += '\n';
        pos = end + 1;
    }
    return out;
}

}  // namespace

// A second call for the same command replaces the text. Only the address is stored, so the command
// must stay where it is.
void HelpFormatter::set_long_description(const CLI::App& command, std::string text) {
    long_descriptions_[&command] = std::move(text);
}

void HelpFormatter::set_after_long_help(const CLI::App& command, std::string text) {
    after_long_help_[&command] = std::move(text);
}

// A command without a long text of its own falls back to its short description, so long help is
// never left without it.
std::string HelpFormatter::long_description(const CLI::App& command) const {
    auto it = long_descriptions_.find(&command);
    return it == long_descriptions_.end() ? command.get_description() : it->second;
}

std::string HelpFormatter::after_long_help(const CLI::App& command) const {
    auto it = after_long_help_.find(&command);
    return it == after_long_help_.end() ? std::string() : it->second;
}

std::string HelpFormatter::make_usage(const CLI::App* command, std::string name) const {
    std::string out = "Usage: " + name;
    std::vector<const CLI::Option*> options = command->get_options();
    // One "[OPTIONS]" stands for all named options, the help flag included.
    if (std::any_of(options.begin(), options.end(), [](const CLI::Option* o) { return o->nonpositional(); })) {
        out += " [OPTIONS]";
    }
    for (const CLI::Option* option : options) {
        if (option->get_positional()) out += " " + make_option_usage(option);
    }
    // The empty filter asks CLI11 for every defined subcommand; the call without an argument would
    // return only those parsed on the command line.
    std::vector<const CLI::App*> subcommands = command->get_subcommands({});
    if (!subcommands.empty()) out += command->get_require_subcommand_min() > 0 ? " <COMMAND>" : " [COMMAND]";
    return out + "\n";
}

std::string HelpFormatter::make_option_usage(const CLI::Option* option) const {
    return positional_name_column(*option);
}

// The mode `All` selects long help, which differs in two places: the opening description and the
// text after the options. The sections between them are the same in both lengths.
std::string HelpFormatter::make_help(const CLI::App* command, std::string name, CLI::AppFormatMode mode) const {
    bool long_help = mode == CLI::AppFormatMode::All;
    std::string out = render_paragraphs(long_help ? long_description(*command) : command->get_description());
    out += "\n" + make_usage(command, name);

    std::vector<Row> commands;
    for (const CLI::App* sub : command->get_subcommands({})) {
        commands.push_back({sub->get_display_name(true), sub->get_description()});
    }
    out += render_rows("Commands", commands);

    std::vector<Row> positionals;
    std::vector<Row> options;
    std::vector<Row> builtin;
    for (const CLI::Option* option : command->get_options()) {
        // This test comes first, so an option that has both a positional and a flag name is listed
        // under "Arguments" only.
        if (option->get_positional()) {
            positionals.push_back({positional_name_column(*option), argument_description(*option)});
        } else if (is_builtin_flag(*command, *option)) {
            builtin.push_back({option_name_column(*option), argument_description(*option)});
        } else {
            options.push_back({option_name_column(*option), argument_description(*option)});
        }
    }
    // Built-in flags are collected apart and appended here, which puts them last wherever they
    // were defined.
    options.insert(options.end(), builtin.begin(), builtin.end());
    out += render_rows("Arguments", positionals);
    out += render_rows("Options", options);

    if (long_help) {
        std::string after = after_long_help(*command);
        if (!after.empty()) out += "\n" + render_paragraphs(after);
    }
    return out;
}

// The cast is not checked, so each command passed in must carry a `HelpFormatter`; replacing the
// formatter of a single subcommand with another type would break this.
HelpFormatter& help_formatter_of(const CLI::App& command) {
    // build_cli_command installs a HelpFormatter on the top command before any
    // subcommand exists, so every command of the definition shares it.
    return static_cast<HelpFormatter&>(*command.get_formatter());
}

// Walks up the parents and puts each name in front, so a subcommand "test" of "tool" gives "tool
// test", and the top command gives just its own name.
std::string command_path(const CLI::App& command) {
    std::string path = command.get_name();
    for (const CLI::App* parent = command.get_parent(); parent; parent = parent->get_parent()) {
        path = parent->get_name() + " " + path;
    }
    return path;
}

std::string render_help(const CLI::App& command, HelpLength length) {
    return help_formatter_of(command).make_help(
        &command, command_path(command),
        length == HelpLength::long_help ? CLI::AppFormatMode::All : CLI::AppFormatMode::Normal);
}

std::string render_usage(const CLI::App& command) {
    return help_formatter_of(command).make_usage(&command, command_path(command));
}

}  // namespace vantrel::cli
