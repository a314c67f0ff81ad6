/*
 * Parses JSON text into a tree of JsonValue nodes and offers typed readers that take values out of
 * it. parse_json drives TreeBuilder through the parser's events, and the builder either completes
 * a root value or keeps the first error. The read_ functions then check a node's type and range
 * and return an error naming what was found and what was expected. read_pair, read_array and
 * read_record return pointers or spans into the tree, so the tree must stay alive and unchanged
 * while these are in use.
 */
#include "core/journal/json_reader.h"

#include "core/out_of_memory.h"
#include "core/utf8.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <unordered_set>

namespace vantrel {
namespace {

// Deep enough for every record; bounds the recursion of the tree's readers
// and its destructor on a damaged file.
constexpr size_t kMaxDepth = 128;

// Event handler for nlohmann's SAX parser: returning false from an event stops the parse. stack_
// holds the open containers from the outermost in, and keys_ holds the names seen in each, so both
// have the same height.
class TreeBuilder {
public:
    using json = nlohmann::json;

    // A default-constructed JsonValue stands for null.
    bool null() { return add(JsonValue{}); }
    bool boolean(bool value) {
        JsonValue v;
        v.type = JsonValue::Type::Bool;
        v.flag = value;
        return add(std::move(v));
    }
    // The parser reports numbers with a minus sign here. "-0" arrives as 0 and is stored as
    // Unsigned, so a Negative node always holds a value below zero.
    bool number_integer(json::number_integer_t value) {
        JsonValue v;
        if (value >= 0) {  // "-0"
            v.type = JsonValue::Type::Unsigned;
            v.unsigned_value = static_cast<uint64_t>(value);
        } else {
            v.type = JsonValue::Type::Negative;
            v.negative_value = value;
        }
        return add(std::move(v));
    }
    bool number_unsigned(json::number_unsigned_t value) {
        JsonValue v;
        v.type = JsonValue::Type::Unsigned;
        v.unsigned_value = value;
        return add(std::move(v));
    }
    // Keeps the source text rather than the double, so an error message can quote the number as
    // written. Integers too large for 64 bits also arrive here, for example 18446744073709551616,
    // and read_u64 then refuses them by type.
    bool number_float(json::number_float_t, const json::string_t& source) {
        JsonValue v;
        v.type = JsonValue::Type::Float;
        v.text = source;
        return add(std::move(v));
    }
    bool string(json::string_t& value) {
        JsonValue v;
        v.type = JsonValue::Type::String;
        v.text = std::move(value);
        return add(std::move(v));
    }
    bool binary(json::binary_t&) { return fail("binary values are not JSON"); }

    bool start_object(std::size_t) { return open(JsonValue::Type::Object); }
    // insert copies the name before it is moved into pending_key_. Keys are compared within one
    // object only, so the same name may appear again in a nested object.
    bool key(json::string_t& name) {
        if (!keys_.back().insert(name).second) return fail(fmt::format("duplicate field `{}`", name));
        pending_key_ = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(JsonValue::Type::Array); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        // Drop the library's "[json.exception.parse_error.101] " prefix.
        std::string_view what = ex.what();
        // If the text has no such prefix, it is kept whole.
        if (auto pos = what.find("] "); !what.empty() && what.front() == '[' && pos != what.npos)
            what.remove_prefix(pos + 2);
        return fail(std::string(what));
    }

    // An empty error_ means no failure, so texts given to fail() should not be empty.
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    // Moves the tree out, so it is meant to be called once, after a successful parse.
    JsonValue take_root() { return std::move(root_); }

private:
    bool fail(std::string text) {
        // The first error wins; a later one does not overwrite the cause.
        if (error_.empty()) error_ = std::move(text);
        return false;
    }

    // Places a value in the open container, or as the root. Returns the
    // placed value.
    JsonValue* place(JsonValue value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        JsonValue* top = stack_.back();
        if (top->type == JsonValue::Type::Array) {
            top->items.push_back(std::move(value));
            return &top->items.back();
        }
        // One pending key is enough for any nesting: in {"a":{"b":1}} the inner object is placed
        // under "a" before the event for "b" replaces it.
        top->members.push_back(JsonMember{std::move(pending_key_), std::move(value)});
        return &top->members.back().value;
    }

    bool add(JsonValue value) {
        place(std::move(value));
        return true;
    }

