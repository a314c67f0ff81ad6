// Running the built vantrel program as a user would: standard input from
// /dev/null, its streams caught in files, waited for at once or signalled
// mid-run.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_wait.h"
#include "support/temp_dir.h"

extern char** environ;

namespace vantrel::testing {

struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

inline std::string shell_quoted(const std::string& word) {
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

// The build folder's bin/vantrel: from VANTREL_BINARY_DIR, else next to the
// tests folder this test runs from.
inline std::filesystem::path program() {
    const char* dir = std::getenv("VANTREL_BINARY_DIR");
    if (dir && *dir) return std::filesystem::path(dir) / "bin" / "vantrel";
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "vantrel";
}

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Both trees hold the same names with the same contents.
inline bool same_tree(const std::filesystem::path& a, const std::filesystem::path& b) {
    return run_command("diff -r " + shell_quoted(a.string()) + " " + shell_quoted(b.string()) + " >/dev/null") == 0;
}

// The extraction's working files (journals, parts, the replaced folder) left below `folder`.
inline std::vector<std::string> working_files(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
        if (has(item.path().filename().string(), ".vantrel")) found.push_back(item.path().string());
    return found;
}

// What the program is run with. The test's own VANTREL_PASSWORD and
// CLICOLOR_FORCE never reach it, nor the address of a desktop's session bus
// (its portal would answer the windowed program); `environment` sets
// NAME=value entries.
struct ProgramStart {
    std::vector<std::string> args;
    std::filesystem::path scratch;  // receives the files "out" and "err"
    std::vector<std::string> environment = {};
    std::filesystem::path folder = {};  // the working folder; empty keeps the test's
    std::filesystem::path binary = program();
};

// The program started in the background, killed when still running at the end.
class BackgroundProgram {
public:
    explicit BackgroundProgram(ProgramStart start) : scratch_(start.scratch) {
        std::vector<std::string> words = {start.binary.string()};
        words.insert(words.end(), start.args.begin(), start.args.end());
        for (const std::string& word : words) command_ += (command_.empty() ? "" : " ") + shell_quoted(word);
        // getenv finds the first of two equal names, so an entry set here replaces the inherited one.
        std::vector<std::string> dropped = {"VANTREL_PASSWORD=", "CLICOLOR_FORCE=", "DBUS_SESSION_BUS_ADDRESS="};
        for (const std::string& entry : start.environment) dropped.push_back(entry.substr(0, entry.find('=') + 1));
        std::vector<std::string> variables;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool keep = true;
            for (const std::string& name : dropped) keep = keep && entry.rfind(name, 0) != 0;
            if (keep) variables.push_back(entry);
        }
        variables.insert(variables.end(), start.environment.begin(), start.environment.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& v : variables) envp.push_back(v.data());
        envp.push_back(nullptr);
        const std::string out = (scratch_ / "out").string();
        const std::string err = (scratch_ / "err").string();
        const std::string folder = start.folder.string();

        pid_ = fork();
        if (pid_ != 0) return;
        // The child makes only calls that are safe after fork in a threaded process.
        int in_fd = open("/dev/null", O_RDONLY);
        int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in_fd < 0 || out_fd < 0 || err_fd < 0 || (!folder.empty() && chdir(folder.c_str()) != 0)) _exit(126);
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ~BackgroundProgram() {
        if (pid_ <= 0 || ended_) return;
        kill(pid_, SIGKILL);
        (void)reap_within(pid_, std::chrono::seconds(10), command_ + ", killed at the end of its test,");
    }
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    pid_t pid() const { return pid_; }

    // Not yet ended: a process that ended stays a zombie until it is waited for.
    bool running() const {
        if (pid_ <= 0) return false;
        const std::string stat = read_file("/proc/" + std::to_string(pid_) + "/stat");
        const size_t end = stat.rfind(')');
        return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
    }

    void send(int signal) const {
        if (pid_ > 0 && !ended_) kill(pid_, signal);
    }

    // Stops the program and returns once all its threads have stopped: kill
    // only queues the signal, and a thread still running could change the disk
    // after this returns. False when the program ended first, or had not
    // stopped within `time`.
    bool stop(std::chrono::milliseconds time = child_deadline) {
        if (pid_ <= 0 || ended_) return false;
        kill(pid_, SIGSTOP);
        const auto deadline = std::chrono::steady_clock::now() + time;
        int raw = 0;
        for (;;) {
            const pid_t changed = waitpid(pid_, &raw, WUNTRACED | WNOHANG);
            if (changed < 0) return false;
            if (changed == pid_) break;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << command_ << " had not stopped after " << time.count() << " ms";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (WIFSTOPPED(raw)) return true;
        ended_ = raw;
        return false;
    }

    // What the program has written to its error stream so far.
    std::string err_so_far() const { return read_file(scratch_ / "err"); }

    // Waits for the end; the status is the exit status, or 128 plus the
    // signal. A program still running after `time` fails the test with what
    // it wrote, and is killed.
    ProgramRun wait(std::chrono::milliseconds time = child_deadline) {
        if (pid_ > 0 && !ended_)
            ended_ = reap_within(pid_, time, command_, [this] {
                return "it wrote\n" + read_file(scratch_ / "out") + "\nand to its error stream\n" + err_so_far();
            });
        const int status = !ended_         ? -1
                           : WIFEXITED(*ended_) ? WEXITSTATUS(*ended_)
                                                : 128 + WTERMSIG(*ended_);
        pid_ = -1;
        ended_.reset();
        return {status, read_file(scratch_ / "out"), read_file(scratch_ / "err")};
    }

private:
    pid_t pid_ = -1;
    std::optional<int> ended_;  // the raw status, once stop() met the end
    std::filesystem::path scratch_;
    std::string command_;  // as a shell would take it, for the messages
};

// Runs the program to its end.
inline ProgramRun run_program(ProgramStart start) { return BackgroundProgram(std::move(start)).wait(); }

}  // namespace vantrel::testing
