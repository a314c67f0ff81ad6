#include "cli/console_entry.h"

#include "cli/command_definition.h"
#include "cli/command_line.h"
#include "cli/console_flags.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "cli/parse_failure.h"
#include "cli/report_error.h"
#include "cli/run_command.h"
#include "command_help/help_formatter.h"
#include "core/engine/pool_threads.h"
#include "core/out_of_memory.h"
#include "platform/last_resort.h"

#include <csignal>

namespace vantrel::cli {

namespace {

// A subcommand by its name or alias.
const CLI::App* find_command(const CLI::App& top, const std::string& name) {
    for (const CLI::App* sub : top.get_subcommands({})) {
        if (sub->check_name(name)) return sub;
    }
    return nullptr;
}

// "vantrel help [COMMAND]": the long help of the top command or of the one named.
std::uint8_t run_help_command(const CLI::App& top, const CLI::App& help) {
    const CLI::Option* named = help.get_option("COMMAND");
    if (named->results().empty()) {
        print_console(ConsoleStream::out, render_help(top, HelpLength::long_help));
        return exit_success;
    }
    const std::string& name = named->results().front();
    const CLI::App* command = find_command(top, name);
    if (!command) return command_line_error(help, "unrecognized subcommand '" + name + "'");
    print_console(ConsoleStream::out, render_help(*command, HelpLength::long_help));
    return exit_success;
}

// A reader's error, shown with the usage of a freshly built definition.
std::uint8_t reader_failure(const std::string& chosen, const EngineError& error) {
    std::unique_ptr<CLI::App> definition = build_cli_command();
    const CLI::App* command = find_command(*definition, chosen);
    return command_line_error(command ? *command : *definition, error.full_text());
}

// Everything the program does, under the guard of console_main; `started`
// is set once the command may have touched anything.
std::uint8_t run_console(int argc, char** argv, bool& started) {
    std::unique_ptr<CLI::App> definition = build_cli_command();
    if (argc <= 1) {
        print_console(ConsoleStream::err, render_help(*definition, HelpLength::short_help));
        return exit_command_line;
    }
    try {
        definition->parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return parse_failure(*definition, error);
    }

    const CLI::App& chosen = deepest_chosen(*definition);
    if (chosen.get_name() == help_command_name) return run_help_command(*definition, chosen);

    Result<Cli> cli = cli_from_matches(*definition);
    if (!cli) return reader_failure(chosen.get_name(), cli.error());
    definition.reset();

    QUIET = cli->quiet ? 1 : 0;
    start_pool_threads();
    started = true;
    platform::last_resort_work_started();
    Result<std::uint8_t> status = run_command(std::move(cli->command), argv[0]);
    if (!status) return report_error(status.error());
    return *status;
}

}  // namespace

std::uint8_t console_main(int argc, char** argv) {
    platform::install_last_resort("error: ");
    // A closed pipe shows as EPIPE on the write, which the output helpers ignore.
    std::signal(SIGPIPE, SIG_IGN);
    // No exception leaves the program: a failed allocation the engine did not
    // meet, the command line's own included, is reported here.
    bool started = false;
    Result<std::uint8_t> status =
        in_memory("go on", [&]() -> Result<std::uint8_t> { return run_console(argc, argv, started); });
    if (status) return *status;
    if (!started) return report_error(out_of_memory("start").add_context("starting (nothing was changed)"));
    return report_error(status.error());
}

}  // namespace vantrel::cli
