#include "gui/command_line/gui_command_line.h"

#include "cli/parse_failure.h"
#include "command_help/help_formatter.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace vantrel::gui {

namespace {

struct PathOption {
    std::string_view name;
    std::string_view value_name;
    std::string_view help;
    std::optional<PathList> Args::*field;
};

constexpr std::string_view archive_name = "ARCHIVE";

constexpr std::array<PathOption, 8> path_options{{
    {"--extract-here", "ARCHIVE", "Extract into the folder each archive is in", &Args::extract_here},
    {"--extract-to", "ARCHIVE", "Extract into a new folder named after each archive", &Args::extract_to},
    {"--extract-files", "ARCHIVE", "Ask for a folder, then extract every archive into it", &Args::extract_files},
    {"--test", "ARCHIVE", "Check every file for damage, without writing anything", &Args::test},
    {"--add", "PATH", "Open \"Add to archive\" for these files and folders", &Args::add},
    {"--add-locked", "PATH", "Open \"Add to archive\" as a ZIP with the password field ready", &Args::add_locked},
    {"--add-zip", "PATH", "Add these files and folders to a new ZIP, without asking for options", &Args::add_zip},
    {"--add-7z", "PATH", "Add these files and folders to a new 7z, without asking for options", &Args::add_7z},
}};

struct FlagOption {
    std::string_view name;
    std::string_view help;
    bool Args::*field;
};

constexpr std::array<FlagOption, 3> flag_options{{
    {"--keep-archive", "With an extract option: keep the archive, removing nothing", &Args::keep_archive},
    {"--register-shell", "Add Vantrel to the file manager's right-click menu, then exit", &Args::register_shell},
    {"--unregister-shell", "Remove Vantrel from the file manager's right-click menu, then exit",
     &Args::unregister_shell},
}};

// At most one of these may be given. The extract options are among them, so
// at most one of those as well.
constexpr std::array<std::string_view, 10> what_group{
    archive_name,  "--extract-here", "--extract-to", "--extract-files",  "--test",
    "--add",       "--add-zip",      "--add-7z",     "--register-shell", "--unregister-shell",
};

constexpr std::array<std::string_view, 3> extracting_group{"--extract-here", "--extract-to", "--extract-files"};

bool given(const CLI::App& matches, std::string_view name) {
    return matches.get_option(std::string(name))->count() > 0;
}

std::optional<PathList> paths_of(const CLI::App& matches, std::string_view name) {
    const CLI::Option* option = matches.get_option(std::string(name));
    if (option->count() == 0) return std::nullopt;
    PathList paths;
    for (const std::string& value : option->results()) paths.emplace_back(value);
    return paths;
}

// Options without a value: where one stands on the line changes nothing, so
// they are read before every other word and never taken for a path.
bool is_flag_word(std::string_view word) {
    static constexpr std::array<std::string_view, 4> help_and_version{"-h", "--help", "-V", "--version"};
    return std::any_of(flag_options.begin(), flag_options.end(),
                       [&](const FlagOption& flag) { return flag.name == word; }) ||
           std::find(help_and_version.begin(), help_and_version.end(), word) != help_and_version.end();
}

bool is_path_option(std::string_view word) {
    return std::any_of(path_options.begin(), path_options.end(),
                       [&](const PathOption& known) { return known.name == word; });
}

// The flags come first, every other word keeps its order. Every word after
// "--" is a path, even one that looks like an option: of the path option
// right before "--", written as "--option=path" so the parser takes it as
// that option's value; otherwise of ARCHIVE, which the parser's own "--"
// handles.
std::vector<std::string> words_with_paths_bound(int argc, const char* const* argv) {
    std::vector<std::string> words(argv, argv + argc);
    const auto first = words.begin() + (argc > 0 ? 1 : 0);
    const auto end_of_options = std::stable_partition(
        first, std::find(first, words.end(), "--"), [](const std::string& word) { return is_flag_word(word); });
    const auto separator = std::find(end_of_options, words.end(), "--");
    if (separator == words.end() || separator == first) return words;
    const std::string option = *(separator - 1);
    if (!is_path_option(option)) return words;
    std::vector<std::string> bound(words.begin(), separator - 1);
    for (auto path = separator + 1; path != words.end(); ++path) bound.push_back(option + "=" + *path);
    // "--option --" with no path: the parser reports the missing value.
    if (separator + 1 == words.end()) bound.push_back(option);
    return bound;
}

// A path option takes no word that looks like an option, so one given
// without a path stands with an empty one; it is refused as the parser
// refuses a missing value.
void refuse_missing_paths(const CLI::App& matches) {
    for (const PathOption& option : path_options) {
        const CLI::Option* given = matches.get_option(std::string(option.name));
        const std::vector<std::string>& paths = given->results();
        if (std::any_of(paths.begin(), paths.end(), [](const std::string& path) { return path.empty(); }))
            throw CLI::ArgumentMismatch::TypedAtLeast(std::string(option.name), 1, std::string(option.value_name));
    }
}

}  // namespace

