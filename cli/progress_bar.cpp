/*
 * Draws a one-line progress bar on the error stream. A move of the position draws on the caller's
 * thread when the last redraw is old enough, and an optional ticker thread draws at its own
 * interval. Both end in draw_locked, which takes a snapshot of the state, feeds the speed meter
 * and renders the template. Position and length are atomics, while `mutex` guards the texts, the
 * meter and the drawing. The ticker has to be joined before the shared state goes away.
 */
#include "cli/progress_bar.h"

#include "cli/console_output.h"
#include "core/worker_thread.h"

#include <fmt/format.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

namespace vantrel::cli {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto min_redraw_interval = 50ms;  // at most 20 redraws a second
constexpr size_t default_bar_width = 20;

// A known length of zero counts as done, which also avoids a division by zero. A position past the
// length is capped, so the result stays between 0 and 1.
double fraction_done(const BarView& view) {
    if (!view.length) return 0.0;
    if (*view.length == 0) return 1.0;
    return static_cast<double>(std::min(view.position, *view.length)) / static_cast<double>(*view.length);
}

std::string bar_text(const BarStyle& style, double fraction, size_t width) {
    auto symbol = [&](size_t i, char fallback) { return i < style.progress_chars.size() ? style.progress_chars[i] : fallback; };
    size_t done = std::min(width, static_cast<size_t>(fraction * static_cast<double>(width)));
    // The head takes a column only when one is free, so the subtraction below cannot wrap. With
    // width 20, a fraction of 0.5 gives 10 done, 1 head and 9 rest; 0.01 gives only a head and 19
    // rest; 1.0 gives 20 done.
    size_t head = fraction > 0.0 && done < width ? 1 : 0;
    std::string out(done, symbol(0, '='));
    out.append(head, symbol(1, '>'));
    out.append(width - done - head, symbol(2, ' '));
    return out;
}

// None without a length or a positive speed, which duration_text shows as "?". The position is
// capped at the length, so an overrun gives 0 seconds.
std::optional<double> seconds_left(const BarView& view) {
    if (!view.length || !view.bytes_per_sec || *view.bytes_per_sec <= 0.0) return std::nullopt;
    uint64_t left = *view.length - std::min(view.position, *view.length);
    return static_cast<double>(left) / *view.bytes_per_sec;
}

std::string expand_key(const BarStyle& style, const BarView& view, std::string_view key, std::string_view width) {
    if (key == "prefix") return view.prefix;
    if (key == "msg") return view.message;
    if (key == "bar") {
        size_t columns = default_bar_width;
        if (!width.empty()) columns = std::strtoul(std::string(width).c_str(), nullptr, 10);
        return bar_text(style, fraction_done(view), columns);
    }
    if (key == "binary_bytes") return binary_bytes(view.position);
    if (key == "binary_total_bytes") return binary_bytes(view.length.value_or(0));
    if (key == "binary_bytes_per_sec")
        return binary_bytes(static_cast<uint64_t>(std::llround(view.bytes_per_sec.value_or(0.0)))) + "/s";
    if (key == "eta") return duration_text(seconds_left(view));
    // The cast drops the fraction: 999 of 1000 shows 99.
    if (key == "percent") return fmt::format("{}", static_cast<unsigned>(fraction_done(view) * 100.0));
    // An unknown key is put back in its braces, so a mistake in a template shows up in the line:
    // {foo:8} prints as {foo:8}.
    return fmt::format("{{{}{}{}}}", key, width.empty() ? "" : ":", width);
}

// Keeps the first `columns` characters (UTF-8 code points).
std::string cut_to_columns(std::string line, size_t columns) {
    if (columns == 0) return line;
    size_t seen = 0;
    for (size_t at = 0; at < line.size(); ++at) {
        // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls on
        // the first byte of a character. Cutting "aéb" to 2 stops at the b and keeps the three
        // bytes of "aé".
        if ((static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) continue;
        if (seen++ == columns) {
            line.resize(at);
            break;
        }
    }
    return line;
}

// Columns of the error stream's terminal, less one so a full line never wraps; 0 when unknown.
size_t terminal_columns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col < 2) return 0;
    return size.ws_col - 1u;
}

bool stderr_can_draw() {
    if (isatty(STDERR_FILENO) != 1) return false;
    const char* term = std::getenv("TERM");
    return term == nullptr || std::string_view(term) != "dumb";
}

