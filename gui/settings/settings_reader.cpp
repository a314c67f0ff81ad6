// The lenient reader of settings.json over nlohmann's SAX interface: the DOM
// would keep the last of two equal keys and fold an enumeration object's
// repeated members into one, both of which must be seen here.
#include "gui/settings/settings_file.h"
#include "gui/settings/settings_words.h"

#include <nlohmann/json.hpp>

#include <array>
#include <bitset>
#include <exception>

namespace vantrel::gui {

namespace {

using json = nlohmann::json;

constexpr std::array<std::string_view, 10> field_keys{
    "keep_free", "verify_first", "keep_archive", "close_when_done",    "language",
    "appearance", "after_extracting", "destination", "destination_folder", "existing_files",
};

// What the lenient reading needs to know of one field's value.
struct FieldValue {
    enum class Kind { Null, Boolean, Unsigned, OtherNumber, String, Object, Array };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::uint64_t number = 0;
    std::string text;  // a string, or an object's first key
    std::size_t members = 0;
    bool first_member_null = false;
};

using Kind = FieldValue::Kind;

FieldValue value_of(Kind kind) {
    FieldValue value;
    value.kind = kind;
    return value;
}

// Collects the ten fields' values. Returning false stops the parse, which
// makes the whole file unusable.
class SettingsSax {
public:
    std::array<std::optional<FieldValue>, field_keys.size()> fields;

    bool null() { return scalar(value_of(Kind::Null)); }
    bool boolean(bool value) {
        FieldValue v = value_of(Kind::Boolean);
        v.boolean = value;
        return scalar(std::move(v));
    }
    bool number_integer(json::number_integer_t) { return scalar(value_of(Kind::OtherNumber)); }
    bool number_unsigned(json::number_unsigned_t value) {
        FieldValue v = value_of(Kind::Unsigned);
        v.number = value;
        return scalar(std::move(v));
    }
    bool number_float(json::number_float_t, const json::string_t&) { return scalar(value_of(Kind::OtherNumber)); }
    bool string(json::string_t& value) {
        FieldValue v = value_of(Kind::String);
        v.text = value;
        return scalar(std::move(v));
    }
    bool binary(json::binary_t&) { return false; }  // never in JSON text

    bool start_object(std::size_t) { return open(value_of(Kind::Object)); }
    bool start_array(std::size_t) { return open(value_of(Kind::Array)); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(json::string_t& name) {
        if (depth_ == 1) return field_key(name);
        if (depth_ == 2 && member_of_ && ++member_of_->members == 1) member_of_->text = name;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool scalar(FieldValue value) {
        if (depth_ == 0) return false;  // a bare value is not a settings file
        return start_value(std::move(value));
    }

    bool open(FieldValue value) {
        if (depth_ == 0) {
            top_is_array_ = value.kind == Kind::Array;
        } else if (!start_value(std::move(value))) {
            return false;
        }
        ++depth_;
        return true;
    }

    bool close() {
        if (--depth_ == 1) member_of_ = nullptr;
        return true;
    }

    bool field_key(const std::string& name) {
        current_.reset();
        for (std::size_t i = 0; i < field_keys.size(); ++i) {
            if (field_keys[i] != name) continue;
            if (seen_[i]) return false;  // a known key twice
            seen_.set(i);
            current_ = i;
        }
        return true;
    }

    bool start_value(FieldValue value) {
        if (depth_ == 2) {
            if (member_of_ && member_of_->members == 1) member_of_->first_member_null = value.kind == Kind::Null;
            return true;
        }
        if (depth_ != 1) return true;
        std::optional<std::size_t> field = current_;
        if (top_is_array_) {
            if (next_element_ == field_keys.size()) return false;  // more values than fields
            field = next_element_++;
        }
        member_of_ = nullptr;
        if (!field) return true;  // an unknown key's value
        fields[*field] = std::move(value);
        if (fields[*field]->kind == Kind::Object) member_of_ = &*fields[*field];
        return true;
    }

    std::size_t depth_ = 0;
    bool top_is_array_ = false;
    std::size_t next_element_ = 0;
    std::optional<std::size_t> current_;
    std::bitset<field_keys.size()> seen_;
    FieldValue* member_of_ = nullptr;  // the field object whose members are counted
};

std::optional<bool> boolean_of(const std::optional<FieldValue>& value) {
    if (value && value->kind == Kind::Boolean) return value->boolean;
    return std::nullopt;
}

std::optional<std::string> string_of(const std::optional<FieldValue>& value) {
    if (value && value->kind == Kind::String) return value->text;
    return std::nullopt;
}

// A word of the list, as a string or as the only key of an object whose value is null.
template <typename Enum, std::size_t N>
Enum enumeration_of(const std::optional<FieldValue>& value, const std::array<std::string_view, N>& words) {
    if (!value) return Enum{};
    bool word_form = value->kind == Kind::String;
    bool object_form = value->kind == Kind::Object && value->members == 1 && value->first_member_null;
    if (!word_form && !object_form) return Enum{};
    std::optional<std::size_t> index = settings_word_index(words, value->text);
    return index ? static_cast<Enum>(*index) : Enum{};
}

Settings settings_of(const SettingsSax& sax) {
    const auto& f = sax.fields;
    Settings settings;
    if (f[0] && f[0]->kind == Kind::Unsigned) settings.keep_free = f[0]->number;
    settings.verify_first = boolean_of(f[1]).value_or(false);
    settings.keep_archive = boolean_of(f[2]).value_or(false);
    settings.close_when_done = boolean_of(f[3]).value_or(true);
    settings.language = string_of(f[4]);
    settings.appearance = enumeration_of<Appearance>(f[5], appearance_words);
    settings.after_extracting = enumeration_of<AfterExtracting>(f[6], after_extracting_words);
    settings.destination = enumeration_of<DestinationMode>(f[7], destination_words);
    // A path holding a NUL would be read by the system only up to it, which names another folder.
    if (std::optional<std::string> folder = string_of(f[8]); folder && folder->find('\0') == std::string::npos)
        settings.destination_folder = std::move(*folder);
    settings.existing_files = enumeration_of<ExistingFiles>(f[9], existing_files_words);
    return settings;
}

}  // namespace

Settings parse_settings(std::string_view bytes) {
    // The parser would skip a byte-order mark; the file format has none.
    if (bytes.starts_with("\xEF\xBB\xBF")) return {};
    SettingsSax sax;
    try {
        if (!json::sax_parse(bytes.begin(), bytes.end(), &sax, nlohmann::detail::input_format_t::json, true, false))
            return {};
    } catch (const std::exception&) {
        return {};
    }
    return settings_of(sax);
}

}  // namespace vantrel::gui
