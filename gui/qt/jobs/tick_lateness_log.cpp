/*
 * Measures the time since the previous start or tick, subtracts the interval and appends the rest
 * as a line. Without an open file nothing is recorded.
 */
#include "gui/qt/jobs/tick_lateness_log.h"

#include <cstdlib>

namespace vantrel::gui {

TickLatenessLog::TickLatenessLog(std::chrono::milliseconds interval,
                                 const std::optional<std::filesystem::path>& file)
    : interval_(interval) {
    if (!file) return;
    file_ = std::fopen(file->c_str(), "ae");
    // A line per tick reaches the file even when the process ends without
    // running destructors.
    if (file_) std::setvbuf(file_, nullptr, _IOLBF, 0);
}

TickLatenessLog::~TickLatenessLog() {
    if (file_) std::fclose(file_);
}

std::optional<std::filesystem::path> TickLatenessLog::file_from_environment() {
    const char* name = std::getenv("VANTREL_TICK_LATENESS_LOG");
    if (!name || !*name) return std::nullopt;
    return std::filesystem::path(name);
}

void TickLatenessLog::started(Clock::time_point now) {
    if (file_) last_ = now;
}

// With no last time, the first tick after a pause writes no line unless started() came before it.
void TickLatenessLog::stopped() { last_.reset(); }

void TickLatenessLog::ticked(Clock::time_point now) {
    if (!file_) return;
    if (last_) {
        // With an interval of 100 ms, a tick 130 ms after the last writes 30.00; an early one
        // writes a negative number.
        const std::chrono::duration<double, std::milli> late = now - *last_ - interval_;
        std::fprintf(file_, "%.2f\n", late.count());
    }
    last_ = now;
}

}  // namespace vantrel::gui