    bool open(JsonValue::Type type) {
        // Checked before the container is placed: 128 nested containers are accepted and the 129th
        // is refused.
        if (stack_.size() >= kMaxDepth) return fail("recursion limit exceeded");
        JsonValue v;
        v.type = type;
        // Only the innermost open container grows, so pointers to its
        // ancestors stay valid.
        stack_.push_back(place(std::move(v)));
        keys_.emplace_back();
        return true;
    }

    // Only the bookkeeping is dropped. The finished container already sits in its parent, or in
    // root_, and the next value goes to the container below it on the stack.
    bool close() {
        stack_.pop_back();
        keys_.pop_back();
        return true;
    }

    JsonValue root_;
    std::vector<JsonValue*> stack_;
    std::vector<std::unordered_set<std::string>> keys_;
    std::string pending_key_;
    std::string error_;
};

std::string describe(const JsonValue& v) {
    switch (v.type) {
        case JsonValue::Type::Null: return "null";
        case JsonValue::Type::Bool: return fmt::format("boolean `{}`", v.flag);
        case JsonValue::Type::Unsigned: return fmt::format("integer `{}`", v.unsigned_value);
        case JsonValue::Type::Negative: return fmt::format("integer `{}`", v.negative_value);
        case JsonValue::Type::Float: return fmt::format("floating point `{}`", v.text);
        case JsonValue::Type::String: return fmt::format("string \"{}\"", v.text);
        case JsonValue::Type::Array: return "sequence";
        case JsonValue::Type::Object: return "map";
    }
    return "value";
}

// Separates a wrong value from a wrong type: with max 255, 256 and -1 are both an "invalid value",
// while 1.0 or "1" is an "invalid type".
Result<uint64_t> read_unsigned(const JsonValue& v, uint64_t max, std::string_view name) {
    if (v.type == JsonValue::Type::Unsigned) {
        if (v.unsigned_value > max)
            return json_error(fmt::format("invalid value: integer `{}`, expected {}", v.unsigned_value, name));
        return v.unsigned_value;
    }
    if (v.type == JsonValue::Type::Negative)
        return json_error(fmt::format("invalid value: integer `{}`, expected {}", v.negative_value, name));
    return json_invalid_type(v, name);
}

// Names the full field count even where a shorter array is allowed, as in "struct Replace with 3
// elements".
std::string array_expected(const JsonRecordShape& shape) {
    size_t n = shape.fields.size();
    return fmt::format("{} with {} element{}", shape.expected, n, n == 1 ? "" : "s");
}

}  // namespace

Result<JsonValue> parse_json(std::string_view text) {
    TreeBuilder builder;
    bool ok = false;
    // bad_alloc is caught first because it derives from std::exception; the other order would
    // report memory exhaustion as a JSON error.
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                       /*strict=*/true, /*ignore_comments=*/false);
    } catch (const std::bad_alloc&) {
        return out_of_memory("read the journal");
    } catch (const std::exception& ex) {
        return json_error(ex.what());
    }
    // The builder's own message is preferred; the general one serves a parse that stopped without
    // leaving any text.
    if (!ok || builder.failed())
        return json_error(builder.failed() ? builder.error() : std::string("invalid JSON"));
    return builder.take_root();
}

EngineError json_invalid_type(const JsonValue& value, std::string_view expected) {
    return json_error(fmt::format("invalid type: {}, expected {}", describe(value), expected));
}

EngineError json_invalid_length(size_t length, std::string_view expected) {
    return json_error(fmt::format("invalid length {}, expected {}", length, expected));
}

Result<uint64_t> read_u64(const JsonValue& v) {
    return read_unsigned(v, std::numeric_limits<uint64_t>::max(), "u64");
}

Result<uint32_t> read_u32(const JsonValue& v) {
    // The limit was checked before the cast, so no bits are lost.
    return static_cast<uint32_t>(VT_TRY(read_unsigned(v, std::numeric_limits<uint32_t>::max(), "u32")));
}

Result<uint8_t> read_u8(const JsonValue& v) {
    return static_cast<uint8_t>(VT_TRY(read_unsigned(v, std::numeric_limits<uint8_t>::max(), "u8")));
}

