// The console's progress displays on the error stream: the extraction bar
// ("Extracting", "Verifying") that the engine's callbacks move, and the
// reading display, a thread that turns a shared reading counter into a
// "Reading" bar while a long check runs on the calling thread. Nothing is
// drawn with --quiet or when the error stream is not a terminal.
#pragma once

#include "cli/progress_bar.h"
#include "core/archive/storage/volume_set.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace vantrel::cli {

// A hidden bar without a length under --quiet; else a bar of `total` bytes
// with the given prefix and a steady tick.
ProgressBar new_extract_progress_bar(uint64_t total, std::string_view prefix);

// The engine's progress callback: the bytes handled since its previous call.
// Safe from several threads at once.
void set_bar_position(const ProgressBar& bar, uint64_t bytes);

// The engine's archive-size callback: "archive: {}" with the engine's size
// text ("2.0 GB") in the bar's message slot.
void show_archive_left(const ProgressBar& bar, uint64_t bytes_left);
// The same, as the callback's last call: the hold on the bar ends with it.
void show_archive_left_once(ProgressBar bar, uint64_t bytes_left);

// The reading display's thread, when one runs.
struct ProgressThread {
    std::shared_ptr<std::atomic<bool>> done;
    std::optional<std::thread> thread;
};

// Starts the reading display over `counter` when the error stream is a
// terminal and --quiet is off; otherwise no thread runs.
ProgressThread spawn_progress_thread(std::shared_ptr<ReadProgress> counter);
// Ends the display and removes its bar; returns at once when no thread runs.
void join_progress_thread(ProgressThread progress);

// The reading display itself: shows a "Reading" bar over the counter once
// the work has taken half a second and is not done, until `done` is set.
void progress_thread_main(std::shared_ptr<std::atomic<bool>> done, std::shared_ptr<ReadProgress> counter);

}  // namespace vantrel::cli
