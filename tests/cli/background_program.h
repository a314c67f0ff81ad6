// The built program run in the background, for a signal sent mid-run:
// standard input from /dev/null, its streams in files under `scratch`.
#pragma once

#include "cli/program_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace vantrel::testing {

class BackgroundProgram {
public:
    // `environment` holds NAME=value entries added to this process's own.
    BackgroundProgram(const std::vector<std::string>& args, const std::filesystem::path& folder,
                      const std::filesystem::path& scratch, const std::vector<std::string>& environment)
        : scratch_(scratch) {
        std::vector<std::string> words = {program().string()};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<std::string> variables;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("VANTREL_PASSWORD=", 0) != 0 && entry.rfind("CLICOLOR_FORCE=", 0) != 0)
                variables.push_back(entry);
        }
        variables.insert(variables.end(), environment.begin(), environment.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& v : variables) envp.push_back(v.data());
        envp.push_back(nullptr);
        const std::string out = (scratch / "out").string();
        const std::string err = (scratch / "err").string();

        pid_ = fork();
        if (pid_ != 0) return;
        // The child makes only calls that are safe after fork in a threaded process.
        int in_fd = open("/dev/null", O_RDONLY);
        int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in_fd < 0 || out_fd < 0 || err_fd < 0 || chdir(folder.c_str()) != 0) _exit(126);
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ~BackgroundProgram() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    void send(int signal) const {
        if (pid_ > 0) kill(pid_, signal);
    }

    // Waits for the end; the status is the exit status, or 128 plus the signal.
    ProgramRun wait() {
        int raw = 0;
        int status = -1;
        if (pid_ > 0 && waitpid(pid_, &raw, 0) == pid_)
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        pid_ = -1;
        return {status, read_file(scratch_ / "out"), read_file(scratch_ / "err")};
    }

private:
    pid_t pid_ = -1;
    std::filesystem::path scratch_;
};

}  // namespace vantrel::testing
