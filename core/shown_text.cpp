#include "core/shown_text.h"

#include "core/utf8.h"

#include <unicode/unistr.h>

#include <cstdint>

namespace vantrel {
namespace {

char32_t decode(std::string_view text, size_t at, size_t length) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
    if (length == 1) return byte(0);
    char32_t c = byte(0) & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) c = (c << 6) | (byte(i) & 0x3F);
    return c;
}

// Characters that change how the text around them reads: controls, the bidi
// embeddings, overrides, isolates and marks (an entry "invoice<RLO>fdp.exe"
// would read "invoiceexe.pdf"), and the two Unicode line breaks.
bool is_hidden_effect(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

// The lead bytes every such character starts with; most names hold none.
bool may_hold_hidden_effect(std::string_view text) {
    for (const char ch : text) {
        const auto b = static_cast<uint8_t>(ch);
        if (b < 0x20 || b == 0x7F || b == 0xC2 || b == 0xD8 || b == 0xE2) return true;
    }
    return false;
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

}  // namespace

std::string shown_text(std::string_view bytes) {
    if (!may_hold_hidden_effect(bytes) && is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = utf8_sequence_length(bytes, at);
        if (length == 0) {
            // A byte that is no part of UTF-8 is shown as itself, escaped: two names
            // that differ only there never look alike.
            append_escape(out, static_cast<uint8_t>(bytes[at++]));
            continue;
        }
        if (is_hidden_effect(decode(bytes, at, length))) {
            for (size_t i = 0; i < length; ++i) append_escape(out, static_cast<uint8_t>(bytes[at + i]));
        } else {
            out.append(bytes, at, length);
        }
        at += length;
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

std::string path_text(const std::filesystem::path& path) {
    // Well-formed UTF-8 comes back from the round trip unchanged; fromUTF8
    // replaces every ill-formed sequence with U+FFFD.
    if (is_valid_utf8(path.native())) return path.native();
    const std::string& bytes = path.native();
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size()))).toUTF8String(out);
    return out;
}

}  // namespace vantrel
