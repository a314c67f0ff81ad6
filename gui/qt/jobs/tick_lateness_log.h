// How late each progress tick of a window fires, for the bench: with
// VANTREL_TICK_LATENESS_LOG naming a file, every tick appends one line, the
// milliseconds it came after its interval was up. A tick late by a whole
// interval means the UI thread was held for that long.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace vantrel::gui {

class TickLatenessLog {
public:
    using Clock = std::chrono::steady_clock;

    // Writes to `file` when given; otherwise records nothing.
    TickLatenessLog(std::chrono::milliseconds interval, const std::optional<std::filesystem::path>& file);
    ~TickLatenessLog();
    TickLatenessLog(const TickLatenessLog&) = delete;
    TickLatenessLog& operator=(const TickLatenessLog&) = delete;

    // The file VANTREL_TICK_LATENESS_LOG names, if set and not empty.
    static std::optional<std::filesystem::path> file_from_environment();

    // The timer (re)started at `now`: the next tick is due one interval later.
    void started(Clock::time_point now);
    void stopped();
    void ticked(Clock::time_point now);

private:
    std::chrono::milliseconds interval_;
    std::FILE* file_ = nullptr;
    std::optional<Clock::time_point> last_;
};

}  // namespace vantrel::gui
