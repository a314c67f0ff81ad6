/*
 * Renders a CLI11 command and its subcommands as the roff source of one man page. render_man_page
 * writes the sections in order and calls synopsis, arguments and roff_paragraphs for their bodies;
 * the first two take names and notes from the smaller helpers. Help text is escaped before font
 * changes such as \fB are put around it, because escaping afterwards would print those codes as
 * text.
 */
#include "cli/man_page.h"

#include "command_help/argument_info.h"
#include "command_help/help_formatter.h"

#include <fmt/format.h>

#include <vector>

namespace vantrel::cli {

namespace {

// Roff text: backslashes escaped, and a line never starts as a request.
std::string roff_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else {
            out += c;
        }
    }
    // \& has no width, so the text looks the same but no longer starts with a control character:
    // ".tar files" becomes "\&.tar files". Only the first character of the string is looked at,
    // which is why roff_paragraphs passes one line at a time.
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out = "\\&" + out;
    return out;
}

// Option names: dashes are minus signs, so that they can be copied and
// searched, and the name is never hyphenated.
std::string roff_option(const std::string& text) {
    // "--only" comes out as "\%\-\-only".
    std::string out = "\\%";
    for (char c : text) {
        if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    return out;
}

// Keeps empty lines, which roff_paragraphs needs as separators: "a\n\nb" gives "a", "" and "b".
// Text that ends in a line break gives a last empty string, and empty text gives a single one.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

// Paragraphs separated by empty lines; a paragraph laid out by hand (indented
// lines or aligned columns) is kept as it is.
std::string roff_paragraphs(const std::string& text) {
    std::string out;
    std::vector<std::string> paragraph;
    // Writes the collected lines as one paragraph and starts the next. Several empty lines in a
    // row do no harm, as the later calls find nothing collected. Only non-empty lines are
    // collected, so front() below has a character to read.
    auto flush = [&]() {
        if (paragraph.empty()) return;
        bool laid_out = false;
        for (const std::string& line : paragraph) {
            // One such line is enough to keep the whole paragraph unfilled, and two spaces after a
            // full stop count as well.
            if (line.front() == ' ' || line.find("  ") != std::string::npos) laid_out = true;
        }
        out += ".PP\n";
        if (laid_out) out += ".nf\n";
        for (const std::string& line : paragraph) out += roff_text(line) + "\n";
        if (laid_out) out += ".fi\n";
        paragraph.clear();
    };
    for (const std::string& line : split_lines(text)) {
        if (line.empty()) {
            flush();
        } else {
            paragraph.push_back(line);
        }
    }
    // The last paragraph usually has no empty line after it, so it is written here.
    flush();
    return out;
}

// Short names come before long ones: names o and output with a value DIR give "-o, --output
// <DIR>", the names in bold and the value in italics.
std::string option_names(const CLI::Option& option) {
    ArgumentInfo info = argument_info(option);
    std::vector<std::string> names;
    for (const std::string& s : option.get_snames()) names.push_back("\\fB" + roff_option("-" + s) + "\\fR");
    for (const std::string& l : option.get_lnames()) names.push_back("\\fB" + roff_option("--" + l) + "\\fR");
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    if (info.takes_value) out += " \\fI<" + info.value_name + ">\\fR";
    return out;
}

// A required argument that may repeat reads "<ARCHIVE>...", an optional single one "[ARCHIVE]".
std::string positional_name(const CLI::Option& option) {
    ArgumentInfo info = argument_info(option);
    std::string name = info.required ? "<" + info.value_name + ">" : "[" + info.value_name + "]";
    return "\\fI" + name + "\\fR" + (info.several ? "..." : "");
}

// Each note is wrapped in .RS and .RE, which indent it under the argument that the .TP in
// arguments has opened.
std::string argument_notes(const CLI::Option& option) {
    ArgumentInfo info = argument_info(option);
    std::string out;
    if (!info.default_text.empty()) out += ".RS\n.PP\nDefault: " + roff_text(info.default_text) + "\n.RE\n";
    if (!info.env.empty()) out += ".RS\n.PP\nEnvironment variable: " + roff_text(info.env) + "\n.RE\n";
    if (!info.choices.empty()) {
        std::string list;
        for (const std::string& c : info.choices) list += (list.empty() ? "" : ", ") + c;
        out += ".RS\n.PP\nPossible values: " + roff_text(list) + "\n.RE\n";
    }
    return out;
}

// Positionals first and the parser's own flags last, as help lists them.
std::vector<const CLI::Option*> listing_order(const CLI::App& command) {
    std::vector<const CLI::Option*> positionals, options, builtin;
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_positional()) {
            positionals.push_back(option);
        } else if (is_builtin_flag(command, *option)) {
            builtin.push_back(option);
        } else {
            options.push_back(option);
        }
    }
    // The first list doubles as the result. Within each group the options keep the order in which
    // the command returns them.
    positionals.insert(positionals.end(), options.begin(), options.end());
    positionals.insert(positionals.end(), builtin.begin(), builtin.end());
    return positionals;
}

