/*
 * Builds the CLI11 parser for the whole program. build_cli_command sets up the top command and
 * calls augment_subcommands, which creates each subcommand, adds its arguments through the shared
 * augment functions and closes it with finish_command. Arguments are named by id through
 * argument_names, the same table the command line reader searches, so both sides agree on a
 * spelling. Validators attached here check or rewrite values during parsing. Order matters in
 * build_cli_command, since subcommands take the formatter and the help flags from their parent
 * when they are created.
 */
#include "cli/command_definition.h"

#include "cli/help_texts.h"
#include "cli/size_value.h"
#include "cli/utf8_text.h"
#include "command_help/argument_info.h"
#include "command_help/help_formatter.h"

#include <array>
#include <string>

namespace vantrel::cli {

namespace {

struct ArgumentName {
    std::string_view id;
    std::string_view cli_name;
};

// An argument added through an id needs an entry here, and the array size must grow with it.
// Surplus entries do not compile, while a size set too high leaves blank entries at the end. The
// ids "archive" and "archives" share one CLI name, which works because no command defines both.
constexpr std::array<ArgumentName, 14> argument_names{{
    {"quiet", "--quiet"},
    {"archives", "ARCHIVE"},
    {"output", "--output"},
    {"password", "--password"},
    {"keep_archive", "--keep-archive"},
    {"keep_free", "--keep-free"},
    {"replace", "--replace"},
    {"skip_existing", "--skip-existing"},
    {"verify_first", "--verify-first"},
    {"yes", "--yes"},
    {"nested", "--nested"},
    {"only", "--only"},
    {"archive", "ARCHIVE"},
    {"shell", "SHELL"},
}};

constexpr std::string_view archives_help = "The archive, or any part of a split archive. Several can be given";

// Builds the comma-separated name list CLI11 expects: "-o" with id "output" gives "-o,--output",
// and an empty short name gives just "--output".
std::string names_of(std::string_view short_name, std::string_view id) {
    std::string names;
    if (!short_name.empty()) names = std::string(short_name) + ",";
    return names + std::string(cli_name_of(id));
}

CLI::Option* add_flag(CLI::App& command, std::string_view short_name, std::string_view id, std::string_view help) {
    // The const matters. CLI11 takes a const string in this position as the description, but would
    // take a mutable one as the variable to store the flag in, leaving the parser with a reference
    // to this local.
    const std::string description(help);
    return command.add_flag(names_of(short_name, id), description);
}

// An option that takes one value per occurrence.
CLI::Option* add_value(CLI::App& command, std::string_view short_name, std::string_view id,
                       std::string_view value_name, std::string_view help) {
    // Const for the same reason as in add_flag: a mutable string would be bound as the option's
    // target. With expected(1) and no extra arguments, in "-o out a.zip" only "out" goes to the
    // option and "a.zip" stays free for the positional.
    const std::string description(help);
    return command.add_option(names_of(short_name, id), description)
        ->type_name(std::string(value_name))
        ->expected(1)
        ->allow_extra_args(false);
}

// A required positional list of archives.
void add_archives(CLI::App& command) {
    const std::string description(archives_help);
    command.add_option(std::string(cli_name_of("archives")), description)
        ->type_name("ARCHIVE")
        ->required()
        ->expected(1, CLI::detail::expected_max_vector_size)
        ->allow_extra_args();
}

// Texts (not paths) must be valid UTF-8, as the parser requires of text values.
CLI::Validator utf8_validator() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            // CLI11 reads an empty string as success and other text as the error message to show.
            return is_valid_utf8(value) ? std::string() : std::string("invalid UTF-8 was detected");
        },
        "", "utf-8");
}

// Replaces a size text with its byte count, so the option's typed value is the count.
CLI::Validator size_validator() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            if (!is_valid_utf8(value)) return "invalid UTF-8 was detected";
            Result<std::uint64_t> size = parse_size(value);
            if (!size) return size.error().full_text();
            // Overwrites the parser's own text with decimal digits, so a later conversion to an
            // integer needs no knowledge of size units.
            value = std::to_string(*size);
            return {};
        },
        "", "size");
}

