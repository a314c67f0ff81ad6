/*
 * Reads a size in one pass: trim, split at the first character that is neither digit nor point,
 * look the rest up as a unit, and multiply. "1.5 GB" splits into "1.5" and "GB", takes the factor
 * 1e9 and gives 1500000000. A product too large for 64 bits becomes the largest count instead of
 * an error.
 */
#include "cli/size_value.h"

#include "cli/utf8_text.h"

#include <array>
#include <charconv>
#include <limits>
#include <optional>

namespace vantrel::cli {

namespace {

struct Unit {
    std::string_view text;
    double factor;
};

// Names are in lower case because equals_ascii_lower folds just the typed text; the empty name
// makes a bare number a count of bytes.
constexpr std::array<Unit, 10> units{{
    {"", 1.0},
    {"b", 1.0},
    {"k", 1e3},
    {"kb", 1e3},
    {"m", 1e6},
    {"mb", 1e6},
    {"g", 1e9},
    {"gb", 1e9},
    {"t", 1e12},
    {"tb", 1e12},
}};

bool equals_ascii_lower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

std::optional<double> unit_factor(std::string_view unit) {
    for (const Unit& u : units) {
        if (equals_ascii_lower(unit, u.text)) return u.factor;
    }
    return std::nullopt;
}

// The count for a non-negative product: the fraction dropped, saturated at the largest count.
std::uint64_t to_count(double bytes) {
    constexpr double limit = 18446744073709551616.0;  // 2^64, exactly representable
    // Converting a double of 2^64 or more to uint64_t is undefined, so the limit is tested before
    // the cast.
    if (bytes >= limit) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(bytes);
}

}  // namespace

Result<std::uint64_t> parse_size(std::string_view text) {
    std::string_view value = trim_unicode_space(text);

    size_t number_end = 0;
    size_t points = 0;
    // Signs and exponents are not taken in: "-5" leaves the number empty and is refused, and "5e3"
    // leaves "e3", which is no unit.
    while (number_end < value.size() &&
           ((value[number_end] >= '0' && value[number_end] <= '9') || value[number_end] == '.')) {
        if (value[number_end] == '.') ++points;
        ++number_end;
    }
    std::string_view number = value.substr(0, number_end);
    if (number.empty() || number == "." || points > 1) {
        return format_error("'{}' is not a valid size, such as 500MB or 2GB", value);
    }

    std::optional<double> factor = unit_factor(trim_unicode_space(value.substr(number_end)));
    if (!factor) return format_error("unknown unit in '{}'. Use B, KB, MB, GB or TB", value);

    // Digits with at most one point, at either end too: from_chars reads all of it,
    // independent of the locale.
    double amount = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), amount);
    if (ec == std::errc::result_out_of_range) return std::numeric_limits<std::uint64_t>::max();
    if (ec != std::errc() || end != number.data() + number.size()) {
        return format_error("'{}' is not a valid size, such as 500MB or 2GB", value);
    }
    return to_count(amount * *factor);
}

}  // namespace vantrel::cli
