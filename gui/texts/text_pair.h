// The shapes of the windowed program's texts: a pair (English, Thai) or, for a
// text that depends on a count, a list of forms per language. A null side is
// absent and falls back to English; an empty string is shown as empty.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vantrel::gui {

// 0 English, 1 Thai; any other value shows English.
using UiLanguage = unsigned;
inline constexpr UiLanguage ui_english = 0;
inline constexpr UiLanguage ui_thai = 1;

struct TextPair {
    const char* english = nullptr;
    const char* thai = nullptr;
};

using PluralForms = std::optional<std::span<const std::string_view>>;

// English: singular first, then plural. Thai: one form.
struct PluralText {
    PluralForms english;
    PluralForms thai;
};

// A text of the table with the key the markup looks it up by.
struct NamedText {
    std::string_view key;
    TextPair pair;
};

struct NamedPlural {
    std::string_view key;
    PluralText plural;
};

// The texts of one window (or of the shared parts), kept in a file of their own.
struct TextTable {
    std::span<const NamedText> pairs;
    std::span<const NamedPlural> plurals;
};

}  // namespace vantrel::gui
