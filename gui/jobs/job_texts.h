// The (English, Thai) texts the job view, its status and the prompts show,
// chosen by the UI language index: 0 English, 1 Thai, anything else English.
// A pair whose Thai side is absent shows the English one.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::gui {

using UiLanguage = int;
inline constexpr UiLanguage english = 0;
inline constexpr UiLanguage thai = 1;

struct TextPair {
    std::string_view english;
    const char* thai = nullptr;  // null: the English text serves both languages
};

// The English form for a count of 1, the other form for any other count.
struct PluralPair {
    TextPair one;
    TextPair other;
};

std::string_view pick_text(const TextPair& pair, UiLanguage language);

template <typename... Args>
std::string fill_text(const TextPair& pair, UiLanguage language, Args&&... args) {
    return fmt::format(fmt::runtime(pick_text(pair, language)), std::forward<Args>(args)...);
}

// Counts that choose a plural form are capped like every count the texts take.
inline constexpr uint64_t max_text_count = 2'147'483'647;
int32_t capped_count(uint64_t count);

template <typename... Args>
std::string fill_plural(const PluralPair& pair, UiLanguage language, uint64_t count, Args&&... args) {
    return fill_text(capped_count(count) == 1 ? pair.one : pair.other, language, std::forward<Args>(args)...);
}

namespace texts {

// Job view and status.
inline constexpr TextPair checking_disk_space{"Checking disk space…", "กำลังตรวจพื้นที่ดิสก์…"};
inline constexpr TextPair reading_archive_percent{"Reading archive… {}%", "กำลังอ่านไฟล์บีบอัด… {}%"};
inline constexpr TextPair n_of_m{"{} of {}", "{} จาก {}"};
inline constexpr TextPair rate_remaining{"{}/s, {} remaining", "{}/วินาที เหลืออีก {}"};
inline constexpr TextPair waiting_for_disk{"Waiting for disk", "กำลังรอดิสก์"};
inline constexpr TextPair less_than_5_seconds{"less than 5 seconds", "น้อยกว่า 5 วินาที"};
inline constexpr PluralPair seconds{{"{} second", "{} วินาที"}, {"{} seconds", "{} วินาที"}};
inline constexpr PluralPair minutes{{"{} minute", "{} นาที"}, {"{} minutes", "{} นาที"}};
inline constexpr PluralPair hours{{"{} hour", "{} ชั่วโมง"}, {"{} hours", "{} ชั่วโมง"}};
inline constexpr TextPair join_two{"{} {}"};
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
inline constexpr PluralPair test_passed{{"Test passed: 1 entry verified.", "ทดสอบผ่าน ตรวจแล้ว {} รายการ"},
                                        {"Test passed: {} entries verified.", "ทดสอบผ่าน ตรวจแล้ว {} รายการ"}};
inline constexpr PluralPair the_entries{{"the 1 entry", "{} รายการ"}, {"the {} entries", "{} รายการ"}};
inline constexpr TextPair progress_discarded{
    "Extraction progress discarded. The archive was not modified. Extracted files remain in {}.",
    "ยกเลิกความคืบหน้าแล้ว ไม่มีการแก้ไขไฟล์บีบอัด ไฟล์ที่แตกออกมาแล้วยังอยู่ใน {}"};
inline constexpr TextPair archive_restored{
    "Archive restored. It contains {} not yet extracted. Extracted files remain in {}.",
    "คืนสภาพไฟล์บีบอัดแล้ว มี {} ที่ยังไม่ได้แตก ไฟล์ที่แตกออกมาแล้วยังอยู่ใน {}"};
inline constexpr PluralPair replaced_files_remain{
    {"1 replaced file remains in {1}, since the file extracted at its path is no longer in the archive.",
     "ไฟล์ที่ถูกแทนที่ {0} ไฟล์ยังอยู่ใน {1} เนื่องจากไฟล์ที่แตกออกมาในตำแหน่งนั้นไม่ได้อยู่ในไฟล์บีบอัดแล้ว"},
    {"{0} replaced files remain in {1}, since the files extracted at their paths are no longer in the archive.",
     "ไฟล์ที่ถูกแทนที่ {0} ไฟล์ยังอยู่ใน {1} เนื่องจากไฟล์ที่แตกออกมาในตำแหน่งนั้นไม่ได้อยู่ในไฟล์บีบอัดแล้ว"}};
inline constexpr TextPair archive_n_of_m{"Archive {} of {}", "ไฟล์บีบอัดที่ {} จาก {}"};
inline constexpr TextPair all_archives_completed{"All {} archives completed.", "เสร็จทั้ง {} ไฟล์บีบอัดแล้ว"};
inline constexpr PluralPair archives_not_started{
    {"Archive {0} of {1}. 1 more archive has not started.", "ไฟล์บีบอัดที่ {0} จาก {1} ยังไม่เริ่มอีก {2} ไฟล์"},
    {"Archive {0} of {1}. {2} more archives have not started.", "ไฟล์บีบอัดที่ {0} จาก {1} ยังไม่เริ่มอีก {2} ไฟล์"}};

// Replace-or-skip prompt.
inline constexpr TextPair file_exists_in{"'{}' already exists in {}.", "มี '{}' อยู่ใน {} แล้ว"};
inline constexpr PluralPair next_files_same{{"Do the same for the next file", "ทำแบบเดียวกันกับอีก {} ไฟล์ถัดไป"},
                                            {"Do the same for the next {} files", "ทำแบบเดียวกันกับอีก {} ไฟล์ถัดไป"}};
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
