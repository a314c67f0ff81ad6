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

// Every word after "--" is a path, even one that looks like an option: of
// the path option right before "--", written as "--option=path" so the
// parser takes it as that option's value; otherwise of ARCHIVE, which the
// parser's own "--" handles.
std::vector<std::string> words_with_paths_bound(int argc, const char* const* argv) {
    std::vector<std::string> words(argv, argv + argc);
    const auto end_of_options = std::find(words.begin() + (argc > 0 ? 1 : 0), words.end(), "--");
    if (end_of_options == words.end() || end_of_options == words.begin()) return words;
    const std::string option = *(end_of_options - 1);
    const bool path_option = std::any_of(path_options.begin(), path_options.end(),
                                         [&](const PathOption& known) { return known.name == option; });
    if (!path_option) return words;
    std::vector<std::string> bound(words.begin(), end_of_options - 1);
    for (auto path = end_of_options + 1; path != words.end(); ++path) bound.push_back(option + "=" + *path);
    // "--option --" with no path: the parser reports the missing value.
    if (end_of_options + 1 == words.end()) bound.push_back(option);
    return bound;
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
            ->expected(1, CLI::detail::expected_max_vector_size)
            ->allow_extra_args()  // every value up to the next option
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
    } catch (const CLI::ParseError& error) {
        return CommandLineExit{cli::parse_failure(*command, error)};
    }
    Result<Args> args = gui_args_from_matches(*command);
    if (!args) return CommandLineExit{cli::command_line_error(*command, args.error().full_text())};
    return std::move(args).value();
}

}  // namespace vantrel::gui
