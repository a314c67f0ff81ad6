// The last resort names memory only where the system refused memory or a
// thread (or left no room to make the exception); every other failure that
// escapes is an internal error. Either way
// the program ends with one whole line and status 1, however many threads
// fail at once. Each case runs in a child, as it ends the process.
#include "platform/last_resort.h"

#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

constexpr const char* memory_line = "error: there is not enough memory to go on";
constexpr const char* internal_line = "error: an internal error stopped the program";

// What escapes, on a thread of its own as a worker's failure would.
void escapes_on_a_thread(std::function<void()> failure) {
    std::thread([failure] { failure(); }).join();
}

template <typename Error>
std::function<void()> thrown(Error error) {
    return [error] { escapes_on_a_thread([error] { throw error; }); };
}

struct Ended {
    int status;
    std::string err;
};

Ended end_of(const std::function<void()>& failure, bool work_started) {
    testing::TempDir dir;
    const std::string err = (dir / "err").string();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) _exit(126);
        dup2(fd, STDERR_FILENO);
        platform::install_last_resort("error: ");
        if (work_started) platform::last_resort_work_started();
        failure();
        _exit(0);
    }
    int raw = 0;
    if (pid < 0 || waitpid(pid, &raw, 0) != pid) return {-1, "the child did not run"};
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), testing::read_file(dir / "err")};
}

TEST(LastResort, SaysMemoryOnlyWhereTheSystemRefusedIt) {
    const struct {
        const char* name;
        std::function<void()> failure;
        const char* line;
    } cases[] = {
        {"an allocation", thrown(std::bad_alloc()), memory_line},
        {"a resource refused for memory", thrown(std::system_error(ENOMEM, std::generic_category())), memory_line},
        {"a thread refused", thrown(std::system_error(EAGAIN, std::generic_category())), memory_line},
        {"an array of negative length",
         [] {
             escapes_on_a_thread([] {
                 volatile int length = -1;
                 delete[] new int[length];
             });
         },
         internal_line},
        {"a join of no thread",
         [] {
             escapes_on_a_thread([] {
                 std::thread none;
                 none.join();
             });
         },
         internal_line},
        {"a running thread destroyed",
         [] {
             delete new std::thread([] {
                 for (;;) ::pause();
             });
         },
         internal_line},
        {"no exception, with no memory left",
         [] {
             std::ifstream statm("/proc/self/statm");
             rlim_t pages = 0;
             statm >> pages;
             const rlimit none_more{pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)), RLIM_INFINITY};
             setrlimit(RLIMIT_AS, &none_more);
             std::terminate();
         },
         memory_line},
        {"another system error", thrown(std::system_error(EIO, std::generic_category())), internal_line},
        {"any other exception", thrown(std::runtime_error("pthread_create has failed")), internal_line},
        {"not an exception class", thrown(42), internal_line},
    };
    for (const auto& c : cases) {
        for (const bool started : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (started ? ", work started" : ", before any work"));
            const Ended ended = end_of(c.failure, started);
            EXPECT_EQ(ended.status, 1) << ended.err;
            EXPECT_EQ(ended.err, std::string(c.line) + (started ? "\n" : "; nothing was changed\n"));
        }
    }
}

// Workers that fail together end the program with one line, not their words mixed.
TEST(LastResort, ThreadsFailingAtOnceWriteOneLine) {
    const Ended ended = end_of(
        [] {
            std::atomic<int> ready{0};
            std::vector<std::thread> workers;
            for (int i = 0; i < 8; ++i)
                workers.emplace_back([&] {
                    ready.fetch_add(1);
                    while (ready.load() < 8) std::this_thread::yield();
                    throw std::runtime_error("worker");
                });
            for (std::thread& worker : workers) worker.join();
        },
        true);
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.err, std::string(internal_line) + "\n");
}

}  // namespace
}  // namespace vantrel