void add_quiet(CLI::App& command) {
    add_flag(command, "-q", "quiet", "Print only errors and prompts");
}

void add_version(CLI::App& command) {
    command.set_version_flag("-V,--version", std::string("vantrel ") + VANTREL_VERSION, "Print version");
}

CLI::App* add_command(CLI::App& top, std::string_view name, std::string_view description) {
    return top.add_subcommand(std::string(name), std::string(description));
}

// Called last for each command, after its own arguments. An empty alias or long description means
// the command has none. The long text is stored in the formatter that the command got from the top
// command, so that formatter must already be a HelpFormatter.
void finish_command(CLI::App& command, std::string_view alias, std::string_view long_description) {
    // The global --quiet and the version flag are accepted after the command name too.
    add_quiet(command);
    add_version(command);
    if (!alias.empty()) command.alias(std::string(alias));
    if (!long_description.empty()) help_formatter_of(command).set_long_description(command, std::string(long_description));
}

}  // namespace

// An unknown id gives an empty name instead of an error. The command line reader relies on this
// and treats such an id as an argument the command does not have.
std::string_view cli_name_of(std::string_view id) {
    for (const ArgumentName& name : argument_names) {
        if (name.id == id) return name.cli_name;
    }
    return {};
}

// The validator is attached with check, which runs it on a copy, so the password reaches its
// reader unchanged.
void augment_secret_args(CLI::App& command) {
    add_value(command, "-p", "password", "PASSWORD",
              "Password for an encrypted archive. If omitted, Vantrel prompts for it with hidden input, which is "
              "preferred: this value is visible to other programs")
        ->envname("VANTREL_PASSWORD")
        ->check(utf8_validator());
}

void augment_target_args(CLI::App& command) {
    add_archives(command);
    add_value(command, "-o", "output", "DIR",
              "Destination folder [default: a folder named after the archive, next to it]. With several archives, "
              "each one is extracted into this folder");
    augment_secret_args(command);
}

void augment_keep_args(CLI::App& command) {
    add_flag(command, "", "keep_archive",
             "Keep the archive: extract without removing anything, like a standard extraction. Free space is "
             "required for all extracted files. The archive is only read, so it may be on a read-only disk");
}

// Uses transform and not check, because check would discard the byte count that the validator
// writes. default_str stores only the text "2GB"; it goes through the same validator when the
// value is read without --keep-free on the command line.
void augment_space_args(CLI::App& command) {
    add_value(command, "", "keep_free", "SIZE",
              "Disk space reserved during extraction, so the disk never fills completely")
        ->transform(size_validator())
        ->default_str("2GB");
}

void augment_replace_args(CLI::App& command) {
    CLI::Option* replace = add_flag(command, "", "replace",
                                    "Replace files that already exist in the destination folder. They are moved into "
                                    "a .vantrel-replaced folder there and deleted when the extraction completes");
    // CLI11 records an exclusion on both options, so --replace together with --skip-existing is
    // rejected in either order. The pointer to the first option is kept for this call.
    add_flag(command, "", "skip_existing",
             "Keep files that already exist in the destination folder. The archive's copies of them are extracted and "
             "then discarded, so when the archive is removed, they are not kept anywhere")
        ->excludes(replace);
}