int64_t to_ns(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Speed over the last few seconds of samples taken at redraws.
class RateMeter {
public:
    void restart(Clock::time_point now, uint64_t position) {
        samples_.clear();
        samples_.push_back({now, position});
    }
    // A position that moved back starts the measure again, because the unsigned difference in
    // bytes_per_sec would wrap. Old samples are dropped only while the second one is at least 5 s
    // old, so the span still covers the window: with samples at 0, 3, 6 and 8 s, the one at 0 goes
    // and the span runs from 3 to 8.
    void add(Clock::time_point now, uint64_t position) {
        if (!samples_.empty() && position < samples_.back().position) restart(now, position);
        samples_.push_back({now, position});
        while (samples_.size() > 2 && now - samples_[1].time >= window) samples_.pop_front();
    }
    std::optional<double> bytes_per_sec() const {
        if (samples_.size() < 2) return std::nullopt;
        std::chrono::duration<double> span = samples_.back().time - samples_.front().time;
        // Too short a span would give a wild speed, so there is none until 200 ms are covered.
        if (span < min_span) return std::nullopt;
        return static_cast<double>(samples_.back().position - samples_.front().position) / span.count();
    }

private:
    static constexpr auto window = 5s;
    static constexpr auto min_span = 200ms;
    struct Sample {
        Clock::time_point time;
        uint64_t position;
    };
    std::deque<Sample> samples_;
};

}  // namespace

// Expanded text is appended and not scanned again, so braces in a prefix or message stay as they
// are. A brace that is never closed is copied as plain text. The cut comes last and so shortens
// the end of the line.
std::string render_bar_line(const BarStyle& style, const BarView& view, size_t max_columns) {
    std::string out;
    std::string_view text = style.template_text;
    for (size_t at = 0; at < text.size();) {
        size_t close = text[at] == '{' ? text.find('}', at) : std::string_view::npos;
        if (close == std::string_view::npos) {
            out += text[at++];
            continue;
        }
        std::string_view key = text.substr(at + 1, close - at - 1);
        std::string_view width;
        if (size_t colon = key.find(':'); colon != std::string_view::npos) {
            width = key.substr(colon + 1);
            key = key.substr(0, colon);
        }
        out += expand_key(style, view, key, width);
        at = close + 1;
    }
    return cut_to_columns(std::move(out), max_columns);
}

std::string binary_bytes(uint64_t bytes) {
    static constexpr const char* units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) return fmt::format("{} B", bytes);
    double value = static_cast<double>(bytes) / 1024.0;
    size_t unit = 0;
    // Stops at the last unit, so the index stays inside the table. 1536 bytes gives 1.50 KiB;
    // 1048576 passes through 1024 KiB and becomes 1.00 MiB.
    while (value >= 1024.0 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    return fmt::format("{:.2f} {}", value, units[unit]);
}

std::string duration_text(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds)) return "?";
    // The cap keeps llround within its range. Rounding comes before the unit is chosen, so 59.6
    // gives 1m00s; 7530 gives 2h05m, with the odd seconds dropped.
    uint64_t s = *seconds <= 0.0 ? 0 : static_cast<uint64_t>(std::llround(std::min(*seconds, 1e15)));
    if (s < 60) return fmt::format("{}s", s);
    if (s < 3600) return fmt::format("{}m{:02}s", s / 60, s % 60);
    return fmt::format("{}h{:02}m", s / 3600, s / 60 % 60);
}

struct ProgressBar::Shared {
    Shared(bool visible, BarStyle style) : visible(visible), style(std::move(style)) {}
    // The ticker works on a raw pointer to this object, so it must have ended before the members
    // are destroyed.
    ~Shared() { stop_ticker(); }

    const bool visible;
    const BarStyle style;
    std::atomic<uint64_t> position{0};
    std::atomic<uint64_t> length{0};
    std::atomic<bool> has_length{false};
    std::atomic<int64_t> last_draw_ns{0};

    std::mutex mutex;  // the texts, the meter and the terminal line
    std::string prefix;
    std::string message;
    RateMeter meter;
    bool drawn = false;
    bool finished = false;

    std::mutex tick_mutex;
    std::condition_variable tick_wake;
    bool tick_stop = false;
    std::thread ticker;

    bool redraw_due(Clock::time_point now) const {
        return now - Clock::time_point(std::chrono::nanoseconds(last_draw_ns.load())) >= min_redraw_interval;
    }

