// Strict reading of the journal files and the outputs record.
// parse_json builds a small value tree through nlohmann-json's SAX interface,
// keeping integers exact and refusing a key given twice; the helpers below read
// typed fields from it with the error texts every record shares.
#pragma once

#include "core/result.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct JsonMember;

struct JsonValue {
    enum class Type { Null, Bool, Unsigned, Negative, Float, String, Array, Object };

    Type type = Type::Null;
    bool flag = false;
    uint64_t unsigned_value = 0;
    int64_t negative_value = 0;
    std::string text;                 // a string's value, or a float's source text
    std::vector<JsonValue> items;     // Array
    std::vector<JsonMember> members;  // Object, in text order

    bool is_null() const { return type == Type::Null; }
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

// Parses one JSON value; only whitespace may follow it.
Result<JsonValue> parse_json(std::string_view text);

// "invalid type: <what the value is>, expected <expected>".
EngineError json_invalid_type(const JsonValue& value, std::string_view expected);
// "invalid length <n>, expected <expected>".
EngineError json_invalid_length(size_t length, std::string_view expected);

Result<uint64_t> read_u64(const JsonValue& value);
Result<uint32_t> read_u32(const JsonValue& value);
Result<uint8_t> read_u8(const JsonValue& value);
Result<int64_t> read_i64(const JsonValue& value);
Result<bool> read_bool(const JsonValue& value);
Result<std::string> read_string(const JsonValue& value);
// A string of two hexadecimal digits per byte, upper or lower case.
Result<std::vector<uint8_t>> read_hex_bytes(const JsonValue& value);
// A name or path as JsonWriter::path writes it: a string, or {"bytes":"<hex>"}.
Result<std::string> read_path(const JsonValue& value);
Result<std::vector<std::string>> read_path_list(const JsonValue& value);
// A JSON array of exactly two elements.
Result<std::array<const JsonValue*, 2>> read_pair(const JsonValue& value);

// The array items of a list field; null and other types are refused.
Result<std::span<const JsonValue>> read_array(const JsonValue& value);

// One field of a record, in the record's field order.
struct JsonField {
    std::string_view key;
    bool required;
};

struct JsonRecordShape {
    std::string_view expected;        // "struct Journal"
    std::span<const JsonField> fields;
    size_t min_array_length;          // values the array form must hold
};

// The value of each field of a record given as an object (unknown keys
// skipped, required keys checked) or as an array of its values in field
// order. Absent fields are nullptr; a present null is passed on as it is.
Result<std::vector<const JsonValue*>> read_record(const JsonValue& value, const JsonRecordShape& shape);

// A field that may be absent or null, both meaning none.
inline const JsonValue* present(const JsonValue* field) {
    return field && !field->is_null() ? field : nullptr;
}

}  // namespace vantrel
