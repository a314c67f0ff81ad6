/*
 * Forks and execs the program with its output going to two files in `scratch`, which wait reads
 * back once the process has ended. pid_ is the state that send, wait and the destructor share:
 * above zero there is a child still to be reaped, otherwise none of them signals or waits. The
 * file names are fixed, so runs that overlap need scratch folders of their own.
 */
#include "support/program_run.h"

#include "support/temp_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace vantrel::testing {

namespace fs = std::filesystem;

fs::path vantrel_program() {
    const char* dir = std::getenv("VANTREL_BINARY_DIR");
    if (dir && *dir) return fs::path(dir) / "bin" / "vantrel";
    // A test at build/tests/x finds build/bin/vantrel this way.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "vantrel";
}

// Nothing can be escaped inside single quotes, so a quote in the word closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

namespace {

// Variables a user's own settings could set and that change what is printed.
bool dropped_variable(const std::string& entry) {
    // The "=" is part of each name, so a longer variable that merely starts the same way is kept.
    for (const char* name : {"VANTREL_PASSWORD=", "CLICOLOR_FORCE="})
        if (entry.rfind(name, 0) == 0) return true;
    return false;
}

}  // namespace

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& args, const fs::path& cwd,
                                     const fs::path& scratch, const std::vector<std::string>& environment)
    : scratch_(scratch) {
    std::vector<std::string> words = {vantrel_program().string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e)
        if (!dropped_variable(*e)) variables.emplace_back(*e);
    // Added after the filter, so a test can still set a dropped variable itself.
    variables.insert(variables.end(), environment.begin(), environment.end());

    const std::string out = (scratch / "out").string();
    const std::string err = (scratch / "err").string();
    pid_ = fork();
    if (pid_ != 0) return;
    // The child: only calls that are safe after fork in a threaded process.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    int in_fd = open("/dev/null", O_RDONLY);
    int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The files are opened before chdir, so a relative `scratch` is still taken from the test's
    // own working folder.
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    // A fresh process group, so a signal sent to the program reaches nothing else.
    setpgid(0, 0);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
}

BackgroundProgram::~BackgroundProgram() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

void BackgroundProgram::send(int signal) const {
    // The check matters: kill with a pid of -1 would signal every process this one is permitted
    // to.
    if (pid_ > 0) kill(pid_, signal);
}

ProgramRun BackgroundProgram::wait() {
    ProgramRun run;
    int raw = 0;
    if (pid_ > 0 && waitpid(pid_, &raw, 0) == pid_) {
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    // Once reaped, the number may be given to another process, so it is forgotten before the
    // destructor could kill it.
    pid_ = -1;
    run.out = read_file(scratch_ / "out");
    run.err = read_file(scratch_ / "err");
    return run;
}

ProgramRun run_program(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& scratch,
                       const std::vector<std::string>& environment) {
    BackgroundProgram program(args, cwd, scratch, environment);
    return program.wait();
}

}  // namespace vantrel::testing
