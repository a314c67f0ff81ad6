// The settings window's choice indices and reserve text against the record.
#include "gui/settings/settings_choices.h"

#include <gtest/gtest.h>

namespace vantrel::gui {
namespace {

// The lists differ in length. After-extracting and destination have two entries, so index 2
// already lies outside them and gives the first value, while for the other three lists it is the
// last entry.
TEST(SettingsChoices, IndicesOutsideTheListTakeTheFirstValue) {
    struct Case {
        int index;
        std::optional<std::string> language;
        Appearance appearance;
        AfterExtracting after;
        DestinationMode destination;
        ExistingFiles existing;
    };
    // Index 3 lies just past the three-entry lists and -1 lies before them; both fall back to the
    // first entry.
    const Case cases[] = {
        {0, std::nullopt, Appearance::System, AfterExtracting::Nothing, DestinationMode::NextToArchive,
         ExistingFiles::Ask},
        {1, "en", Appearance::Light, AfterExtracting::OpenFolder, DestinationMode::Folder, ExistingFiles::Replace},
        {2, "th", Appearance::Dark, AfterExtracting::Nothing, DestinationMode::NextToArchive, ExistingFiles::Skip},
        {3, std::nullopt, Appearance::System, AfterExtracting::Nothing, DestinationMode::NextToArchive,
         ExistingFiles::Ask},
        {-1, std::nullopt, Appearance::System, AfterExtracting::Nothing, DestinationMode::NextToArchive,
         ExistingFiles::Ask},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(language_for_choice(c.index), c.language);
        EXPECT_EQ(appearance_for_choice(c.index), c.appearance);
        EXPECT_EQ(after_extracting_for_choice(c.index), c.after);
        EXPECT_EQ(destination_for_choice(c.index), c.destination);
        EXPECT_EQ(existing_files_for_choice(c.index), c.existing);
    }
    // Each value shows at the index that stores it.
    for (Appearance value : {Appearance::System, Appearance::Light, Appearance::Dark})
        EXPECT_EQ(appearance_for_choice(choice_index(value)), value);
    for (ExistingFiles value : {ExistingFiles::Ask, ExistingFiles::Replace, ExistingFiles::Skip})
        EXPECT_EQ(existing_files_for_choice(choice_index(value)), value);
}

// The scheme numbers run in another order than the list indices: Light is entry 1 but scheme 2,
// and Dark is entry 2 but scheme 1, so an index cannot stand in for this mapping.
TEST(SettingsChoices, ColourSchemeOfEachAppearance) {
    EXPECT_EQ(color_scheme_for(Appearance::System), 0);
    EXPECT_EQ(color_scheme_for(Appearance::Dark), 1);
    EXPECT_EQ(color_scheme_for(Appearance::Light), 2);
}

// A gigabyte is 10^9 bytes here, and the text keeps just the decimals it needs: 1250000000 gives
// 1.25, 2000000000 gives 2 without a point, and a single byte gives nine decimals with no
// exponent.
TEST(SettingsChoices, ReserveTextIsTheShortestGigabyteText) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {2000000000, "2"},        {2500000000, "2.5"}, {1234567890, "1.23456789"}, {500000000, "0.5"},
        {1250000000, "1.25"},     {0, "0"},            {1, "0.000000001"},         {123000000000000, "123000"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(reserve_text(bytes), text) << bytes;
}

}  // namespace
}  // namespace vantrel::gui
