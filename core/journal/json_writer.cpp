/*
 * Appends JSON tokens to one string, while two flags carry the punctuation state: need_comma_ says
 * that a sibling comes before the next item, after_key_ that a key is waiting for its value.
 * Values and opening brackets pass through before_value, which settles the comma, and a finished
 * value sets need_comma_ for whatever follows. Nesting is not checked, so callers must balance
 * begin and end calls and follow each key with one value.
 */
#include "core/journal/json_writer.h"

#include <fmt/format.h>

namespace vantrel {

EngineError invalid_utf8_path_error() {
    return error_msg_static("path contains invalid UTF-8 characters");
}

void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
    } else if (need_comma_) {
        out_ += ',';
    }
}

void JsonWriter::begin_object() {
    before_value();
    out_ += '{';
    // The first member takes no comma; end_object sets the flag again, so a sibling after the
    // object gets one.
    need_comma_ = false;
}

void JsonWriter::end_object() {
    out_ += '}';
    need_comma_ = true;
}

void JsonWriter::begin_array() {
    before_value();
    out_ += '[';
    need_comma_ = false;
}

void JsonWriter::end_array() {
    out_ += ']';
    need_comma_ = true;
}

void JsonWriter::key(std::string_view name) {
    if (need_comma_) out_ += ',';
    out_ += '"';
    out_ += name;  // keys are the records' own ASCII names
    out_ += "\":";
    after_key_ = true;
    need_comma_ = false;
}

void JsonWriter::null() {
    before_value();
    out_ += "null";
    need_comma_ = true;
}

void JsonWriter::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
    need_comma_ = true;
}

void JsonWriter::number(uint64_t value) {
    before_value();
    fmt::format_to(std::back_inserter(out_), "{}", value);
    need_comma_ = true;
}

void JsonWriter::signed_number(int64_t value) {
    before_value();
    fmt::format_to(std::back_inserter(out_), "{}", value);
    need_comma_ = true;
}

Status JsonWriter::string(std::string_view text) {
    // Checked ahead of before_value, so a refusal leaves buffer and flags untouched; path relies
    // on this.
    if (!is_valid_utf8(text)) return invalid_utf8_path_error();
    before_value();
    out_ += '"';
    for (char ch : text) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not compare below 0x20 where char is
        // signed.
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\b': out_ += "\\b"; break;
            case '\t': out_ += "\\t"; break;
            case '\n': out_ += "\\n"; break;
            case '\f': out_ += "\\f"; break;
            case '\r': out_ += "\\r"; break;
            default:
                if (c < 0x20) fmt::format_to(std::back_inserter(out_), "\\u{:04x}", c);
                else out_ += ch;
        }
    }
    out_ += '"';
    need_comma_ = true;
    return {};
}

void JsonWriter::hex(std::span<const uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    before_value();
    out_ += '"';
    for (uint8_t b : bytes) {
        // High half first: 0x3f becomes "3f".
        out_ += digits[b >> 4];
        out_ += digits[b & 15];
    }
    out_ += '"';
    need_comma_ = true;
}

void JsonWriter::path(std::string_view bytes) {
    // Failure means invalid UTF-8 with nothing written, so a pending after_key_ still holds and
    // the object takes the string's place.
    if (string(bytes)) return;
    begin_object();
    key("bytes");
    hex(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    end_object();
}

}  // namespace vantrel
