#include "gui/main_window/archive_summary.h"

#include <gtest/gtest.h>

namespace vantrel::gui::main_window {
namespace {

TEST(ArchiveSummary, PartsFollowWhatIsKnown) {
    struct Case {
        std::optional<uint64_t> remaining;
        const char* format;  // null: read by the library, or finished
        uint64_t entries, size, uncompressed;
        UiLanguage language;
        std::string text;
    } cases[] = {
        {std::nullopt, "zip", 3, 1'200'000, 4'500'000, ui_english,
         "zip archive \u00b7 1.2 MB \u00b7 3 entries \u00b7 4.5 MB uncompressed"},
        {1'000'000'000, "7z", 1234, 5, 3'000'000'000, ui_english,
         "7z archive \u00b7 1.0 GB in 1,234 entries remaining \u00b7 3.0 GB uncompressed"},
        {std::nullopt, "tar", 1, 999, 1000, ui_english,
         "tar archive \u00b7 999 B \u00b7 1 entry \u00b7 1.0 KB uncompressed"},
        {std::nullopt, nullptr, 0, 0, 12'000'000, ui_english, "12.0 MB uncompressed"},
        {std::nullopt, "zip", 3, 1'200'000, 4'500'000, ui_thai,
         "ไฟล์ zip \u00b7 1.2 MB \u00b7 3 รายการ \u00b7 4.5 MB หลังแตกไฟล์"},
    };
    for (const Case& c : cases) {
        ArchiveInfo info{c.remaining, std::nullopt, c.entries, c.size, c.uncompressed};
        if (c.format) info.format_name = c.format;
        EXPECT_EQ(archive_summary_text(info, c.language), c.text);
    }
}

TEST(ArchiveSummary, SelectionSentence) {
    struct Case {
        uint64_t count;
        UiLanguage language;
        std::string text;
    } cases[] = {
        {1, ui_english, "1 item selected. Extracting the selection keeps the archive unchanged."},
        {1234567, ui_english, "1,234,567 items selected. Extracting the selection keeps the archive unchanged."},
        {3, ui_thai, "เลือกแล้ว 3 รายการ การแตกไฟล์ที่เลือกจะไม่แก้ไขไฟล์บีบอัด"},
    };
    for (const Case& c : cases) EXPECT_EQ(selection_sentence(c.count, c.language), c.text);
}

}  // namespace
}  // namespace vantrel::gui::main_window
