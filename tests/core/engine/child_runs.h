// Extractions as a later run of the program makes them (fresh, or resumed
// from the journal), and runs of this test binary as a child that a test
// kills: exec gives the child a fresh process, so no thread pool state of
// the parent is inherited.
#pragma once

#include "core/engine/driver.h"
#include "core/engine/in_place_runs.h"
#include "support/child_wait.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace vantrel::testing {

// The runs of in_place_runs.h with a progress callback and a pause flag.
inline ExtractResult start_new(const std::filesystem::path& archive, const std::filesystem::path& dest,
                               ProgressCallback on_progress, const std::atomic<uint8_t>* pause) {
    return start_new(archive, dest, RunOptions{std::nullopt, std::move(on_progress), pause});
}

inline ExtractResult resume(const std::filesystem::path& archive, const std::filesystem::path& dest,
                            ProgressCallback on_progress, const std::atomic<uint8_t>* pause) {
    return resume_run(archive, dest, RunOptions{std::nullopt, std::move(on_progress), pause});
}

// What a child that is to be killed works on, and the call that kills it:
// the Nth of a platform step. Passed to the child as text.
struct KillOrder {
    std::filesystem::path archive;
    std::filesystem::path dest;
    std::string step;
    int nth = 1;

    std::string encode() const { return fmt::format("{}\n{}\n{}\n{}", archive.string(), dest.string(), step, nth); }
    static KillOrder decode(const std::string& text) {
        std::istringstream in(text);
        std::string archive, dest, step, nth;
        std::getline(in, archive);
        std::getline(in, dest);
        std::getline(in, step);
        std::getline(in, nth);
        return {archive, dest, step, std::stoi(nth)};
    }
};

// Exit statuses of a child that was not killed.
inline constexpr int child_completed = 0;
inline constexpr int child_stopped = 3;

enum class ChildEnd { Killed, Completed, Failed };

// Runs the test `filter` (a disabled one) in a fresh copy of this binary with
// `variable`=`value` in its environment; the environment is built before the
// fork so the child only calls execve.
inline ChildEnd run_in_child(std::string_view variable, const std::string& value, const std::string& filter,
                             const std::string& describe) {
    const std::string prefix = std::string(variable) + "=";
    const std::string assignment = prefix + value;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).rfind(prefix, 0) != 0) env.push_back(*e);
    env.push_back(const_cast<char*>(assignment.c_str()));
    env.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter_arg = "--gtest_filter=" + filter;
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter_arg.data(), disabled.data(), nullptr};

    pid_t child = ::fork();
    if (child < 0) return ChildEnd::Failed;
    if (child == 0) {
        // The child's own test report would only repeat itself; errors go to stderr.
        if (int null = ::open("/dev/null", O_WRONLY); null >= 0) ::dup2(null, STDOUT_FILENO);
        ::execve(self.c_str(), argv, env.data());
        ::_exit(127);
    }
    const auto ended = reap_within(child, child_deadline, describe);
    if (!ended) return ChildEnd::Failed;
    const int status = *ended;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return ChildEnd::Killed;
    if (WIFEXITED(status) && WEXITSTATUS(status) == child_completed) return ChildEnd::Completed;
    ADD_FAILURE() << describe << ": child ended with status " << status;
    return ChildEnd::Failed;
}

// The body of a child to be killed: a new extraction of the order's archive,
// `arm` given its request before it runs; exits with how it ended.
[[noreturn]] inline void run_new_extraction_child(const KillOrder& order,
                                                  const std::function<void(ExtractRequest&)>& arm) {
    auto request = start_request(order.archive, order.dest);
    if (!request) std::_Exit(child_stopped);
    arm(*request);
    ExtractResult result = extract_in_place(std::move(*request));
    std::_Exit(result.completed() ? child_completed : child_stopped);
}

}  // namespace vantrel::testing
