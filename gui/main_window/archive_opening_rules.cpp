/*
 * Holds three independent rules without shared state: when a reading percentage is worth showing,
 * when a known password may be reused, and which file patterns the Open dialog offers.
 */
#include "gui/main_window/archive_opening_rules.h"

#include <cctype>
#include <cmath>

namespace vantrel::gui::main_window {

std::optional<int> reading_percent(uint64_t done, uint64_t total, std::chrono::milliseconds elapsed) {
    // The zero test also guards the division below.
    if (total == 0 || elapsed < std::chrono::milliseconds(500)) return std::nullopt;
    // A count that runs past the total is capped at the whole, which then shows no percentage. One
    // of 8 bytes gives 12.5, rounded to 13.
    const double fraction = std::min(static_cast<double>(done) / static_cast<double>(total), 1.0);
    if (fraction >= 1.0) return std::nullopt;
    return static_cast<int>(std::lround(fraction * 100.0));
}

std::optional<std::string> carried_password(const std::filesystem::path& opening,
                                            const std::optional<std::filesystem::path>& open_now,
                                            const std::optional<std::string>& archive_password,
                                            const std::optional<std::string>& job_password) {
    // Normalising works on the text alone: "a/../b.zip" matches "b.zip", but a symlink to the same
    // archive does not.
    if (!open_now || opening.lexically_normal() != open_now->lexically_normal()) return std::nullopt;
    return archive_password ? archive_password : job_password;
}

std::vector<std::string> archive_file_patterns() {
    // The engine's formats, then what the archive library reads (ISO images,
    // CAB, LHA, XAR, ar and Debian packages, cpio and RPM, WARC, and the
    // single compressed files), then self-extracting archives and split sets.
    static constexpr const char* extensions[] = {
        "zip", "7z",  "tar", "gz",  "tgz", "bz2", "tbz2", "tbz", "xz",   "txz", "zst", "tzst", "rar",
        "r00", "z01", "iso", "cab", "lzh", "lha", "xar",  "ar",  "deb",  "cpio", "rpm", "warc", "lzma",
        "tlz", "lz",  "lz4", "z",   "taz", "exe", "001"};
    std::vector<std::string> patterns;
    for (const char* extension : extensions) {
        // "7z" gives "*.7z" and "*.7Z"; "001" has no letters, so its pattern appears twice.
        std::string lower = std::string("*.") + extension, upper = lower;
        // toupper is undefined for negative values, hence the cast to unsigned char.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        patterns.push_back(lower);
        patterns.push_back(upper);
    }
    return patterns;
}

}  // namespace vantrel::gui::main_window
