/*
 * Converts the command definition into a completion model once and passes it to the generator for
 * the requested shell.
 */
#include "cli/completions.h"

#include "cli/completion_model.h"

#include <filesystem>

namespace vantrel::cli {

std::string completion_program_name(const char* program_path) {
    // stem() drops the extension, so "vt.exe" counts as "vt". A null path gives the full name.
    if (program_path && std::filesystem::path(program_path).stem() == "vt") return "vt";
    return "vantrel";
}

std::string completion_script(const CLI::App& top, CompletionShell shell) {
    CompletionCommand model = completion_model(top);
    switch (shell) {
        case CompletionShell::bash: return bash_script(model);
        case CompletionShell::elvish: return elvish_script(model);
        case CompletionShell::fish: return fish_script(model);
        case CompletionShell::powershell: return powershell_script(model);
        case CompletionShell::zsh: return zsh_script(model);
    }
    // Reached only by a value outside the enumeration.
    return {};
}

}  // namespace vantrel::cli
