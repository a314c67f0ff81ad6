/*
 * Computes the row for jump keys and for type-ahead search. TypeAhead gathers typed text in
 * prefix_ until a pause longer than interval_ms_, and find searches from the current row, wrapping
 * at the end.
 */
#include "gui/main_window/list_keys.h"

#include "core/engine/case_rules.h"

#include <algorithm>

namespace vantrel::gui::main_window {

int row_after_jump(ListJump jump, int current, int count, int page) {
    if (count < 1) return -1;
    const int step = std::max(page, 1);
    switch (jump) {
    case ListJump::first:
        return 0;
    case ListJump::last:
        return count - 1;
    case ListJump::page_up:
        return std::clamp(current - step, 0, count - 1);
    // With no current row (-1) and a page of 10, this lands on row 9, the last of the first page.
    case ListJump::page_down:
        return std::clamp(current < 0 ? step - 1 : current + step, 0, count - 1);
    }
    return -1;
}

namespace {

bool printable(std::string_view typed) {
    return !typed.empty() && std::none_of(typed.begin(), typed.end(), [](char c) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and look like control
        // characters.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// One letter over and over: "aaa" walks the names that start with "a".
bool one_letter_repeated(const std::string& prefix, std::string_view typed) {
    // typed must not be empty, or the modulo divides by zero; find ensures this through takes.
    if (prefix.empty() || prefix.size() % typed.size() != 0) return false;
    for (size_t at = 0; at < prefix.size(); at += typed.size()) {
        if (prefix.compare(at, typed.size(), typed) != 0) return false;
    }
    return true;
}

}  // namespace

bool TypeAhead::continues(int64_t now_ms) const {
    return typed_before_ && !prefix_.empty() && now_ms - last_ms_ <= interval_ms_;
}

bool TypeAhead::takes(std::string_view typed, int64_t now_ms) const {
    if (!printable(typed)) return false;
    // A space counts only within a running search, which leaves it free for other uses.
    return typed != " " || continues(now_ms);
}

int TypeAhead::find(std::string_view typed, int64_t now_ms, int current, const std::vector<std::string>& names) {
    if (!takes(typed, now_ms)) return -1;
    // This must precede the update of last_ms_, which continues reads.
    if (!continues(now_ms)) prefix_.clear();
    const bool repeated = one_letter_repeated(prefix_, typed);
    prefix_ += typed;
    last_ms_ = now_ms;
    typed_before_ = true;
    const int count = static_cast<int>(names.size());
    if (count == 0) return -1;
    // A longer prefix may still fit the current row; a new or repeated letter moves on.
    const bool fresh = prefix_.size() == typed.size();
    // After "a", another "a" searches for "a" again, not "aa".
    const std::string key = fold_name_case(repeated ? typed : std::string_view(prefix_));
    const int start = current < 0 ? 0 : (fresh || repeated) ? current + 1 : current;
    for (int i = 0; i < count; ++i) {
        // The modulo wraps past the last row, so a lone match on the current row is still found,
        // as the final try.
        const int row = (start + i) % count;
        if (fold_name_case(names[static_cast<size_t>(row)]).starts_with(key)) return row;
    }
    return -1;
}

}  // namespace vantrel::gui::main_window
