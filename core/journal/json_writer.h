// JsonWriter: the compact writer of the journal files and the outputs record.
// Appends to one buffer in the caller's order; keys are written exactly as the
// caller gives them, so each record fixes its own key order. No whitespace.
#pragma once

#include "core/result.h"
#include "core/utf8.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {


// The error of a path that cannot be stored in a journal file.
EngineError invalid_utf8_path_error();

class JsonWriter {
public:
    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // Writes "name": inside an object; the next call writes its value.
    void key(std::string_view name);

    void null();
    void boolean(bool value);
    void number(uint64_t value);
    void signed_number(int64_t value);
    // Writes a JSON string; fails, writing nothing, when the text is not valid UTF-8.
    Status string(std::string_view text);
    // Writes the bytes as a string of two lower-case hexadecimal digits each.
    void hex(std::span<const uint8_t> bytes);
    // Writes a name or path: a string when its bytes are valid UTF-8, else
    // {"bytes":"<hex>"}, since names are bytes and JSON strings are text.
    void path(std::string_view bytes);

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void before_value();

    std::string out_;
    bool need_comma_ = false;
    bool after_key_ = false;
};

}  // namespace vantrel
