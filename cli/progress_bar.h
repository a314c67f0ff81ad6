// A small terminal progress bar drawn from a text template on the error
// stream. Handles are shared: copies move and draw the same bar. A hidden bar
// keeps its state and draws nothing.
//
// Template keys: {prefix}, {bar:N} (N columns, 20 without a width), {msg},
// {binary_bytes}, {binary_total_bytes}, {binary_bytes_per_sec}, {eta},
// {percent}. Other text is copied as it is.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vantrel::cli {

struct BarStyle {
    std::string template_text;
    std::string progress_chars = "=> ";  // done, head, rest (one byte each)
};

// What one redraw shows.
struct BarView {
    uint64_t position = 0;
    std::optional<uint64_t> length;
    std::string prefix;
    std::string message;
    std::optional<double> bytes_per_sec;  // none until measured
};

// The line for a view; cut to `max_columns` characters when that is not 0.
std::string render_bar_line(const BarStyle& style, const BarView& view, size_t max_columns);

// 1024-based sizes: "512 B", "1.50 KiB", "3.00 GiB".
std::string binary_bytes(uint64_t bytes);
// Time left: "45s", "3m07s", "2h05m"; "?" when unknown.
std::string duration_text(std::optional<double> seconds);

class ProgressBar {
public:
    // Draws nothing; length none.
    static ProgressBar hidden();
    // Draws on the error stream when it is a terminal and TERM is not "dumb",
    // at most 20 times a second; otherwise the bar is hidden.
    static ProgressBar on_stderr(std::optional<uint64_t> length, BarStyle style);

    // Moving the position by `inc` counts as progress for the speed; setting
    // it is a jump (a resumed start, a polled counter) and restarts the measure.
    void inc(uint64_t delta) const;
    void set_position(uint64_t position) const;
    // Shown from the next redraw, as are the texts.
    void set_length(uint64_t length) const;
    void set_prefix(std::string prefix) const;
    void set_message(std::string message) const;
    // Redraws on its own every `interval` until finished, so speed and time
    // left stay current while the position stands still.
    void enable_steady_tick(std::chrono::milliseconds interval) const;
    // Stops drawing and removes the bar's line from the terminal.
    void finish_and_clear() const;

    uint64_t position() const;
    std::optional<uint64_t> length() const;
    bool is_hidden() const;

    struct Shared;

private:
    explicit ProgressBar(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
};

}  // namespace vantrel::cli
