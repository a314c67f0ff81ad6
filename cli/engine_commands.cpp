/*
 * Passes a parsed command to the function that runs it and hands back that function's status or
 * error unchanged.
 */
#include "cli/engine_commands.h"

#include "cli/archive_commands.h"
#include "cli/extract_command.h"
#include "cli/restore_command.h"

namespace vantrel::cli {

Result<std::uint8_t> run_engine_command(const CliCommand& command) {
    if (const auto* extract = std::get_if<Extract>(&command)) return run_extract_command(*extract);
    if (const auto* check = std::get_if<Check>(&command)) return run_check(*check);
    if (const auto* list = std::get_if<List>(&command)) return run_list(*list);
    if (const auto* test = std::get_if<Test>(&command)) return run_test(*test);
    // Restore is what remains: std::get throws std::bad_variant_access for an alternative not
    // tested above.
    return run_restore(std::get<Restore>(command));
}

}  // namespace vantrel::cli
