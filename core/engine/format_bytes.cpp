#include "core/engine/format_bytes.h"

#include <fmt/format.h>

namespace vantrel {

std::string format_bytes(uint64_t count) {
    if (count < 1000) return fmt::format("{} B", count);
    static constexpr const char* units[] = {"KB", "MB", "GB", "TB"};
    double x = static_cast<double>(count) / 1000.0;
    int unit = 0;
    while (unit < 3 && x >= 1000.0) {
        x /= 1000.0;
        ++unit;
    }
    return fmt::format("{:.1f} {}", x, units[unit]);
}

}  // namespace vantrel
