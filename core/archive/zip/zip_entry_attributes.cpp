/*
 * Turns the fields of a ZIP central record into what the extracted file needs: a relative path, a
 * Unix mode and a modification time as a FILETIME, which counts 100 ns ticks from 1601. A name
 * goes through the archive's own safe-name rule first and through a fallback check second; if both
 * refuse it, it is examined again to word the error. DOS times go through mktime and so depend on
 * the process's current time zone. The converter class avoids most of that cost by keeping one
 * midnight per date and adding plain seconds to it when the offset is steady around that day.
 */
#include "core/archive/zip/zip_entry_attributes.h"

#include "core/archive/entry_paths.h"

#include <climits>
#include <ctime>
#include <string>

namespace vantrel {
namespace {

constexpr uint64_t filetime_limit = 1ull << 63;

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The rules a name must pass when the reader's own safe-name rule refused it.
std::optional<std::filesystem::path> checked_path(std::string_view name) {
    size_t first_end = 0;
    while (first_end < name.size() && !is_separator(name[first_end])) ++first_end;
    std::string_view first = name.substr(0, first_end);
    // An empty first component means an empty name or one that starts with a separator, such as
    // "/etc/x", so absolute names end here.
    if (first.empty()) return std::nullopt;
    bool letter = (first[0] >= 'A' && first[0] <= 'Z') || (first[0] >= 'a' && first[0] <= 'z');
    // Refuses drive prefixes with or without a separator behind them: both "C:\x" and "c:x" have a
    // first component that begins with a letter and a colon.
    if (first.size() >= 2 && letter && first[1] == ':') return std::nullopt;
    auto path = sanitize_entry_path(name);
    if (!path) return std::nullopt;
    for (const auto& component : *path)
        if (check_windows_name(component.native())) return std::nullopt;
    return path;
}

EngineError refusal(std::string_view name) {
    auto path = sanitize_entry_path(name);
    if (!path) return outside_destination_error(name);
    for (const auto& component : *path) {
        if (auto reason = check_windows_name(component.native()))
            return format_error("'{}' cannot be created at this location: {}. The archive was not modified", name,
                                *reason);
    }
    return outside_destination_error(name);
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, since it indexes the table unchecked; dos_fields_valid tests it first.
int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// Out-of-range fields are refused, not carried into the next unit.
bool dos_fields_valid(uint16_t date, uint16_t time) {
    // The date packs years since 1980 above 4 bits of month and 5 bits of day. For example 0x5821
    // gives 44, 1 and 1, which is 2024-01-01.
    int year = (date >> 9) + 1980, month = (date >> 5) & 15, day = date & 31;
    int hour = time >> 11, minute = (time >> 5) & 63, second = 2 * (time & 31);
    if (day == 0 || month < 1 || month > 12) return false;
    // Seconds are stored in steps of two: 29 gives 58 and passes, while 30 and 31 give 60 and 62
    // and are refused.
    return day <= days_in_month(year, month) && hour <= 23 && minute <= 59 && second <= 59;
}

int64_t unix_seconds_of(uint64_t filetime) {
    return static_cast<int64_t>(filetime / filetime_ticks_per_second) - 11'644'473'600;
}

// The local zone's offset from UTC at a moment, in seconds; a moment the
// system cannot convert gives a value no offset has.
long utc_offset_at(int64_t unix_seconds) {
    const auto moment = static_cast<std::time_t>(unix_seconds);
    std::tm local{};
    if (!localtime_r(&moment, &local)) return LONG_MIN;
    return local.tm_gmtoff;
}

constexpr uint16_t dos_day_first = 0;
constexpr uint16_t dos_day_last = (23 << 11) | (59 << 5) | 29;  // 23:59:58
constexpr uint64_t dos_day_span = 86'398 * uint64_t{filetime_ticks_per_second};

}  // namespace

bool zip_name_is_folder(std::string_view name) { return !name.empty() && is_separator(name.back()); }

std::optional<uint32_t> zip_unix_mode(uint8_t host_system, uint32_t external_attributes) {
    if (external_attributes == 0) return std::nullopt;
    if (host_system == 0) {
        // DOS attributes hold no permissions, so a mode is made up from the folder bit 0x10 and
        // the read-only bit 0x01. A read-only file gets 0100664 & 0140555 = 0100444.
        uint32_t mode = (external_attributes & 0x10) ? 040775 : 0100664;
        if (external_attributes & 0x01) mode &= 0140555;
        return mode;
    }
    uint32_t high = external_attributes >> 16;
    // A nonzero upper half is taken as a mode for other hosts too. The mask keeps file type and
    // permissions, so 0104755 becomes 0100755.
    if (host_system == 3 || high != 0) return high & 0170777;
    return std::nullopt;
}

std::optional<uint64_t> zip_extra_filetime(std::span<const ZipTimeField> fields) {
    for (const auto& field : fields) {
        if (!field.mtime) continue;
        if (field.kind == ZipTimeField::Kind::ExtendedTimestamp)
            return *field.mtime * uint64_t{filetime_ticks_per_second} + filetime_unix_epoch;
        if (*field.mtime != 0 && *field.mtime < filetime_limit) return *field.mtime;
    }
    return std::nullopt;
}

std::optional<uint64_t> dos_time_to_filetime(uint16_t date, uint16_t time) {
    if (!dos_fields_valid(date, time)) return std::nullopt;
    int year = (date >> 9) + 1980, month = (date >> 5) & 15, day = date & 31;
    int hour = time >> 11, minute = (time >> 5) & 63, second = 2 * (time & 31);
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    std::time_t seconds = std::mktime(&local);
    // -1 is mktime's failure value; as a time it lies just before 1970, so no date from 1980 on is
    // mistaken for it.
    if (seconds == static_cast<std::time_t>(-1) || seconds < -11'644'473'600) return std::nullopt;
    uint64_t filetime = static_cast<uint64_t>(seconds + 11'644'473'600) * 10'000'000ull;
    if (filetime == 0 || filetime >= filetime_limit) return std::nullopt;
    return filetime;
}

std::optional<uint64_t> DosTimeConverter::day_start(uint16_t date) {
    if (have_last_ && last_date_ == date) return last_start_;
    // A new date starts with an empty value, so one that fails the tests below is remembered as
    // needing the slow path and is not tested again.
    auto [at, fresh] = days_.try_emplace(date);
    if (fresh) {
        // A change of offset near the day can make its first minutes
        // ambiguous (clocks set back past midnight) or missing; such a day,
        // and its neighbours, are read time by time.
        auto first = dos_time_to_filetime(date, dos_day_first);
        auto last = dos_time_to_filetime(date, dos_day_last);
        if (first && last && *last > *first && *last - *first == dos_day_span) {
            const int64_t start = unix_seconds_of(*first);
            const long offset = utc_offset_at(start);
            // The samples lie 24 hours before midnight, at 23:59:58 and 48 hours after midnight.
            if (offset == utc_offset_at(start - 86'400) && offset == utc_offset_at(start + 86'398) &&
                offset == utc_offset_at(start + 2 * 86'400))
                at->second = first;
        }
    }
    have_last_ = true;
    last_date_ = date;
    last_start_ = at->second;
    return at->second;
}

std::optional<uint64_t> DosTimeConverter::filetime(uint16_t date, uint16_t time) {
    // Tested before the cache is used, so impossible dates do not enter the map and the sum below
    // cannot run into the next day.
    if (!dos_fields_valid(date, time)) return std::nullopt;
    auto start = day_start(date);
    if (!start) return dos_time_to_filetime(date, time);
    const uint64_t hour = time >> 11, minute = (time >> 5) & 63, second = 2 * (time & 31);
    const uint64_t seconds = hour * 3600 + minute * 60 + second;
    return *start + seconds * filetime_ticks_per_second;
}

Result<std::filesystem::path> zip_entry_path(const ZipArchive& archive, size_t i) {
    const std::string_view name = archive.entry(i).name;
    auto path = archive.safe_name(i);
    // The fallback runs only after a refusal, so it can accept more names but cannot reject one
    // that safe_name allowed.
    if (!path) path = checked_path(name);
    if (!path || (path->empty() && !zip_name_is_folder(name))) return refusal(name);
    return *path;
}

}  // namespace vantrel
