/*
 * Checks the interface texts in English and Thai, from filling placeholders to choosing a language
 * and a plural form. Most tests run a table of inputs and expected strings through one function.
 * The steps build on each other: a setting or locale gives a language number, the number picks a
 * text or a list of plural forms, and the arguments fill its placeholders. The last test walks the
 * real tables and holds them to the rules the lookups rely on.
 */
#include "gui/texts/fill_placeholders.h"
#include "gui/texts/tables/foundation_texts.h"
#include "gui/texts/text_catalogue.h"
#include "gui/texts/translate.h"
#include "gui/texts/ui_language.h"
#include "gui/texts/ui_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vantrel::gui {
namespace {

struct FillCase {
    std::string text;
    std::vector<std::string> args;
    // Fills {n} alone; without a count, {n} stays in the text as written.
    std::optional<std::int32_t> count;
    std::string expected;
};

TEST(Texts, FillPlaceholders) {
    // {} takes arguments in order, with a counter that a numbered placeholder does not advance: in
    // "{1} {}" the first gives b and the second still starts at a. A placeholder with no matching
    // argument, a malformed one or an index too large to parse is copied unchanged, and surplus
    // arguments are ignored. Doubled braces give one literal brace, so "{{}}" does not consume a.
    const FillCase cases[] = {
        {"{} of {}", {"a"}, {}, "a of {}"},
        {"{} of {}", {"a", "b", "c"}, {}, "a of b"},
        {"{1} {}", {"a", "b"}, {}, "b a"},
        {"{+1}", {"a", "b"}, {}, "b"},
        {"{-1} {x} {+} {2}", {"a", "b"}, {}, "{-1} {x} {+} {2}"},
        {"{99999999999999999999}", {"a"}, {}, "{99999999999999999999}"},
        {"{{}}", {}, {}, "{}"},
        {"{{}}", {"a"}, {}, "{}"},
        {"}", {}, {}, "}"},
        {"a {", {"x"}, {}, "a {"},
        {"{ {0}", {"x"}, {}, "{ x"},
        {"{n} of {}", {"a"}, 3, "3 of a"},
        {"{n}", {"a"}, {}, "{n}"},
        {"ไฟล์ {}", {"ก"}, {}, "ไฟล์ ก"},
    };
    for (const FillCase& c : cases) {
        EXPECT_EQ(fill_placeholders(c.text, c.args, c.count), c.expected) << c.text;
    }
}

TEST(Texts, PairLookupFallsBackToEnglish) {
    const TextPair both{"Skip", "ข้าม"};
    const TextPair english_only{"GB", nullptr};
    const TextPair empty_thai{"Text", ""};
    const TextPair none{nullptr, nullptr};
    struct Case {
        const TextPair* pair;
        UiLanguage language;
        std::string expected;
    };
    // Language 0 is English and 1 is Thai; an unknown number such as 2 reads as English. Only a
    // null Thai pointer falls back: empty_thai yields its own Thai text, not "Text". A pair with
    // both pointers null still gives a string.
    const Case cases[] = {
        {&both, 0, "Skip"},        {&both, 1, "ข้าม"},          {&both, 2, "Skip"},
        {&english_only, 1, "GB"},  {&empty_thai, 1, ""},        {&none, 1, ""},
        {&none, 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(translate_pair(*c.pair, c.language), c.expected);
    // These keys have no Thai text, so asking for Thai gives the English. The same seven stand in
    // english_only in the table test, so a change to one list needs the other.
    for (const char* key : {"gigabytes", "undo", "redo", "cut", "copy", "paste", "select_all"}) {
        ASSERT_NE(find_text(key), nullptr) << key;
        EXPECT_EQ(translate_pair(*find_text(key), ui_thai), find_text(key)->english) << key;
    }
}

TEST(Texts, PluralRulesChooseTheForm) {
    // Form 0 is the singular and belongs to exactly 1; zero and negative counts take form 1.
    for (std::int32_t count : {0, 2, -1, 3}) EXPECT_EQ(english_plural_rule(count), 1u) << count;
    EXPECT_EQ(english_plural_rule(1), 0u);
    for (std::int32_t count : {0, 1, 2}) EXPECT_EQ(thai_plural_rule(count), 0u);

    static constexpr std::string_view one_form[] = {"only {}"};
    // One English form and no Thai list. For 2 the English rule asks for form 1, which lies past a
    // list of size 1, so form 0 is used.
    const PluralText short_list{foundation::forms(one_form), std::nullopt};
    EXPECT_EQ(translate_plural(short_list, ui_english, {"x"}, 2), "only x");  // past the list: form 0
    EXPECT_EQ(translate_plural(short_list, ui_thai, {"x"}, 1), "only x");     // no Thai forms: English
    EXPECT_EQ(translate_plural(PluralText{}, ui_english, {"x"}, 1), "");
}

struct TextCase {
    std::string actual;
    std::string expected;
};

TEST(Texts, ControllerTextFunctions) {
    // Functions such as text_the_entries take a number that chooses the form, then a ready-made
    // text to print; text_entries takes them the other way round. With 1 the English singular
    // shows 1 itself, so "7" and "x" do not appear. 4294967297 is 2^32 + 1: cut to 32 bits it
    // would be 1 and pick the singular.
    const TextCase cases[] = {
        {text_hours(0, 1, "1"), "1 hour"},
        {text_hours(0, 3, "3"), "3 hours"},
        {text_hours(0, 0, "0"), "0 hours"},
        {text_hours(1, 3, "3"), "3 ชั่วโมง"},
        {text_minutes(0, 1, "1"), "1 minute"},
        {text_seconds(1, 2, "2"), "2 วินาที"},
        {text_the_entries(0, 1, "7"), "the 1 entry"},
        {text_the_entries(0, 1500, "1,500"), "the 1,500 entries"},
        {text_entries(0, "1,234", 1234), "1,234 entries"},
        {text_entries(0, "4,294,967,297", 4294967297), "4,294,967,297 entries"},  // not read as 1
        {text_entries(1, "1", 1), "1 รายการ"},
        {text_test_passed(0, 1, "x"), "Test passed: 1 entry verified."},
        {text_items_selected(0, "2", 2), "2 items selected. Extracting the selection keeps the archive unchanged."},
        {text_archives_not_started(0, 2, 5, 1), "Archive 2 of 5. 1 more archive has not started."},
        {text_archives_not_started(0, 2, 5, 3), "Archive 2 of 5. 3 more archives have not started."},
        {text_archives_not_started(1, 2, 5, 1), "ไฟล์บีบอัดที่ 2 จาก 5 ยังไม่เริ่มอีก 1 ไฟล์"},
        {text_next_files_same(0, 0, "0"), ""},
        {text_next_files_same(0, 1, "1"), "Do the same for the next file"},
        {text_next_files_same(1, 4, "4"), "ทำแบบเดียวกันกับอีก 4 ไฟล์ถัดไป"},
        {text_replaced_files_left(0, 1, "1", "/f"),
         "1 replaced file remains in /f, since the file extracted at its path is no longer in the archive."},
        {text_replaced_files_left(0, 2, "2", "/f"),
         "2 replaced files remain in /f, since the files extracted at their paths are no longer in the archive."},
        {text_archive_n_of_m(1, 2, 5), "ไฟล์บีบอัดที่ 2 จาก 5"},
        {text_rate_remaining(0, "5 MB", "3 minutes"), "5 MB/s, 3 minutes remaining"},
        {text_turn_off_remove(0, "Solid archive"),
         "Solid archive. Turn off \"Remove the archive during extraction\" to extract it and keep the archive."},
        {text_progress_discarded(0, true, "ignored", "/d"),
         "Extraction progress discarded. The archive was not modified. Extracted files remain in /d."},
        {text_progress_discarded(0, false, "the 3 entries", "/d"),
         "Archive restored. It contains the 3 entries not yet extracted. Extracted files remain in /d."},
        {text_replace_explanation(0, false),
         "Replace deletes the existing file when the extraction completes. Skip keeps it. Keep both keeps it and "
         "adds the archive's copy with a number after its name."},
        {text_all_extracted_kept(0), "All entries were extracted. The archive was kept."},
        {text_all_extracted_kept(1), "แตกไฟล์ครบทุกรายการแล้ว เก็บไฟล์บีบอัดไว้"},
        {text_all_extracted_removed(0), "All entries were extracted. The archive was removed."},
        {text_all_extracted_removed(1), "แตกไฟล์ครบทุกรายการแล้ว ลบไฟล์บีบอัดแล้ว"},
        {text_select_destination_folder(0), "Select destination folder"},
        {text_select_destination_folder(1), "เลือกโฟลเดอร์ปลายทาง"},
        {text_select_destination_folder(2), "Select destination folder"},
        {text_file_manager_menu_option(0), "Show in the file manager's context menu"},
        {text_file_manager_menu_option(1), "แสดงในเมนูคลิกขวาของตัวจัดการไฟล์"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(Texts, TaskStatusTitles) {
    struct Case {
        int phase;
        bool test;
        bool restore;
        UiLanguage language;
        std::string expected;
    };
    // restore is looked at before test: with both set, phase 7 reads "Restore failed". Phases 5
    // and 8 have titles of their own for a plain extraction only; a test or a restore keeps its
    // running title there.
    const Case cases[] = {
        {6, false, true, 0, "Restore complete"},  {7, true, true, 0, "Restore failed"},
        {5, false, true, 0, "Restoring a.zip"},   {8, false, true, 1, "กำลังกู้คืน a.zip"},
        {6, true, false, 0, "Test complete"},     {7, true, false, 1, "ทดสอบไม่ผ่าน"},
        {8, true, false, 0, "Testing a.zip"},     {5, true, false, 0, "Testing a.zip"},
        {6, false, false, 0, "Extraction complete"}, {7, false, false, 0, "Extraction failed"},
        {8, false, false, 0, "Insufficient disk space"}, {5, false, false, 0, "Extraction paused"},
        {2, false, false, 0, "Extracting a.zip"}, {2, false, false, 1, "กำลังแตกไฟล์ a.zip"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(task_status_text(c.language, c.phase, c.test, c.restore, "a.zip"), c.expected)
            << c.phase << " " << c.test << " " << c.restore;
    }
}

TEST(Texts, LanguageFromTheSetting) {
    struct Case {
        std::optional<std::string> setting;
        UiLanguage system;
        UiLanguage expected;
    };
    // A code must match exactly, so "TH" is as unknown as "fr" and the system language decides. A
    // system value that is no known language, here 7, ends as English.
    const Case cases[] = {
        {"en", ui_thai, ui_english},  {"th", ui_english, ui_thai},   {std::nullopt, ui_thai, ui_thai},
        {std::nullopt, ui_english, ui_english}, {"", ui_thai, ui_thai}, {"fr", ui_english, ui_english},
        {"TH", ui_english, ui_english}, {"fr", 7, ui_english},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui_language_for_setting(c.setting, c.system), c.expected) << c.setting.value_or("(none)");
    }
    EXPECT_EQ(ui_language_for_locale("th"), ui_thai);
    EXPECT_EQ(ui_language_for_locale("en"), ui_english);
    EXPECT_EQ(ui_language_code(ui_thai), "th");
    EXPECT_EQ(ui_language_code(ui_english), "");
}

TEST(Texts, LanguageList) {
    struct Case {
        std::optional<std::string> code;
        int selected;
    };
    // selected is an index into choices: 0 is the system language, 1 English, 2 Thai. An absent or
    // unknown code selects 0.
    const Case cases[] = {{"en", 1}, {"th", 2}, {"fr", 0}, {std::nullopt, 0}, {"", 0}};
    for (const Case& c : cases) EXPECT_EQ(language_list(ui_english, c.code).selected, c.selected);
    EXPECT_EQ(language_list(ui_english, {}).choices,
              (std::vector<std::string>{"Use the system language", "English", "ไทย"}));
    // Only the first choice is translated; the language names read the same in both lists.
    EXPECT_EQ(language_list(ui_thai, {}).choices, (std::vector<std::string>{"ใช้ภาษาของระบบ", "English", "ไทย"}));
}

TEST(Texts, TableHoldsBothLanguagesUnderUniqueKeys) {
    const std::set<std::string_view> english_only{"gigabytes", "undo", "redo", "cut", "copy", "paste", "select_all"};
    // One set serves all tables and both kinds of text, so a pair and a plural may not share a key
    // either.
    std::set<std::string_view> keys;
    for (const TextTable* table : text_tables()) {
        for (const NamedText& text : table->pairs) {
            EXPECT_TRUE(keys.insert(text.key).second) << "key twice: " << text.key;
            ASSERT_NE(text.pair.english, nullptr) << text.key;
            // Tested in both directions: a missing Thai text must be listed, and a listed key must
            // not have gained one.
            EXPECT_EQ(text.pair.thai == nullptr, english_only.contains(text.key)) << text.key;
            // Compares addresses, so the lookup must return the table's own entry.
            EXPECT_EQ(find_text(text.key), &text.pair) << text.key;
        }
        for (const NamedPlural& text : table->plurals) {
            EXPECT_TRUE(keys.insert(text.key).second) << "key twice: " << text.key;
            ASSERT_TRUE(text.plural.english && text.plural.thai) << text.key;
            // The sizes match the plural rules: the English rule yields 0 or 1, the Thai rule 0.
            EXPECT_EQ(text.plural.english->size(), 2u) << text.key;
            EXPECT_EQ(text.plural.thai->size(), 1u) << text.key;
            EXPECT_EQ(find_plural(text.key), &text.plural) << text.key;
        }
    }
    EXPECT_EQ(find_text("no_such_text"), nullptr);
    EXPECT_EQ(find_plural("skip"), nullptr);
}

}  // namespace
}  // namespace vantrel::gui