    // Called on every move: costs a clock read unless a redraw is due, and never waits for a drawing thread.
    void maybe_draw() {
        if (!visible || !redraw_due(Clock::now())) return;
        std::unique_lock lock(mutex, std::try_to_lock);
        if (!lock.owns_lock()) return;
        auto now = Clock::now();
        // Checked again under the lock, since another thread may have drawn after the first check.
        if (redraw_due(now)) draw_locked(now);
    }

    // The caller holds `mutex`. Once `finished` is set nothing is drawn, so a late move cannot
    // bring back a cleared line. The carriage return starts the line over, and the escape sequence
    // erases what a longer previous line left behind.
    void draw_locked(Clock::time_point now) {
        if (finished) return;
        last_draw_ns.store(to_ns(now));
        BarView view;
        view.position = position.load();
        if (has_length.load()) view.length = length.load();
        view.prefix = prefix;
        view.message = message;
        meter.add(now, view.position);
        view.bytes_per_sec = meter.bytes_per_sec();
        (void)write_console(ConsoleStream::err, "\r" + render_bar_line(style, view, terminal_columns()) + "\x1b[K");
        drawn = true;
    }

    void tick_loop(std::chrono::milliseconds interval) {
        std::unique_lock tick_lock(tick_mutex);
        // Waiting on the condition rather than sleeping lets stop_ticker end the loop without
        // sitting out the interval.
        while (!tick_wake.wait_for(tick_lock, interval, [&] { return tick_stop; })) {
            std::lock_guard lock(mutex);
            draw_locked(Clock::now());
        }
    }

    void stop_ticker() {
        {
            std::lock_guard lock(tick_mutex);
            tick_stop = true;
        }
        tick_wake.notify_all();
        if (ticker.joinable()) ticker.join();
    }
};

ProgressBar ProgressBar::hidden() { return ProgressBar(std::make_shared<Shared>(false, BarStyle{})); }

ProgressBar ProgressBar::on_stderr(std::optional<uint64_t> length, BarStyle style) {
    ProgressBar bar(std::make_shared<Shared>(stderr_can_draw(), std::move(style)));
    // Nothing is drawn yet: the creator sets the prefix first.
    if (length) {
        // The length is stored before the flag, so a thread that sees the flag set reads a real
        // length. set_length keeps the same order.
        bar.shared_->length.store(*length);
        bar.shared_->has_length.store(true);
    }
    bar.shared_->meter.restart(Clock::now(), 0);
    return bar;
}

void ProgressBar::inc(uint64_t delta) const {
    shared_->position.fetch_add(delta);
    shared_->maybe_draw();
}

// Position and meter change under one lock; a redraw between the two would count the jump as
// speed. The lock is released before maybe_draw, which tries to take the same mutex.
void ProgressBar::set_position(uint64_t position) const {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->position.store(position);
        shared_->meter.restart(Clock::now(), position);
    }
    shared_->maybe_draw();
}

void ProgressBar::set_length(uint64_t length) const {
    shared_->length.store(length);
    shared_->has_length.store(true);
}

void ProgressBar::set_prefix(std::string prefix) const {
    std::lock_guard lock(shared_->mutex);
    shared_->prefix = std::move(prefix);
}

void ProgressBar::set_message(std::string message) const {
    std::lock_guard lock(shared_->mutex);
    shared_->message = std::move(message);
}

void ProgressBar::enable_steady_tick(std::chrono::milliseconds interval) const {
    if (!shared_->visible || shared_->ticker.joinable()) return;
    // The thread gets a raw pointer because a shared one would keep the state alive from inside
    // its own ticker, and the destructor that stops the ticker would not run.
    Shared* shared = shared_.get();
    try {
        thread_fault_point();
        shared_->ticker = std::thread([shared, interval] { shared->tick_loop(interval); });
    } catch (const std::system_error&) {
        // Without a ticker the bar still redraws as it moves.
    }
}

void ProgressBar::finish_and_clear() const {
    // Joined before `mutex` is taken: the ticker may be waiting for that mutex to draw, and
    // joining while holding it would deadlock.
    shared_->stop_ticker();
    std::lock_guard lock(shared_->mutex);
    if (shared_->drawn && !shared_->finished) (void)write_console(ConsoleStream::err, "\r\x1b[K");
    shared_->finished = true;
}

uint64_t ProgressBar::position() const { return shared_->position.load(); }

std::optional<uint64_t> ProgressBar::length() const {
    if (!shared_->has_length.load()) return std::nullopt;
    return shared_->length.load();
}

bool ProgressBar::is_hidden() const { return !shared_->visible; }

}  // namespace vantrel::cli