// Builds a line such as "vantrel extract [-o|--output <DIR>] <ARCHIVE>...". listing_order puts
// positionals first, but a synopsis wants them after the options, so the first loop skips them and
// the second adds them.
std::string synopsis(const CLI::App& command) {
    std::string out = "\\fB" + roff_text(command_path(command)) + "\\fR";
    for (const CLI::Option* option : listing_order(command)) {
        if (option->get_positional()) continue;
        std::vector<std::string> names;
        for (const std::string& s : option->get_snames()) names.push_back("\\fB" + roff_option("-" + s) + "\\fR");
        for (const std::string& l : option->get_lnames()) names.push_back("\\fB" + roff_option("--" + l) + "\\fR");
        std::string joined;
        for (const std::string& n : names) joined += (joined.empty() ? "" : "|") + n;
        ArgumentInfo info = argument_info(*option);
        if (info.takes_value) joined += " \\fI<" + info.value_name + ">\\fR";
        out += " [" + joined + "]";
    }
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_positional()) out += " " + positional_name(*option);
    }
    // The empty filter selects all defined subcommands; the overload without an argument would
    // return those parsed from the command line.
    if (!command.get_subcommands({}).empty()) out += " <\\fIcommand\\fR>";
    return out + "\n";
}

std::string arguments(const CLI::App& command) {
    std::string out;
    for (const CLI::Option* option : listing_order(command)) {
        out += ".TP\n";
        out += (option->get_positional() ? positional_name(*option) : option_names(*option)) + "\n";
        std::string help = option->get_description();
        // .TP takes the next line as the tag and what follows as its body. An argument without a
        // description gets an invisible \& as its body instead of an empty line.
        out += (help.empty() ? std::string("\\&") : roff_text(help)) + "\n";
        out += argument_notes(*option);
    }
    return out;
}

}  // namespace

std::string render_man_page(const CLI::App& top) {
    const HelpFormatter& formatter = help_formatter_of(top);
    std::string version = top.version();
    // Defines the string Aq as an apostrophe: groff, where the register .g is set, gets the \(aq
    // character, and other formatters get a plain quote.
    std::string out = ".ie \\n(.g .ds Aq \\(aq\n.el .ds Aq '\n";
    out += fmt::format(".TH {} 1 \"\" \"{}\"\n", top.get_name(), roff_text(version));
    out += ".SH NAME\n";
    out += top.get_name() + " \\- " + roff_text(top.get_description()) + "\n";
    out += ".SH SYNOPSIS\n" + synopsis(top);
    out += ".SH DESCRIPTION\n" + roff_paragraphs(formatter.long_description(top));
    out += ".SH OPTIONS\n" + arguments(top);
    out += ".SH COMMANDS\n";
    // Goes one level down; a subcommand with its own subcommands shows them as <command> in its
    // synopsis.
    for (const CLI::App* sub : top.get_subcommands({})) {
        std::string heading = command_path(*sub);
        for (const std::string& alias : sub->get_aliases()) heading += " (alias: " + alias + ")";
        out += ".SS \"" + roff_text(heading) + "\"\n";
        out += ".PP\n" + synopsis(*sub);
        out += roff_paragraphs(formatter.long_description(*sub));
        out += arguments(*sub);
    }
    std::string after = formatter.after_long_help(top);
    if (!after.empty()) out += ".SH EXTRA\n" + roff_paragraphs(after);
    out += ".SH VERSION\n" + roff_text(version) + "\n";
    return out;
}

}  // namespace vantrel::cli
