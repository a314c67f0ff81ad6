/*
 * Sends the parsed command to its runner: completions and the man page are answered here from the
 * command-line definition, and other commands go to run_engine_command.
 */
#include "cli/run_command.h"

#include "cli/command_definition.h"
#include "cli/completions.h"
#include "cli/console_output.h"
#include "cli/engine_commands.h"
#include "cli/exit_status.h"
#include "cli/man_page.h"

namespace vantrel::cli {

namespace {

Result<std::uint8_t> run_completions(const Completions& record, const char* program_path) {
    std::unique_ptr<CLI::App> definition = build_cli_command();
    // The name must be set before completion_script reads the definition, or the script would
    // carry the name the definition was built with.
    definition->name(completion_program_name(program_path));
    print_console(ConsoleStream::out, completion_script(*definition, record.shell));
    return std::uint8_t{exit_success};
}

Result<std::uint8_t> run_man() {
    std::unique_ptr<CLI::App> definition = build_cli_command();
    // A failed write ends the command with that error instead of success.
    VT_TRY(write_console(ConsoleStream::out, render_man_page(*definition)));
    return std::uint8_t{exit_success};
}

}  // namespace

Result<std::uint8_t> run_command(CliCommand command, const char* program_path) {
    if (const auto* completions = std::get_if<Completions>(&command)) return run_completions(*completions, program_path);
    if (std::holds_alternative<Man>(command)) return run_man();
    return run_engine_command(command);
}

}  // namespace vantrel::cli
