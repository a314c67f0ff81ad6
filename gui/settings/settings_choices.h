// How the settings window's choices map to the settings record: each choice
// index to its value (an index outside the list takes the first value), and
// the reserve as the gigabyte text the window shows.
#pragma once

#include "gui/settings/settings.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::gui {

// 1 "en", 2 "th", anything else none (the system language).
std::optional<std::string> language_for_choice(int index);
Appearance appearance_for_choice(int index);
AfterExtracting after_extracting_for_choice(int index);
DestinationMode destination_for_choice(int index);
ExistingFiles existing_files_for_choice(int index);

// The choice index of each value: the enumerations' own order.
template <typename Choice>
int choice_index(Choice value) {
    return static_cast<int>(value);
}

// The theme's colour scheme for an appearance: System 0, Dark 1, Light 2.
int color_scheme_for(Appearance appearance);

// Bytes as decimal gigabytes: "2" for 2,000,000,000, otherwise the shortest
// text that reads back as the same double ("0.5", "1.23456789").
std::string reserve_text(std::uint64_t bytes);

}  // namespace vantrel::gui