// Each command takes just the argument groups that its reader asks for. A reader that finds a flag
// or a required value undefined returns a missing-argument error, so a group added or removed here
// needs the same change in the command's record and reader.
void augment_subcommands(CLI::App& top) {
    CLI::App* extract = add_command(top, "extract", "Extract an archive, removing it progressively");
    augment_target_args(*extract);
    augment_keep_args(*extract);
    augment_replace_args(*extract);
    add_flag(*extract, "", "verify_first", "Verify every entry before modifying the archive");
    augment_space_args(*extract);
    add_flag(*extract, "-y", "yes",
             "Skip the confirmation prompt (required outside a terminal, unless --keep-archive is given)");
    CLI::Option* nested = add_flag(*extract, "", "nested",
                                   "After extracting, extract the archives among the files it wrote, one level deep");
    // Each --only takes one value, and TakeAll lets the option be repeated: "--only a --only b"
    // yields both, where the default policy would refuse the second. It excludes --nested, so the
    // two cannot be combined.
    add_value(*extract, "", "only", "PATH",
              "Extract only this entry, or everything inside this folder, as list shows it. Repeat for several. "
              "Implies --keep-archive")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->excludes(nested);
    finish_command(*extract, "x", extract_long_description);

    CLI::App* check = add_command(top, "check", "Show the space plan for an archive without modifying it");
    augment_target_args(*check);
    augment_keep_args(*check);
    augment_replace_args(*check);
    augment_space_args(*check);
    finish_command(*check, "c", "");

    CLI::App* list = add_command(top, "list", "List the entries of an archive");
    add_archives(*list);
    augment_secret_args(*list);
    finish_command(*list, "l", "");

    CLI::App* test = add_command(top, "test", "Verify every entry of an archive without writing files");
    add_archives(*test);
    augment_secret_args(*test);
    finish_command(*test, "t", "");

    CLI::App* restore = add_command(top, "restore", "Restore a partially extracted archive to a standard archive");
    // Does not use add_archives, because restore accepts exactly one archive and is read as a
    // single value under the id "archive".
    restore
        ->add_option(std::string(cli_name_of("archive")),
                     "The partially extracted archive, or any part of a split archive")
        ->type_name("ARCHIVE")
        ->required()
        ->expected(1);
    add_value(*restore, "-o", "output", "DIR",
              "The destination folder the extraction was started with, if it was not the default one");
    finish_command(*restore, "", restore_long_description);

    CLI::App* completions = add_command(top, "completions", "Print a shell completion script");
    completions->add_option(std::string(cli_name_of("shell")))
        ->type_name("SHELL")
        ->required()
        ->expected(1)
        ->check(choice_validator({"bash", "elvish", "fish", "powershell", "zsh"}));
    finish_command(*completions, "", completions_long_description);

    CLI::App* man = add_command(top, "man", "Print the man page (roff)");
    finish_command(*man, "", man_long_description);

    // The parser's own help command, as "vantrel help [COMMAND]".
    CLI::App* help = add_command(top, help_command_name, "Print this message or the help of the given command");
    // Not marked as required, so "vantrel help" parses without a command name. COMMAND has no
    // entry in argument_names, so the readers that work by id cannot reach it.
    help->add_option("COMMAND", "The command whose help to print")->type_name("COMMAND")->expected(1);
}

std::unique_ptr<CLI::App> build_cli_command() {
    auto top = std::make_unique<CLI::App>("Extract large archives in place, removing the archive progressively.",
                                          "vantrel");
    // Installed first, so that every subcommand shares the formatter and its long texts.
    top->formatter(std::make_shared<HelpFormatter>());
    // Both help flags are set before augment_subcommands because CLI11 copies them into a
    // subcommand at its creation. Set later, they would leave the subcommands with the library's
    // default help flag.
    top->set_help_flag("-h", "Print help (see more with '--help')");
    top->set_help_all_flag("--help", "Print help (see a summary with '-h')");
    add_quiet(*top);

    augment_subcommands(*top);

    // Exactly one command must be given, which is why cli_from_matches can take the first chosen
    // one without looking for more.
    top->require_subcommand(1, 1);
    add_version(*top);
    help_formatter_of(*top).set_long_description(*top, std::string(top_long_description));
    help_formatter_of(*top).set_after_long_help(*top, std::string(top_after_long_help));
    return top;
}

}  // namespace vantrel::cli
