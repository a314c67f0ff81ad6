// The (English, Thai) texts the job view, its status and the prompts show,
// in the shapes of the program's text table; the status texts pick the side
// of the UI language, and a text without a Thai side shows its English one.
#pragma once

#include "gui/texts/text_pair.h"
#include "gui/texts/translate.h"

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace vantrel::gui {

// Counts that choose a plural form are capped like every count the texts take.
inline constexpr uint64_t max_text_count = 2'147'483'647;
// Returns the count, or max_text_count where it is larger, so the narrowing to int32_t cannot turn
// negative: 3,000,000,000 becomes 2,147,483,647.
int32_t capped_count(uint64_t count);

inline constexpr UiLanguage english = ui_english;
inline constexpr UiLanguage thai = ui_thai;

// The side of the language, English when it has no Thai side.
std::string_view pick_text(const TextPair& pair, UiLanguage language);

inline std::string text_argument(std::string_view text) { return std::string(text); }
template <std::integral T>
std::string text_argument(T number) {
    // Plain digits with no thousands separators: 1234 gives "1234". A char or bool counts as
    // integral too and comes out as its number, so a single character has to be passed as text.
    return std::to_string(number);
}

// Hands the arguments to translate_pair in order, each first made a string by text_argument. Those
// strings live only until the return, while the result owns its text.
template <typename... Args>
std::string fill_text(const TextPair& pair, UiLanguage language, const Args&... args) {
    // The empty first element keeps the array from having no elements when there are no arguments,
    // which C++ does not allow; the span starts one past it and covers just the arguments.
    const std::string filled[] = {std::string(), text_argument(args)...};
    return translate_pair(pair, language, std::span<const std::string>(filled + 1, sizeof...(Args)));
}

// The count chooses the form (capped), the arguments fill it.
template <typename... Args>
std::string fill_plural(const PluralText& plural, UiLanguage language, uint64_t count, const Args&... args) {
    // The count only picks the form and is not itself an argument, so a caller that wants the
    // number in the text passes it again. Here too the empty first element is skipped.
    const std::string filled[] = {std::string(), text_argument(args)...};
    return translate_plural(plural, language, std::span<const std::string>(filled + 1, sizeof...(Args)),
                            capped_count(count));
}

namespace texts {

// Job view and status.
inline constexpr TextPair checking_disk_space{"Checking disk space…", "กำลังตรวจพื้นที่ดิสก์…"};
// The percent sign belongs to the text, so the argument is the bare number: 42 gives "Reading
// archive… 42%".
inline constexpr TextPair reading_archive_percent{"Reading archive… {}%", "กำลังอ่านไฟล์บีบอัด… {}%"};
// First the amount reached, then the whole; both languages name them in that order, as plain
// places are filled by position.
inline constexpr TextPair n_of_m{"{} of {}", "{} จาก {}"};
// The "/s" is part of the text, so the first argument is a plain size and the second a finished
// duration such as "2 minutes".
inline constexpr TextPair rate_remaining{"{}/s, {} remaining", "{}/วินาที เหลืออีก {}"};
inline constexpr TextPair waiting_for_disk{"Waiting for disk", "กำลังรอดิสก์"};
inline constexpr TextPair less_than_5_seconds{"less than 5 seconds", "น้อยกว่า 5 วินาที"};
// English lists its singular form before its plural one, and Thai has a single form for both. The
// arrays are named constants because a PluralText holds spans into them, which need storage that
// lasts as long as the text is used.
inline constexpr std::string_view seconds_english[] = {"{} second", "{} seconds"};
inline constexpr std::string_view seconds_thai[] = {"{} วินาที"};
inline constexpr PluralText seconds{std::span<const std::string_view>(seconds_english),
    std::span<const std::string_view>(seconds_thai)};
inline constexpr std::string_view minutes_english[] = {"{} minute", "{} minutes"};
inline constexpr std::string_view minutes_thai[] = {"{} นาที"};
inline constexpr PluralText minutes{std::span<const std::string_view>(minutes_english),
    std::span<const std::string_view>(minutes_thai)};
inline constexpr std::string_view hours_english[] = {"{} hour", "{} hours"};
inline constexpr std::string_view hours_thai[] = {"{} ชั่วโมง"};
inline constexpr PluralText hours{std::span<const std::string_view>(hours_english),
    std::span<const std::string_view>(hours_thai)};
// There is no Thai side, so pick_text returns the English pattern for both languages. It joins two
// finished texts with one space, and any punctuation has to come with them.
inline constexpr TextPair join_two{"{} {}", nullptr};
inline constexpr TextPair archive_remaining{"Archive remaining: {}", "ไฟล์บีบอัดที่เหลือ: {}"};
inline constexpr TextPair destination{"Destination: {}", "ปลายทาง: {}"};
inline constexpr TextPair verifying_every_entry{"Verifying every entry. No files are written.",
                                                "กำลังตรวจทุกรายการ ไม่มีการเขียนไฟล์"};
inline constexpr TextPair converting_back{"Converting it back to a standard archive. Extracted files are kept.",
                                          "กำลังแปลงกลับเป็นไฟล์บีบอัดปกติ ไฟล์ที่แตกออกมาแล้วจะยังอยู่"};
inline constexpr TextPair required_available{"Required: {}. Available: {}.", "ต้องใช้: {} ว่าง: {}"};
inline constexpr TextPair extracting_name{"Extracting {}", "กำลังแตกไฟล์ {}"};
inline constexpr TextPair extraction_paused{"Extraction paused", "หยุดแตกไฟล์ชั่วคราว"};
inline constexpr TextPair extraction_complete{"Extraction complete", "แตกไฟล์เสร็จแล้ว"};
inline constexpr TextPair extraction_failed{"Extraction failed", "แตกไฟล์ไม่สำเร็จ"};
inline constexpr TextPair insufficient_disk_space{"Insufficient disk space", "พื้นที่ดิสก์ไม่พอ"};
inline constexpr TextPair testing_name{"Testing {}", "กำลังทดสอบ {}"};
inline constexpr TextPair test_complete{"Test complete", "ทดสอบเสร็จแล้ว"};
inline constexpr TextPair test_failed{"Test failed", "ทดสอบไม่ผ่าน"};
inline constexpr TextPair restoring_name{"Restoring {}", "กำลังกู้คืน {}"};
inline constexpr TextPair restore_complete{"Restore complete", "กู้คืนเสร็จแล้ว"};
inline constexpr TextPair restore_failed{"Restore failed", "กู้คืนไม่สำเร็จ"};
inline constexpr TextPair verifying_before_extracting{"Verifying archive before extracting…",
                                                      "กำลังตรวจไฟล์บีบอัดก่อนแตกไฟล์…"};
inline constexpr TextPair pausing_after_batch{"Pausing after the current batch…", "หยุดชั่วคราวหลังชุดนี้เสร็จ…"};
inline constexpr TextPair progress_saved_resume_later{
    "Progress is saved. The extraction can be resumed now or later.",
    "บันทึกความคืบหน้าแล้ว แตกไฟล์ต่อได้ทันทีหรือภายหลัง"};
inline constexpr TextPair progress_saved_resumable{"Progress is saved; the extraction can be resumed.",
                                                   "บันทึกความคืบหน้าแล้ว แตกไฟล์ต่อได้"};
inline constexpr TextPair all_extracted_kept{"All entries were extracted. The archive was kept.",
                                             "แตกไฟล์ครบทุกรายการแล้ว เก็บไฟล์บีบอัดไว้"};
inline constexpr TextPair all_extracted_removed{"All entries were extracted. The archive was removed.",
                                                "แตกไฟล์ครบทุกรายการแล้ว ลบไฟล์บีบอัดแล้ว"};
inline constexpr TextPair selected_extracted_kept{"The selected entries were extracted. The archive was kept.",
                                                  "แตกรายการที่เลือกแล้ว เก็บไฟล์บีบอัดไว้"};
inline constexpr TextPair insufficient_space_more{"Insufficient disk space. {} more is required.",
                                                  "พื้นที่ดิสก์ไม่พอ ต้องการเพิ่มอีก {}"};
inline constexpr TextPair extraction_cancelled{"Extraction cancelled. The archive was not modified.",
                                               "ยกเลิกการแตกไฟล์แล้ว ไม่มีการแก้ไขไฟล์บีบอัด"};
inline constexpr TextPair test_cancelled{"Test cancelled. The archive was not modified.",
                                         "ยกเลิกการทดสอบแล้ว ไม่มีการแก้ไขไฟล์บีบอัด"};
// The singular writes its 1 into the text and has no place for the argument, so a number passed
// with it does not appear. The plural takes the number, which can be grouped text such as "1,234".
inline constexpr std::string_view test_passed_english[] = {
    "Test passed: 1 entry verified.",
    "Test passed: {} entries verified."
};
inline constexpr std::string_view test_passed_thai[] = {"ทดสอบผ่าน ตรวจแล้ว {} รายการ"};
inline constexpr PluralText test_passed{std::span<const std::string_view>(test_passed_english),
    std::span<const std::string_view>(test_passed_thai)};
// Made to be set into another sentence: with 1 entry, archive_restored reads "It contains the 1
// entry not yet extracted."
inline constexpr std::string_view the_entries_english[] = {"the 1 entry", "the {} entries"};
inline constexpr std::string_view the_entries_thai[] = {"{} รายการ"};
inline constexpr PluralText the_entries{std::span<const std::string_view>(the_entries_english),
    std::span<const std::string_view>(the_entries_thai)};
inline constexpr TextPair progress_discarded{
    "Extraction progress discarded. The archive was not modified. Extracted files remain in {}.",
    "ยกเลิกความคืบหน้าแล้ว ไม่มีการแก้ไขไฟล์บีบอัด ไฟล์ที่แตกออกมาแล้วยังอยู่ใน {}"};
// The first place takes a the_entries text and the second the folder.
inline constexpr TextPair archive_restored{
    "Archive restored. It contains {} not yet extracted. Extracted files remain in {}.",
    "คืนสภาพไฟล์บีบอัดแล้ว มี {} ที่ยังไม่ได้แตก ไฟล์ที่แตกออกมาแล้วยังอยู่ใน {}"};
// The places are numbered because the singular skips argument 0, the count, and still needs
// argument 1, the folder. With a plain {} the folder's place would take the count.
inline constexpr std::string_view replaced_files_remain_english[] = {
    "1 replaced file remains in {1}, since the file extracted at its path is no longer in the archive.",
    "{0} replaced files remain in {1}, since the files extracted at their paths are no longer in the archive."
};
inline constexpr std::string_view replaced_files_remain_thai[] = {
    "ไฟล์ที่ถูกแทนที่ {0} ไฟล์ยังอยู่ใน {1} เนื่องจากไฟล์ที่แตกออกมาในตำแหน่งนั้นไม่ได้อยู่ในไฟล์บีบอัดแล้ว"
};
inline constexpr PluralText replaced_files_remain{std::span<const std::string_view>(replaced_files_remain_english),
    std::span<const std::string_view>(replaced_files_remain_thai)};
inline constexpr TextPair archive_n_of_m{"Archive {} of {}", "ไฟล์บีบอัดที่ {} จาก {}"};
inline constexpr TextPair all_archives_completed{"All {} archives completed.", "เสร็จทั้ง {} ไฟล์บีบอัดแล้ว"};
// Argument 2, the archives not yet started, is the number that has to choose the form: for archive
// 2 of 3, one is left and the singular writes it out; for 2 of 5 the plural gives 3.
inline constexpr std::string_view archives_not_started_english[] = {
    "Archive {0} of {1}. 1 more archive has not started.",
    "Archive {0} of {1}. {2} more archives have not started."
};
inline constexpr std::string_view archives_not_started_thai[] = {"ไฟล์บีบอัดที่ {0} จาก {1} ยังไม่เริ่มอีก {2} ไฟล์"};
inline constexpr PluralText archives_not_started{std::span<const std::string_view>(archives_not_started_english),
    std::span<const std::string_view>(archives_not_started_thai)};

// Disk-space records.
inline constexpr TextPair no_entries_remaining{"No entries remaining", "ไม่มีรายการเหลือ"};
// The argument is a sentence without its full stop, since the English text adds one, as in "No
// entries remaining. Turn off …". The quoted words name an option by its label, so the two have to
// be changed together.
inline constexpr TextPair turn_off_removing{
    "{}. Turn off \"Remove the archive during extraction\" to extract it and keep the archive.",
    "{} ปิดตัวเลือก \"ลบไฟล์บีบอัดทีละส่วนระหว่างแตกไฟล์\" เพื่อแตกไฟล์โดยเก็บไฟล์บีบอัดไว้"};

// Replace-or-skip prompt.
inline constexpr TextPair file_exists_in{"'{}' already exists in {}.", "มี '{}' อยู่ใน {} แล้ว"};
// The English singular carries no number: one file gives "the next file", four give "the next 4
// files".
inline constexpr std::string_view next_files_same_english[] = {
    "Do the same for the next file",
    "Do the same for the next {} files"
};
inline constexpr std::string_view next_files_same_thai[] = {"ทำแบบเดียวกันกับอีก {} ไฟล์ถัดไป"};
inline constexpr PluralText next_files_same{std::span<const std::string_view>(next_files_same_english),
    std::span<const std::string_view>(next_files_same_thai)};
// For a job that removes the archive: the copy of a skipped entry is then lost with it. The other
// explanation leaves that out, because a kept archive still has the copy.
inline constexpr TextPair replace_explanation_removed{
    "Replace deletes the existing file when the extraction completes. Skip keeps it, and the archive's copy is not "
    "kept. Keep both keeps it and adds the archive's copy with a number after its name.",
    "ถ้าเลือกแทนที่ ไฟล์เดิมจะถูกลบเมื่อแตกไฟล์เสร็จ ถ้าเลือกข้าม จะเก็บไฟล์เดิมไว้และไม่เก็บสำเนาจากไฟล์บีบอัด "
    "ถ้าเลือกเก็บทั้งสองไฟล์ จะเก็บไฟล์เดิมไว้และเพิ่มสำเนาจากไฟล์บีบอัดโดยต่อท้ายชื่อด้วยตัวเลข"};
inline constexpr TextPair replace_explanation_kept{
    "Replace deletes the existing file when the extraction completes. Skip keeps it. Keep both keeps it and adds the "
    "archive's copy with a number after its name.",
    "ถ้าเลือกแทนที่ ไฟล์เดิมจะถูกลบเมื่อแตกไฟล์เสร็จ ถ้าเลือกข้าม จะเก็บไฟล์เดิมไว้ "
    "ถ้าเลือกเก็บทั้งสองไฟล์ จะเก็บไฟล์เดิมไว้และเพิ่มสำเนาจากไฟล์บีบอัดโดยต่อท้ายชื่อด้วยตัวเลข"};

}  // namespace texts

}  // namespace vantrel::gui
