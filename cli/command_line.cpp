/*
 * Turns a finished CLI11 parse into the typed records the commands run on. cli_from_matches finds
 * the chosen subcommand, command_from_matches picks the reader for its name, and that reader fills
 * a record from small helpers that each fetch one argument by id. The helpers go through
 * find_argument, so they depend on the name table of the command definition. Absent optional
 * values become empty fields and missing required ones become errors, while a disagreement between
 * definition and reader about a value's type aborts the program.
 */
#include "cli/command_line.h"

#include "cli/command_definition.h"
#include "cli/console_output.h"

#include <cstdlib>

namespace vantrel::cli {

namespace {

EngineError missing_argument(std::string_view id) {
    return format_error("the following required argument was not provided: {}", id);
}

// Null covers two cases: the id is not in the name table, or this command does not define the
// argument. The non-throwing lookup lets each caller decide whether that is an error.
const CLI::Option* find_argument(const CLI::App& matches, std::string_view id) {
    std::string_view name = cli_name_of(id);
    return name.empty() ? nullptr : matches.get_option_no_throw(std::string(name));
}

// A value of another type than the definition declares: the definition and
// this reader disagree, which no command line can cause.
[[noreturn]] void type_mismatch(std::string_view id, std::string_view type) {
    print_console(ConsoleStream::err,
                  fmt::format("internal error: the argument {} does not hold a {} value\n", id, type));
    std::abort();
}

Result<bool> read_flag(const CLI::App& matches, std::string_view id) {
    const CLI::Option* option = find_argument(matches, id);
    if (!option) return missing_argument(id);
    // CLI11 gives a flag an expected value count of zero, so a nonzero maximum shows that the id
    // names an option that takes a value.
    if (option->get_expected_max() != 0) type_mismatch(id, "flag");
    // Repeating a flag changes nothing: "-q -q" has a count of 2 and still reads as true.
    return option->count() > 0;
}

// Returns an empty list both for an undefined argument and for one not given. That at least one
// archive is present is enforced by required() in the definition, not here. Order and duplicates
// are kept.
std::vector<std::filesystem::path> read_paths(const CLI::App& matches, std::string_view id) {
    std::vector<std::filesystem::path> paths;
    const CLI::Option* option = find_argument(matches, id);
    if (!option) return paths;
    for (const std::string& value : option->results()) paths.emplace_back(value);
    return paths;
}

std::optional<std::string> read_optional_text(const CLI::App& matches, std::string_view id) {
    const CLI::Option* option = find_argument(matches, id);
    // CLI11 places a value from the environment in the same result list as one from the command
    // line, so VANTREL_PASSWORD needs no handling of its own here.
    if (!option || option->results().empty()) return std::nullopt;
    return option->results().front();
}

std::optional<std::filesystem::path> read_optional_path(const CLI::App& matches, std::string_view id) {
    std::optional<std::string> text = read_optional_text(matches, id);
    if (!text) return std::nullopt;
    return std::filesystem::path(*text);
}

// A required single value: given on the command line or by its default.
Result<std::string> read_required_text(const CLI::App& matches, std::string_view id) {
    const CLI::Option* option = find_argument(matches, id);
    if (!option) return missing_argument(id);
    if (option->results().empty()) {
        if (option->get_default_str().empty()) return missing_argument(id);
        return option->as<std::string>();
    }
    return option->results().front();
}

Result<std::uint64_t> read_byte_count(const CLI::App& matches, std::string_view id) {
    const CLI::Option* option = find_argument(matches, id);
    if (!option) return missing_argument(id);
    // Checked before the conversion, so a value that is simply absent is reported as a missing
    // argument and does not end in the abort below.
    if (option->results().empty() && option->get_default_str().empty()) return missing_argument(id);
    try {
        // The size validator has turned the text (or the default) into its count.
        return option->as<std::uint64_t>();
    } catch (const CLI::Error&) {
        type_mismatch(id, "byte count");
    }
}

Result<CompletionShell> read_shell(const CLI::App& matches) {
    std::string name = VT_TRY(read_required_text(matches, "shell"));
    if (name == "bash") return CompletionShell::bash;
    if (name == "elvish") return CompletionShell::elvish;
    if (name == "fish") return CompletionShell::fish;
    if (name == "powershell") return CompletionShell::powershell;
    if (name == "zsh") return CompletionShell::zsh;
    // Reached only when the definition's choice list accepts a name that has no branch above, so a
    // new shell must be added in both places.
    type_mismatch("shell", "shell name");
}

// VT_TRY leaves with the first error, so no partly filled record is returned. --only is read
// without it because an absent list is valid and stays empty.
Result<Extract> extract_from_matches(const CLI::App& matches) {
    Extract record;
    record.target = VT_TRY(target_from_matches(matches));
    record.keep = VT_TRY(keep_from_matches(matches));
    record.replace = VT_TRY(replace_from_matches(matches));
    record.verify_first = VT_TRY(read_flag(matches, "verify_first"));
    record.space = VT_TRY(space_from_matches(matches));
    record.yes = VT_TRY(read_flag(matches, "yes"));
    record.nested = VT_TRY(read_flag(matches, "nested"));
    record.only = read_paths(matches, "only");
    return record;
}

Result<Check> check_from_matches(const CLI::App& matches) {
    Check record;
    record.target = VT_TRY(target_from_matches(matches));
    record.keep = VT_TRY(keep_from_matches(matches));
    record.replace = VT_TRY(replace_from_matches(matches));
    record.space = VT_TRY(space_from_matches(matches));
    return record;
}

// Serves List and Test, which have the same two fields. Neither read can fail, so the record is
// returned without a Result.
template <typename Record>
Record archives_and_secret_from_matches(const CLI::App& matches) {
    Record record;
    record.archives = read_paths(matches, "archives");
    record.secret = secret_from_matches(matches);
    return record;
}

Result<Restore> restore_from_matches(const CLI::App& matches) {
    Restore record;
    record.archive = VT_TRY(read_required_text(matches, "archive"));
    record.output = read_optional_path(matches, "output");
    return record;
}

Result<CliCommand> command_from_matches(const CLI::App& sub) {
    // get_name gives the defined name even when an alias was typed: "vantrel x a.zip" arrives here
    // as "extract". The help command has no branch, so it would end in the error at the bottom if
    // it were passed in.
    const std::string& name = sub.get_name();
    if (name == "extract") return CliCommand(VT_TRY(extract_from_matches(sub)));
    if (name == "check") return CliCommand(VT_TRY(check_from_matches(sub)));
    if (name == "list") return CliCommand(archives_and_secret_from_matches<List>(sub));
    if (name == "test") return CliCommand(archives_and_secret_from_matches<Test>(sub));
    if (name == "restore") return CliCommand(VT_TRY(restore_from_matches(sub)));
    if (name == "completions") return CliCommand(Completions{VT_TRY(read_shell(sub))});
    if (name == "man") return CliCommand(Man{});
    return format_error("the subcommand '{}' wasn't recognized", name);
}

}  // namespace

Secret secret_from_matches(const CLI::App& matches) {
    return Secret{read_optional_text(matches, "password")};
}

Result<Target> target_from_matches(const CLI::App& matches) {
    Target record;
    record.archives = read_paths(matches, "archives");
    record.output = read_optional_path(matches, "output");
    record.secret = secret_from_matches(matches);
    return record;
}

Result<Keep> keep_from_matches(const CLI::App& matches) {
    return Keep{VT_TRY(read_flag(matches, "keep_archive"))};
}

Result<Space> space_from_matches(const CLI::App& matches) {
    return Space{VT_TRY(read_byte_count(matches, "keep_free"))};
}

Result<Replace> replace_from_matches(const CLI::App& matches) {
    Replace record;
    record.replace = VT_TRY(read_flag(matches, "replace"));
    record.skip_existing = VT_TRY(read_flag(matches, "skip_existing"));
    return record;
}

Result<Cli> cli_from_matches(const CLI::App& top) {
    bool quiet = VT_TRY(read_flag(top, "quiet"));
    // Called without a filter, get_subcommands returns the subcommands that were parsed, not all
    // that are defined.
    std::vector<CLI::App*> chosen = top.get_subcommands();
    if (chosen.empty()) return error_msg_static("a subcommand is required but one was not provided");
    const CLI::App& sub = *chosen.front();
    // --quiet is global: the subcommand has its own copy for after its name.
    if (const CLI::Option* sub_quiet = find_argument(sub, "quiet"); sub_quiet && sub_quiet->count() > 0) quiet = true;
    CliCommand command = VT_TRY(command_from_matches(sub));
    return Cli{quiet, std::move(command)};
}

}  // namespace vantrel::cli
