/*
 * Writes a byte count as short text; the string version wraps the one that appends to a buffer.
 */
#include "core/engine/format_bytes.h"

#include <iterator>

namespace vantrel {

void format_bytes_to(fmt::memory_buffer& out, uint64_t count) {
    if (count < 1000) {
        fmt::format_to(std::back_inserter(out), "{} B", count);
        return;
    }
    static constexpr const char* units[] = {"KB", "MB", "GB", "TB"};
    double x = static_cast<double>(count) / 1000.0;
    int unit = 0;
    // Stopping at unit 3 keeps the index inside the table, so larger counts stay in TB: 1500000
    // gives "1.5 MB", 5000 TB gives "5000.0 TB".
    while (unit < 3 && x >= 1000.0) {
        x /= 1000.0;
        ++unit;
    }
    fmt::format_to(std::back_inserter(out), "{:.1f} {}", x, units[unit]);
}

std::string format_bytes(uint64_t count) {
    fmt::memory_buffer out;
    format_bytes_to(out, count);
    return fmt::to_string(out);
}

}  // namespace vantrel