void add_gui_args(CLI::App& command) {
    const std::string archive_help = "The archive to open, or any part of a split archive";
    command.add_option(std::string(archive_name), archive_help)
        ->type_name(std::string(archive_name))
        ->expected(1);
    for (const PathOption& option : path_options) {
        const std::string help(option.help);
        command.add_option(std::string(option.name), help)
            ->type_name(std::string(option.value_name))
            // Every value up to the next word that looks like an option, none
            // taken for a path: refuse_missing_paths asks for one.
            ->expected(0, CLI::detail::expected_max_vector_size)
            ->allow_extra_args()
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }
    for (const FlagOption& flag : flag_options) {
        const std::string help(flag.help);
        command.add_flag(std::string(flag.name), help);
    }

    for (std::size_t i = 0; i < what_group.size(); ++i) {
        CLI::Option* member = command.get_option(std::string(what_group[i]));
        for (std::size_t j = i + 1; j < what_group.size(); ++j) member->excludes(std::string(what_group[j]));
    }
}

std::unique_ptr<CLI::App> build_gui_command() {
    auto command = std::make_unique<CLI::App>(
        "Extract large archives in place, removing the archive progressively.", "vantrel-gui");
    command->formatter(std::make_shared<cli::HelpFormatter>());
    command->set_help_flag("-h,--help", "Print help");
    add_gui_args(*command);
    command->set_version_flag("-V,--version", std::string("vantrel-gui ") + VANTREL_VERSION, "Print version");
    return command;
}

Result<Args> gui_args_from_matches(const CLI::App& matches) {
    Args args;
    if (std::optional<PathList> archive = paths_of(matches, archive_name)) args.archive = archive->front();
    for (const PathOption& option : path_options) args.*option.field = paths_of(matches, option.name);
    for (const FlagOption& flag : flag_options) args.*flag.field = given(matches, flag.name);

    // A requirement on a group of options, which CLI11 cannot state.
    if (args.keep_archive) {
        bool extracting = false;
        std::string names;
        for (std::string_view name : extracting_group) {
            extracting = extracting || given(matches, name);
            names += (names.empty() ? "" : ", ") + std::string(name);
        }
        if (!extracting) return error_msg("--keep-archive requires one of " + names);
    }
    return args;
}

std::variant<Args, CommandLineExit> parse_gui_command_line(int argc, const char* const* argv) {
    std::unique_ptr<CLI::App> command = build_gui_command();
    std::vector<std::string> words = words_with_paths_bound(argc, argv);
    // CLI11 takes the words last first, without the program name.
    std::reverse(words.begin(), words.end());
    if (!words.empty() && argc > 0) words.pop_back();
    try {
        command->parse(words);
        refuse_missing_paths(*command);
    } catch (const CLI::ParseError& error) {
        return CommandLineExit{cli::parse_failure(*command, error)};
    }
    Result<Args> args = gui_args_from_matches(*command);
    if (!args) return CommandLineExit{cli::command_line_error(*command, args.error().full_text())};
    return std::move(args).value();
}

}  // namespace vantrel::gui
