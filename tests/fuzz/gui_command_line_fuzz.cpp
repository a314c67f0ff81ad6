// libFuzzer target over the windowed program's command line. The input is
// the arguments after the program's name, each ended by a NUL. A command line
// that parses keeps the option rules (at most one thing to do, every option
// with a path, --keep-archive only with extracting), and written out again
// as options parses to the same record.
#include "gui/command_line/gui_command_line.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vantrel::gui::Args;
using vantrel::gui::PathList;

std::vector<std::string> split_arguments(std::string_view input) {
    std::vector<std::string> args{"vantrel-gui"};
    while (!input.empty()) {
        const size_t end = input.find('\0');
        args.emplace_back(input.substr(0, end));
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    return args;
}

// Parsed without printing: help, version and errors end here.
std::optional<Args> parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    auto command = vantrel::gui::build_gui_command();
    try {
        command->parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError&) {
        return std::nullopt;
    }
    auto parsed = vantrel::gui::gui_args_from_matches(*command);
    if (!parsed) return std::nullopt;
    return std::move(parsed).value();
}

struct Listed {
    const char* name;
    std::optional<PathList> Args::*field;
    bool extracts;
};

constexpr Listed listed[] = {
    {"--extract-here", &Args::extract_here, true}, {"--extract-to", &Args::extract_to, true},
    {"--extract-files", &Args::extract_files, true}, {"--test", &Args::test, false},
    {"--add", &Args::add, false},                  {"--add-locked", &Args::add_locked, false},
    {"--add-zip", &Args::add_zip, false},          {"--add-7z", &Args::add_7z, false},
};

std::vector<std::string> written_out(const Args& args) {
    std::vector<std::string> out{"vantrel-gui"};
    for (const Listed& option : listed)
        if (const auto& paths = args.*option.field)
            for (const auto& path : *paths) {
                // "--add=" would take the next argument; "--add -x" would read -x as an option.
                if (path.native().starts_with('-')) {
                    out.push_back(std::string(option.name) + "=" + path.native());
                } else {
                    out.push_back(option.name);
                    out.push_back(path.native());
                }
            }
    if (args.keep_archive) out.push_back("--keep-archive");
    if (args.register_shell) out.push_back("--register-shell");
    if (args.unregister_shell) out.push_back("--unregister-shell");
    if (args.archive) {
        out.push_back("--");
        out.push_back(args.archive->native());
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto args = parse(split_arguments(std::string_view(reinterpret_cast<const char*>(data), size)));
    if (!args) return 0;
    // --add-locked is the one request that may join another (--add).
    int requests = (args->archive ? 1 : 0) + (args->register_shell ? 1 : 0) + (args->unregister_shell ? 1 : 0);
    bool extracting = false;
    for (const Listed& option : listed) {
        const auto& paths = (*args).*option.field;
        if (!paths) continue;
        if (paths->empty()) __builtin_trap();
        if (option.field != &Args::add_locked) ++requests;
        extracting = extracting || option.extracts;
    }
    if (requests > 1) __builtin_trap();
    if (args->keep_archive && !extracting) __builtin_trap();
    const auto again = parse(written_out(*args));
    if (!again || !(*again == *args)) __builtin_trap();
    return 0;
}
