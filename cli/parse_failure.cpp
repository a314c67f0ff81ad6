/*
 * Turns what CLI11 throws into console output and an exit status. parse_failure first picks the
 * command the user reached, then prints help or the version, or hands a message to
 * command_line_error, which adds that command's usage.
 */
#include "cli/parse_failure.h"

#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "command_help/help_formatter.h"

#include <vector>

namespace vantrel::cli {

// Without arguments, get_subcommands lists the subcommands that were parsed, so the walk follows
// the words typed and stays at `top` when there were none.
const CLI::App& deepest_chosen(const CLI::App& top) {
    const CLI::App* command = &top;
    while (!command->get_subcommands().empty()) command = command->get_subcommands().front();
    return *command;
}

std::uint8_t command_line_error(const CLI::App& command, const std::string& message) {
    print_console(ConsoleStream::err, styled(ConsoleStream::err, Style::bold_red, "error:") + " " + message + "\n\n" +
                                          render_usage(command) + "\nFor more information, try '--help'.\n");
    return exit_command_line;
}

std::uint8_t parse_failure(const CLI::App& top, const CLI::ParseError& error) {
    const CLI::App& command = deepest_chosen(top);
    if (dynamic_cast<const CLI::CallForAllHelp*>(&error)) {
        print_console(ConsoleStream::out, render_help(command, HelpLength::long_help));
        return exit_success;
    }
    if (dynamic_cast<const CLI::CallForHelp*>(&error)) {
        print_console(ConsoleStream::out, render_help(command, HelpLength::short_help));
        return exit_success;
    }
    if (dynamic_cast<const CLI::CallForVersion*>(&error)) {
        print_console(ConsoleStream::out, std::string(error.what()) + "\n");
        return exit_success;
    }
    // Words the top command could not place: CLI11 would only say that a
    // command is missing, which hides the word the user mistyped.
    std::vector<std::string> unplaced = command.remaining();
    if (&command == &top && !unplaced.empty()) {
        const std::string& word = unplaced.front();
        // The empty filter lists the defined subcommands, parsed or not. A program that has some
        // reports `extrct` as an unrecognized subcommand and `--fo` as unexpected; a program with
        // none reports both as unexpected.
        bool takes_commands = !command.get_subcommands({}).empty();
        if (word.rfind('-', 0) == 0 || !takes_commands)
            return command_line_error(command, "The following argument was not expected: " + word);
        return command_line_error(command, "unrecognized subcommand '" + word + "'");
    }
    return command_line_error(command, error.what());
}

}  // namespace vantrel::cli
