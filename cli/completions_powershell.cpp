// PowerShell completion script generated from the command definition.
#include "cli/completion_model.h"
#include "cli/completions_words.h"

#include <fmt/format.h>

namespace vantrel::cli {

namespace {

void add_walk_entries(const CompletionCommand& command, const std::string& key, std::string& out) {
    if (command.subcommands.empty()) return;
    out += fmt::format("        {} = @{{", doubled_quote_literal(key));
    bool first = true;
    for (const CompletionCommand& sub : command.subcommands) {
        for (const std::string& name : command_names(sub)) {
            out += fmt::format("{}{} = {}", first ? " " : "; ", doubled_quote_literal(name), doubled_quote_literal(command_key(key, sub.name)));
            first = false;
        }
    }
    out += " }\n";
    for (const CompletionCommand& sub : command.subcommands) add_walk_entries(sub, command_key(key, sub.name), out);
}

std::string result(const std::string& text, const char* type, const std::string& tooltip) {
    // A tool tip must not be empty.
    return fmt::format("            [CompletionResult]::new({0}, {0}, [CompletionResultType]::{1}, {2})\n",
                       doubled_quote_literal(text), type, doubled_quote_literal(tooltip.empty() ? text : tooltip));
}

void add_arms(const CompletionCommand& command, const std::string& key, std::string& out) {
    out += fmt::format("        {} {{\n", doubled_quote_literal(key));
    for (const CompletionCandidate& candidate : command_candidates(command))
        out += result(candidate.text, candidate.option_name ? "ParameterName" : "ParameterValue", candidate.description);
    out += "            break\n";
    out += "        }\n";
    for (const CompletionCommand& sub : command.subcommands) add_arms(sub, command_key(key, sub.name), out);
}

}  // namespace

std::string powershell_script(const CompletionCommand& top) {
    std::string out = "using namespace System.Management.Automation\n";
    out += "using namespace System.Management.Automation.Language\n\n";
    out += fmt::format("Register-ArgumentCompleter -Native -CommandName {} -ScriptBlock {{\n", doubled_quote_literal(top.name));
    out += "    param($wordToComplete, $commandAst, $cursorPosition)\n\n";
    out += "    $subcommands = @{\n";
    add_walk_entries(top, top.name, out);
    out += "    }\n";
    out += fmt::format("    $command = {}\n", doubled_quote_literal(top.name));
    out += "    $commandElements = $commandAst.CommandElements\n";
    out += "    for ($i = 1; $i -lt $commandElements.Count; $i++) {\n";
    out += "        $element = $commandElements[$i]\n";
    out += "        if ($element -isnot [StringConstantExpressionAst] -or\n";
    out += "            $element.StringConstantType -ne [StringConstantType]::BareWord -or\n";
    out += "            $element.Value -eq $wordToComplete) {\n";
    out += "            continue\n";
    out += "        }\n";
    out += "        if ($subcommands.ContainsKey($command) -and $subcommands[$command].ContainsKey($element.Value)) {\n";
    out += "            $command = $subcommands[$command][$element.Value]\n";
    out += "        }\n";
    out += "    }\n\n";
    out += "    $completions = @(switch ($command) {\n";
    add_arms(top, top.name, out);
    out += "    })\n\n";
    out += "    $completions.Where{ $_.CompletionText -like \"$wordToComplete*\" } |\n";
    out += "        Sort-Object -Property ListItemText\n";
    out += "}\n";
    return out;
}

}  // namespace vantrel::cli
