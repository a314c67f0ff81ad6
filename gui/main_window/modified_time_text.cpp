/*
 * Turns Unix seconds into local date and time text, checking the year range on the input and again
 * on the converted year.
 */
#include "gui/main_window/modified_time_text.h"

#include <fmt/format.h>

#include <ctime>

namespace vantrel::gui::main_window {

namespace {

// Days from 1970-01-01 to the first of January of `year` (proleptic Gregorian).
constexpr int64_t days_to_new_year(int64_t year) {
    // Years are counted from March, so January belongs to the year before. For 1970, y is 1969,
    // era 4, yoe 369 and doe 135080, and 4 * 146097 + 135080 - 719468 gives 0.
    const int64_t y = year - 1;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = 306;  // March 1st to January 1st of the next year
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr int64_t seconds_per_day = 86400;
constexpr int64_t earliest = days_to_new_year(-9999) * seconds_per_day;
constexpr int64_t beyond_latest = days_to_new_year(10000) * seconds_per_day;
static_assert(beyond_latest == 253402300800);

}  // namespace

std::string format_modified_time(int64_t unix_seconds) {
    if (unix_seconds < earliest || unix_seconds >= beyond_latest) return {};
    const auto time = static_cast<std::time_t>(unix_seconds);
    std::tm local{};
    if (!::localtime_r(&time, &local) && !::gmtime_r(&time, &local)) return {};
    const int64_t year = int64_t{local.tm_year} + 1900;
    // The zone can carry a time over the edge: 253402300799 passes the first check but falls in
    // year 10000 east of UTC.
    if (year < -9999 || year > 9999) return {};
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", year, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                       local.tm_min);
}

}  // namespace vantrel::gui::main_window
