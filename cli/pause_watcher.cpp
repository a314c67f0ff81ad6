/*
 * Turns SIGINT into a notice and a pause request. Each signal becomes one post on a semaphore, and
 * the watcher thread answers each post with on_ctrl_c. What the watcher needs to know about the
 * run is left for it in shared state: an atomic flag for the untouched archive, and the journal
 * paths and terminal settings, each behind its own mutex.
 */
#include "cli/pause_watcher.h"

#include "cli/console_flags.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "core/engine/stop_point.h"
#include "core/worker_thread.h"

#include <fmt/format.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace vantrel::cli {
namespace {

constexpr std::string_view pause_notice =
    "\nPausing now. What was written since the last saved point is written again on resume. Press Ctrl+C again to "
    "exit immediately.\n";
constexpr std::string_view untouched_notice =
    "\nPausing now. The archive was not changed and nothing was extracted from it. Press Ctrl+C again to exit "
    "immediately.\n";

constexpr std::string_view uncommitted_notice = "\nPausing now. Press Ctrl+C again to exit immediately.\n";

std::atomic<bool> archive_untouched{false};

std::mutex journal_mutex;
std::optional<JournalPaths> pause_journal;

// With no journal registered the full notice is used. With one, a missing stop point, or one that
// is not committed, gives the short notice.
std::string_view touched_notice() {
    std::optional<JournalPaths> paths;
    {
        // Copied under the lock and read after it, so that set_pause_journal does not wait while
        // the journal is examined.
        std::lock_guard lock(journal_mutex);
        paths = pause_journal;
    }
    if (!paths) return pause_notice;
    const std::optional<StopPoint> left = journal_stop_point(*paths);
    return left && left->committed ? pause_notice : uncommitted_notice;
}

std::atomic<bool> installed{false};
sem_t pending_signals;

std::mutex terminal_mutex;
std::optional<TerminalState> registered_terminal;

// Runs in signal context: only async-signal-safe calls.
extern "C" void post_ctrl_c(int) {
    // sem_post may change errno, and the code that was interrupted may be about to read its own
    // value.
    int saved_errno = errno;
    sem_post(&pending_signals);
    errno = saved_errno;
}

void ctrl_c_thread_main() {
    while (true) {
        // The semaphore counts, so two quick presses give two calls: the first asks for the pause,
        // the second finds PAUSE set and exits.
        if (sem_wait(&pending_signals) == 0) {
            on_ctrl_c();
            continue;
        }
        if (errno == EINTR) continue;
        int err = errno;
        // Without a watcher, Ctrl+C gets its default meaning back rather than doing nothing.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigaction(SIGINT, &fallback, nullptr);
        (void)write_console(ConsoleStream::err,
                            fmt::format("critical error: waiting for Ctrl+C failed: {} (os error {}); Ctrl+C "
                                        "now ends the program without pausing\n",
                                        std::strerror(err), err));
        return;
    }
}

}  // namespace

// The semaphore must exist before the handler can post to it. The handler goes in before the
// thread starts, so a Ctrl+C in between is kept as a count and answered once the thread runs. Each
// failure undoes the earlier steps and clears `installed`, so that a later call can try again.
Status install_ctrl_c_watcher() {
    if (installed.exchange(true)) return error_msg_static("the Ctrl+C watcher is already installed");
    if (sem_init(&pending_signals, 0, 0) != 0) {
        int err = errno;
        installed = false;
        return io_error(err);
    }
    struct sigaction action {};
    action.sa_handler = post_ctrl_c;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume; the engine learns of the pause through PAUSE only.
    action.sa_flags = SA_RESTART;
    struct sigaction previous {};
    if (sigaction(SIGINT, &action, &previous) != 0) {
        int err = errno;
        sem_destroy(&pending_signals);
        installed = false;
        return io_error(err);
    }
    Status started = start_detached_thread("start the Ctrl+C watcher", ctrl_c_thread_main);
    if (!started) {
        // The old handler goes back first, so that no later signal posts to a destroyed semaphore.
        sigaction(SIGINT, &previous, nullptr);
        sem_destroy(&pending_signals);
        installed = false;
    }
    return started;
}

void on_ctrl_c() {
    if (PAUSE.load(std::memory_order_seq_cst) != 0) {
        // _exit runs no destructors, so terminal settings changed by a prompt have to be put back
        // here.
        restore_registered_terminal();
        _exit(exit_paused);
    }
    // Written before the pause is asked for, so that a run which then ends at
    // once cannot end before its notice. A closed pipe is ignored by
    // write_console; any other failure leaves nothing to report to.
    (void)write_console(ConsoleStream::err, archive_untouched.load() ? untouched_notice : touched_notice());
    PAUSE.store(1, std::memory_order_seq_cst);
}

void set_archive_untouched(bool untouched) { archive_untouched.store(untouched); }

void set_pause_journal(std::optional<JournalPaths> paths) {
    std::lock_guard lock(journal_mutex);
    pause_journal = std::move(paths);
}

// The outer registration is kept in the object, so nested objects must end in the reverse order of
// their creation. The terminal itself is not touched: only what restore_registered_terminal would
// apply changes.
TerminalRestore::TerminalRestore(int fd, const termios& saved) {
    std::lock_guard lock(terminal_mutex);
    previous_ = registered_terminal;
    registered_terminal = TerminalState{fd, saved};
}

TerminalRestore::~TerminalRestore() {
    std::lock_guard lock(terminal_mutex);
    registered_terminal = previous_;
}

void restore_registered_terminal() {
    std::lock_guard lock(terminal_mutex);
    if (registered_terminal) tcsetattr(registered_terminal->fd, TCSANOW, &registered_terminal->settings);
}

}  // namespace vantrel::cli
