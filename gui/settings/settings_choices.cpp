/*
 * Turns the settings window's list positions into settings values, and settings into what the
 * window and theme take, through plain functions without state.
 */
#include "gui/settings/settings_choices.h"

#include <charconv>

namespace vantrel::gui {

std::optional<std::string> language_for_choice(int index) {
    if (index == 1) return "en";
    if (index == 2) return "th";
    return std::nullopt;
}

// The branches must follow the enum's order, because choice_index goes the other way with a cast:
// Light is 1 in both directions.
Appearance appearance_for_choice(int index) {
    if (index == 1) return Appearance::Light;
    if (index == 2) return Appearance::Dark;
    return Appearance::System;
}

AfterExtracting after_extracting_for_choice(int index) {
    return index == 1 ? AfterExtracting::OpenFolder : AfterExtracting::Nothing;
}

DestinationMode destination_for_choice(int index) {
    return index == 1 ? DestinationMode::Folder : DestinationMode::NextToArchive;
}

ExistingFiles existing_files_for_choice(int index) {
    if (index == 1) return ExistingFiles::Replace;
    if (index == 2) return ExistingFiles::Skip;
    return ExistingFiles::Ask;
}

// A cast would not do: Light is 1 in the enum but 2 for the theme, and Dark the reverse.
int color_scheme_for(Appearance appearance) {
    switch (appearance) {
    case Appearance::Dark: return 1;
    case Appearance::Light: return 2;
    case Appearance::System: break;
    }
    return 0;
}

std::string reserve_text(std::uint64_t bytes) {
    const double gigabytes = static_cast<double>(bytes) / 1e9;
    // Ample for any input: one byte gives 0.000000001 and the largest value has eleven digits
    // before the point, so result.ec is not tested.
    char buffer[64];
    // Shortest round trip; whole numbers come out without decimals.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, gigabytes, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

}  // namespace vantrel::gui
