// The words settings.json stores the enumerations as, in value order.
#pragma once

#include "gui/settings/settings.h"

#include <array>
#include <optional>
#include <string_view>

namespace vantrel::gui {

// A word's position is its enumerator's value, for writing and reading alike: Appearance::Dark is
// 2, is stored as "dark" and is cast back from index 2. Reordering a list or its enum alone would
// change what saved files mean, and after renaming a word, files holding the old one read as the
// enum's first value.
inline constexpr std::array<std::string_view, 3> appearance_words{"system", "light", "dark"};
inline constexpr std::array<std::string_view, 2> after_extracting_words{"nothing", "open_folder"};
inline constexpr std::array<std::string_view, 2> destination_words{"next_to_archive", "folder"};
inline constexpr std::array<std::string_view, 3> existing_files_words{"ask", "replace", "skip"};

// The index is unchecked: a new enumerator needs its word added to the list, or this reads past
// the end.
inline std::string_view settings_word(Appearance value) { return appearance_words[static_cast<std::size_t>(value)]; }
inline std::string_view settings_word(AfterExtracting value) {
    return after_extracting_words[static_cast<std::size_t>(value)];
}
inline std::string_view settings_word(DestinationMode value) {
    return destination_words[static_cast<std::size_t>(value)];
}
inline std::string_view settings_word(ExistingFiles value) {
    return existing_files_words[static_cast<std::size_t>(value)];
}

// The position of an exact (case-sensitive) word in its list.
template <std::size_t N>
std::optional<std::size_t> settings_word_index(const std::array<std::string_view, N>& words, std::string_view word) {
    for (std::size_t i = 0; i < N; ++i) {
        if (words[i] == word) return i;
    }
    // "Dark" ends here, since only "dark" is listed; the reader then takes the enum's first value.
    return std::nullopt;
}

}  // namespace vantrel::gui
