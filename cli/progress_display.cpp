/*
 * Feeds progress bars for two kinds of work. Extraction gets a bar that its callers move forward
 * themselves. Reading gets a background thread that polls a shared counter and creates its bar
 * only when the work turns out to be slow; spawn_progress_thread starts it and
 * join_progress_thread must end it.
 */
#include "cli/progress_display.h"

#include "cli/console_flags.h"
#include "core/engine/format_bytes.h"
#include "core/worker_thread.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace vantrel::cli {
namespace {

using namespace std::chrono_literals;

constexpr auto steady_tick = 200ms;
constexpr auto poll_interval = 50ms;
constexpr auto read_bar_delay = 500ms;

BarStyle extract_bar_style() {
    return {"{prefix} [{bar:32}] {binary_bytes}/{binary_total_bytes}  {binary_bytes_per_sec}  eta {eta}  {msg}", "=> "};
}

// Shows no speed or time left: the polling thread sets the position about every 50 ms, and each
// set restarts the speed measure before it covers the 200 ms it needs.
BarStyle read_bar_style() {
    return {"{prefix} [{bar:32}] {binary_bytes}/{binary_total_bytes}  {percent}%", "=> "};
}

}  // namespace

ProgressBar new_extract_progress_bar(uint64_t total, std::string_view prefix) {
    if (QUIET) return ProgressBar::hidden();
    ProgressBar bar = ProgressBar::on_stderr(total, extract_bar_style());
    // Set before the ticker starts, so that the first redraw already carries the prefix.
    bar.set_prefix(std::string(prefix));
    bar.enable_steady_tick(steady_tick);
    return bar;
}

// Adds `bytes` to the position rather than replacing it, so callers pass the amount since the last
// call. Moves made this way count towards the speed.
void set_bar_position(const ProgressBar& bar, uint64_t bytes) { bar.inc(bytes); }

void show_archive_left(const ProgressBar& bar, uint64_t bytes_left) {
    bar.set_message(fmt::format("archive: {}", format_bytes(bytes_left)));
}

void show_archive_left_once(ProgressBar bar, uint64_t bytes_left) { show_archive_left(bar, bytes_left); }

void progress_thread_main(std::shared_ptr<std::atomic<bool>> done, std::shared_ptr<ReadProgress> counter) {
    // The display is cosmetic: whatever fails here ends only this thread.
    try {
        const auto start = std::chrono::steady_clock::now();
        std::optional<ProgressBar> bar;
        while (!done->load()) {
            std::this_thread::sleep_for(poll_interval);
            uint64_t read = counter->count.load();
            uint64_t total = counter->total.load();
            // The count may run past the total, so the position is capped at it.
            uint64_t position = std::min(read, total);
            if (!bar) {
                // Quick checks, and work with nothing to count, show no bar at all.
                if (std::chrono::steady_clock::now() - start < read_bar_delay || read >= total) continue;
                bar = ProgressBar::on_stderr(total, read_bar_style());
                bar->set_prefix("Reading");
                bar->enable_steady_tick(steady_tick);
            }
            // The total is read anew at each poll, so the bar follows a total that changes during
            // the work.
            bar->set_length(total);
            bar->set_position(position);
        }
        if (bar) bar->finish_and_clear();
    } catch (...) {
    }
}

ProgressThread spawn_progress_thread(std::shared_ptr<ReadProgress> counter) {
    // The flag exists even when no thread is started, so join_progress_thread works on any result
    // of this function.
    ProgressThread progress{std::make_shared<std::atomic<bool>>(false), std::nullopt};
    if (QUIET || isatty(STDERR_FILENO) != 1) return progress;
    try {
        thread_fault_point();
        progress.thread.emplace(progress_thread_main, progress.done, std::move(counter));
    } catch (const std::system_error&) {
        // No display; the work goes on without one.
    }
    return progress;
}

void join_progress_thread(ProgressThread progress) {
    // The thread looks at the flag once per poll, so the join can wait for about one poll
    // interval, and the bar is cleared before it returns.
    progress.done->store(true);
    if (progress.thread && progress.thread->joinable()) progress.thread->join();
}

}  // namespace vantrel::cli
