// What the listings' own keys do to the current row, beside Up and Down:
// Home, End, Page Up and Page Down, and type-ahead on the first letters of a
// row's name, as the desktop's lists do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::gui::main_window {

enum class ListJump { first, last, page_up, page_down };

// The row a jump makes current in a list of `count` rows of which `page`
// show at once; a list with no current row (-1) starts above the first.
// -1 for an empty list.
int row_after_jump(ListJump jump, int current, int count, int page);

// Letters typed within `interval_ms` of each other make one prefix; the row
// found is the first, from the current one on (wrapping), whose name starts
// with it, ignoring case. A new prefix, or one letter typed again and again,
// starts after the current row, so repeating a letter walks the names that
// start with it.
class TypeAhead {
public:
    explicit TypeAhead(int64_t interval_ms) : interval_ms_(interval_ms) {}

    // Whether `typed` at `now_ms` is a type-ahead key: printable, and not a
    // space that would start a prefix (Space has its own meaning there).
    bool takes(std::string_view typed, int64_t now_ms) const;
    // The row to make current, or -1 when no name starts with the prefix.
    int find(std::string_view typed, int64_t now_ms, int current, const std::vector<std::string>& names);

private:
    bool continues(int64_t now_ms) const;

    int64_t interval_ms_;
    int64_t last_ms_ = 0;
    bool typed_before_ = false;
    std::string prefix_;
};

}  // namespace vantrel::gui::main_window