// Non-negative numbers are stored as Unsigned, so both integer types have to be accepted.
// 9223372036854775807 passes and 9223372036854775808 is refused, which keeps the cast below in
// range.
Result<int64_t> read_i64(const JsonValue& v) {
    if (v.type == JsonValue::Type::Negative) return v.negative_value;
    if (v.type == JsonValue::Type::Unsigned) {
        if (v.unsigned_value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return json_error(fmt::format("invalid value: integer `{}`, expected i64", v.unsigned_value));
        return static_cast<int64_t>(v.unsigned_value);
    }
    return json_invalid_type(v, "i64");
}

Result<bool> read_bool(const JsonValue& v) {
    if (v.type != JsonValue::Type::Bool) return json_invalid_type(v, "a boolean");
    return v.flag;
}

Result<std::string> read_string(const JsonValue& v) {
    if (v.type != JsonValue::Type::String) return json_invalid_type(v, "a string");
    return v.text;
}

Result<std::span<const JsonValue>> read_array(const JsonValue& v) {
    if (v.type != JsonValue::Type::Array) return json_invalid_type(v, "a sequence");
    // A view of the node's items, not a copy.
    return std::span<const JsonValue>(v.items);
}

namespace {

// Accepts either letter case and returns -1 for any other character.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Result<std::vector<uint8_t>> read_hex_bytes(const JsonValue& value) {
    std::string text = VT_TRY(read_string(value));
    // The loop below reads two characters at a time; an odd length would take it past the last
    // digit.
    if (text.size() % 2 != 0) return json_error("odd-length hex string");
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = hex_digit(text[i]);
        int lo = hex_digit(text[i + 1]);
        if (hi < 0 || lo < 0) return json_error("invalid digit found in string");
        // The first digit is the high half: "1f" gives 1 * 16 + 15 = 31.
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return bytes;
}

// A path is either a plain string or an object with the single key "bytes" holding hex digits.
// {"bytes":"ff"} gives the one byte 0xFF, while {"bytes":"61"} is refused because it spells plain
// "a".
Result<std::string> read_path(const JsonValue& v) {
    if (v.type == JsonValue::Type::String) return v.text;
    if (v.type != JsonValue::Type::Object || v.members.size() != 1 || v.members[0].key != "bytes")
        return json_invalid_type(v, "a string");
    std::vector<uint8_t> bytes = VT_TRY(read_hex_bytes(v.members[0].value));
    // Text that is valid UTF-8 is always written as a string, so this form
    // holding it, or a NUL no name can hold, is not the writer's.
    std::string path(bytes.begin(), bytes.end());
    if (is_valid_utf8(path) || path.find('\0') != std::string::npos) return json_invalid_type(v, "a string");
    return path;
}

Result<std::vector<std::string>> read_path_list(const JsonValue& v) {
    std::span<const JsonValue> items = VT_TRY(read_array(v));
    std::vector<std::string> out;
    out.reserve(items.size());
    for (const JsonValue& item : items) out.push_back(VT_TRY(read_path(item)));
    return out;
}

// Exactly two items are required, so callers may dereference both pointers.
Result<std::array<const JsonValue*, 2>> read_pair(const JsonValue& v) {
    if (v.type != JsonValue::Type::Array) return json_invalid_type(v, "a tuple of size 2");
    if (v.items.size() != 2) return json_invalid_length(v.items.size(), "a tuple of size 2");
    return std::array<const JsonValue*, 2>{&v.items[0], &v.items[1]};
}

// Returns one slot per field of the shape, in the shape's order, with nullptr for an optional
// field that was not given. The record may be an object, matched by key, or an array, matched by
// position.
Result<std::vector<const JsonValue*>> read_record(const JsonValue& value, const JsonRecordShape& shape) {
    std::vector<const JsonValue*> out(shape.fields.size(), nullptr);
    if (value.type == JsonValue::Type::Array) {
        // The length check alone stands for the required check in this form, so min_array_length
        // has to cover the required fields. A Link needs exactly 3 items, a Journal 9 to 21.
        if (value.items.size() < shape.min_array_length || value.items.size() > shape.fields.size())
            return json_invalid_length(value.items.size(), array_expected(shape));
        for (size_t i = 0; i < value.items.size(); ++i) out[i] = &value.items[i];
        return out;
    }
    if (value.type != JsonValue::Type::Object) return json_invalid_type(value, shape.expected);
    for (const JsonMember& member : value.members) {
        // A key the shape does not list matches nothing and is ignored. No slot is filled twice in
        // a parsed tree, since the builder refuses duplicate keys.
        for (size_t i = 0; i < shape.fields.size(); ++i) {
            if (shape.fields[i].key == member.key) {
                out[i] = &member.value;
                break;
            }
        }
    }
    // A field given as null has a slot and is not "missing"; the typed reader called on it decides
    // whether null is acceptable.
    for (size_t i = 0; i < shape.fields.size(); ++i)
        if (shape.fields[i].required && !out[i])
            return json_error(fmt::format("missing field `{}`", shape.fields[i].key));
    return out;
}

}  // namespace vantrel
