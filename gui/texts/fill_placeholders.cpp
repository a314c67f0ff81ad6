/*
 * Copies a text from left to right once, replacing placeholders on the way. The main loop settles
 * what each brace is, and argument_for picks the argument, with a counter that lives for one call.
 * Inserted arguments are not scanned again, so a file name holding "{}" comes out unchanged.
 */
#include "gui/texts/fill_placeholders.h"

namespace vantrel::gui {

namespace {

bool all_digits(std::string_view text) {
    // An empty run is refused so that "{+}" names nothing, rather than argument 0.
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The argument a placeholder's content names; null when it names none.
const std::string* argument_for(std::string_view content, std::span<const std::string> args,
                                std::size_t& next_index) {
    if (content.empty()) {
        // The counter moves even past the last argument, and numbered placeholders leave it alone:
        // "{1} {}" gives argument 1, then 0.
        std::size_t index = next_index++;
        return index < args.size() ? &args[index] : nullptr;
    }
    if (content.front() == '+') content.remove_prefix(1);
    if (!all_digits(content)) return nullptr;
    std::size_t index = 0;
    for (char c : content) {
        // With two arguments, "12" gives 1, then 12, and is refused.
        index = index * 10 + static_cast<std::size_t>(c - '0');
        if (index >= args.size()) return nullptr;  // also stops an overflow of long digit runs
    }
    return &args[index];
}

}  // namespace

std::string fill_placeholders(std::string_view text, std::span<const std::string> args,
                              std::optional<std::int32_t> count) {
    std::string out;
    out.reserve(text.size());
    std::size_t next_index = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char c = text[pos];
        if (c == '}') {
            bool doubled = pos + 1 < text.size() && text[pos + 1] == '}';
            out += '}';
            pos += doubled ? 2 : 1;
            continue;
        }
        if (c != '{') {
            out += c;
            ++pos;
            continue;
        }
        if (pos + 1 < text.size() && text[pos + 1] == '{') {
            out += '{';
            pos += 2;
            continue;
        }
        // Stopping at either brace lets "{a {}" keep its first brace and still fill "{}".
        std::size_t close = text.find_first_of("{}", pos + 1);
        if (close == std::string_view::npos || text[close] == '{') {
            out += '{';  // never closed before the next one opens: a lone brace
            ++pos;
            continue;
        }
        std::string_view content = text.substr(pos + 1, close - pos - 1);
        std::string_view whole = text.substr(pos, close - pos + 1);
        // Without a count, "{n}" falls through to the copy as written.
        if (content == "n" && count) {
            out += std::to_string(*count);
        } else if (const std::string* arg = content == "n" ? nullptr : argument_for(content, args, next_index)) {
            out += *arg;
        } else {
            out.append(whole);
        }
        pos = close + 1;
    }
    return out;
}

}  // namespace vantrel::gui
