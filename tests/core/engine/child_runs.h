// Extractions as a later run of the program makes them (fresh, or resumed
// from the journal), and runs of this test binary as a child that a test
// kills: exec gives the child a fresh process, so no thread pool state of
// the parent is inherited.
#pragma once

#include "core/engine/driver.h"

#include "core/engine/archive_plan.h"
#include "core/engine/finishing.h"
#include "core/engine/leftovers.h"
#include "core/engine/resume_plan.h"
#include "core/folders/start_extraction.h"
#include "core/journal/journal_files.h"
#include "core/journal/journal_paths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace vantrel::testing {

inline ExtractRequest request_for(ArchivePlan plan, Journal journal, JournalPaths paths, ProgressCallback on_progress,
                                  const std::atomic<uint8_t>* pause) {
    ExtractRequest request;
    request.plan = std::move(plan);
    request.journal = std::move(journal);
    request.paths = std::move(paths);
    request.pause = pause;
    request.on_progress = std::move(on_progress);
    return request;
}

inline ExtractResult start_new(const std::filesystem::path& archive, const std::filesystem::path& dest,
                               ProgressCallback on_progress, const std::atomic<uint8_t>* pause) {
    auto plan = plan_entries(archive, true, std::nullopt, std::make_shared<ReadProgress>());
    if (!plan) return ExtractResult{std::move(plan).error()};
    JournalPaths paths = journal_paths(archive);
    auto journal = prepare_extraction(*plan, paths, dest, false, std::nullopt);
    if (!journal) return ExtractResult{std::move(journal).error()};
    return extract_in_place(
        request_for(std::move(*plan), std::move(*journal), std::move(paths), std::move(on_progress), pause));
}

// What a later run does with the journal: finish a fully written extraction,
// or plan again, remove leftovers and extract.
inline ExtractResult resume(const std::filesystem::path& archive, const std::filesystem::path& dest,
                            ProgressCallback on_progress, const std::atomic<uint8_t>* pause) {
    JournalPaths paths = journal_paths(archive);
    auto loaded = load_journal(paths);
    if (!loaded) return ExtractResult{std::move(loaded).error()};
    if (loaded->journal.done) {
        auto finished = finish_extraction(loaded->journal, paths);
        if (!finished) return ExtractResult{std::move(finished).error()};
        return ExtractResult{ExtractCompleted{std::move(*finished)}};
    }
    auto plan = plan_resume_from_journal(loaded->journal, loaded->tail, true, std::nullopt,
                                         std::make_shared<ReadProgress>());
    if (!plan) return ExtractResult{std::move(plan).error()};
    if (Status clean = scan_output_tree(*plan, dest, false); !clean) return ExtractResult{std::move(clean).error()};
    return extract_in_place(request_for(std::move(*plan), std::move(loaded->journal), std::move(paths),
                                        std::move(on_progress), pause));
}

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
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return ChildEnd::Failed;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return ChildEnd::Killed;
    if (WIFEXITED(status) && WEXITSTATUS(status) == child_completed) return ChildEnd::Completed;
    ADD_FAILURE() << describe << ": child ended with status " << status;
    return ChildEnd::Failed;
}

}  // namespace vantrel::testing
