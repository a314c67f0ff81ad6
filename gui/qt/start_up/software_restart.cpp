/*
 * Copies the arguments and the environment into null-terminated arrays, spawns the executable with
 * them and ends this process by the result.
 */
#include "gui/qt/start_up/software_restart.h"

#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

extern char** environ;

namespace vantrel::gui {

std::vector<std::string> software_renderer_environment(char** environment) {
    const std::string prefix = std::string(quick_backend_variable) + "=";
    std::vector<std::string> entries;
    for (char** entry = environment; entry && *entry; ++entry) {
        // Dropping each old entry leaves one value for the name, whichever duplicate a reader
        // would take. The prefix includes the equals sign, so QT_QUICK_BACKEND_X=1 stays.
        if (std::string_view(*entry).starts_with(prefix)) continue;
        entries.emplace_back(*entry);
    }
    entries.push_back(prefix + "software");
    return entries;
}

Status spawn_with_software_renderer(const std::filesystem::path& executable, const RawArgs& args) {
    std::vector<std::string> words{executable.string()};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers lead into the strings of words, which must not change until posix_spawn
    // returns.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = software_renderer_environment(environ);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    pid_t child = 0;
    const int code = posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data());
    // posix_spawn returns the error number instead of setting errno.
    if (code != 0) return EngineError(ErrorKind::Io, std::strerror(code), code);
    return {};
}

void restart_with_software_renderer(const RawArgs& args, const std::filesystem::path& executable) {
    std::fputs("vantrel-gui: OpenGL is not available; using the software renderer\n", stderr);
    std::fflush(stderr);
    Status started = spawn_with_software_renderer(executable, args);
    // _exit skips static destructors and does not flush stdio, hence the fflush before it.
    if (started.ok()) _exit(0);
    std::fprintf(stderr, "vantrel-gui: unable to restart: %s\n", started.error().root_text().c_str());
    std::fflush(stderr);
    _exit(1);
}

}  // namespace vantrel::gui
