#include "cli/engine_commands.h"

#include "cli/extract_command.h"

namespace vantrel::cli {

namespace {

std::string_view command_name(const CliCommand& command) {
    constexpr std::string_view names[] = {"extract", "check", "list", "test", "restore", "completions", "man"};
    return names[command.index()];
}

}  // namespace

Result<std::uint8_t> run_engine_command(const CliCommand& command) {
    if (const auto* extract = std::get_if<Extract>(&command)) return run_extract_command(*extract);
    return format_error("the {} command is not available yet in this build of vantrel", command_name(command));
}

}  // namespace vantrel::cli
