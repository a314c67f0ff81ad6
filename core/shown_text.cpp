#include "core/shown_text.h"

#include "core/utf8.h"

#include <cstdint>

namespace vantrel {
namespace {

bool is_c0_or_del(uint8_t b) { return b < 0x20 || b == 0x7F; }

// U+0080 to U+009F in UTF-8: 0xC2 then 0x80 to 0x9F.
bool is_c1_at(std::string_view text, size_t at) {
    return at + 1 < text.size() && static_cast<uint8_t>(text[at]) == 0xC2 &&
           static_cast<uint8_t>(text[at + 1]) >= 0x80 && static_cast<uint8_t>(text[at + 1]) <= 0x9F;
}

void append_escape(std::string& out, uint8_t b) {
    switch (b) {
        case '\a': out += "\\a"; return;
        case '\b': out += "\\b"; return;
        case '\t': out += "\\t"; return;
        case '\n': out += "\\n"; return;
        case '\v': out += "\\v"; return;
        case '\f': out += "\\f"; return;
        case '\r': out += "\\r"; return;
        default:
            out += '\\';
            out += static_cast<char>('0' + (b >> 6));
            out += static_cast<char>('0' + ((b >> 3) & 7));
            out += static_cast<char>('0' + (b & 7));
    }
}

bool needs_escape(std::string_view text) {
    for (size_t at = 0; at < text.size(); ++at)
        if (is_c0_or_del(static_cast<uint8_t>(text[at])) || is_c1_at(text, at)) return true;
    return false;
}

}  // namespace

std::string shown_text(std::string_view bytes) {
    std::string text = is_valid_utf8(bytes) ? std::string(bytes) : utf8_lossy(bytes);
    if (!needs_escape(text)) return text;
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t at = 0; at < text.size(); ++at) {
        const auto b = static_cast<uint8_t>(text[at]);
        if (is_c0_or_del(b)) {
            append_escape(out, b);
        } else if (is_c1_at(text, at)) {
            append_escape(out, b);
            append_escape(out, static_cast<uint8_t>(text[++at]));
        } else {
            out += text[at];
        }
    }
    return out;
}

std::string shown_lines(std::string_view message) {
    std::string out;
    for (;;) {
        const size_t end = message.find('\n');
        out += shown_text(message.substr(0, end));
        if (end == std::string_view::npos) return out;
        out += '\n';
        message.remove_prefix(end + 1);
    }
}

}  // namespace vantrel
