// The texts of the shared parts and of the controllers' text functions.
// Keys are what the markup looks texts up by; C++ uses the constants.
#pragma once

#include "gui/texts/text_pair.h"

#include <string_view>

namespace vantrel::gui::foundation {

// Names the shared texts once, each as a key with its English and Thai wording, and leaves filling
// in values to fill_placeholders. Simple texts are one pair; texts that depend on a number come as
// arrays of forms, which forms() turns into PluralForms, so that the length of each array says how
// many forms a language has. An array must stand above the plural that uses it. Some sentences
// expect a ready phrase as an argument, so that phrase has to be filled first.
constexpr PluralForms forms(std::span<const std::string_view> list) {
    return list;
}

// Controllers' texts.
inline constexpr NamedText archive_n_of_m{"archive_n_of_m", {"Archive {} of {}", "ไฟล์บีบอัดที่ {} จาก {}"}};
inline constexpr NamedText all_archives_completed{"all_archives_completed",
                                                  {"All {} archives completed.", "เสร็จทั้ง {} ไฟล์บีบอัดแล้ว"}};
// Takes an amount, then a time, both with their units: "5 MB" and "2 minutes" give "5 MB/s, 2
// minutes remaining".
inline constexpr NamedText rate_remaining{"rate_remaining", {"{}/s, {} remaining", "{}/วินาที เหลืออีก {}"}};
// Needed comes first, available second; swapped arguments would still read well and state the
// opposite.
inline constexpr NamedText required_available{"required_available",
                                              {"Required: {}. Available: {}.", "ต้องใช้: {} ว่าง: {}"}};
// The kind comes first in English and last in Thai: "ZIP" gives "ZIP archive" and "ไฟล์ ZIP".
inline constexpr NamedText archive_kind{"archive_kind", {"{} archive", "ไฟล์ {}"}};
inline constexpr NamedText n_of_m{"n_of_m", {"{} of {}", "{} จาก {}"}};
inline constexpr NamedText insufficient_space{
    "insufficient_space", {"Insufficient disk space. {} more is required.", "พื้นที่ดิสก์ไม่พอ ต้องการเพิ่มอีก {}"}};
// Counts files, not bytes: a disk can have free space and still no room for more files. Room comes
// first, need second, in both languages.
inline constexpr NamedText too_many_files{
    "too_many_files",
    {"Insufficient disk space: the disk has room for {} more files; the archive needs {}.",
     "พื้นที่ดิสก์ไม่พอ ดิสก์สร้างไฟล์ได้อีก {} ไฟล์ แต่ไฟล์บีบอัดต้องใช้ {} ไฟล์"}};
// The percent sign is part of the text, so the argument is the bare number, such as "40".
inline constexpr NamedText reading_archive_percent{"reading_archive_percent",
                                                   {"Reading archive… {}%", "กำลังอ่านไฟล์บีบอัด… {}%"}};
// Name first, folder second. The quotes are part of the text, so the name is passed without them.
inline constexpr NamedText file_exists_in{"file_exists_in", {"'{}' already exists in {}.", "มี '{}' อยู่ใน {} แล้ว"}};
inline constexpr NamedText destination{"destination", {"Destination: {}", "ปลายทาง: {}"}};
// The argument is a finished message without its full stop, which the English adds. The quoted
// option must match remove_archive_option word for word in each language, or the user looks for a
// label that is not there.
inline constexpr NamedText turn_off_remove{
    "turn_off_remove",
    {"{}. Turn off \"Remove the archive during extraction\" to extract it and keep the archive.",
     "{} ปิดตัวเลือก \"ลบไฟล์บีบอัดทีละส่วนระหว่างแตกไฟล์\" เพื่อแตกไฟล์โดยเก็บไฟล์บีบอัดไว้"}};
inline constexpr NamedText in_remaining{"in_remaining", {"{} in {} remaining", "{} ใน {} ที่เหลือ"}};
inline constexpr NamedText archive_remaining{"archive_remaining", {"Archive remaining: {}", "ไฟล์บีบอัดที่เหลือ: {}"}};
inline constexpr NamedText uncompressed{"uncompressed", {"{} uncompressed", "{} หลังแตกไฟล์"}};
// Both languages join with one space; going through a text lets a language use another order or
// mark without a change in C++.
inline constexpr NamedText join_two{"join_two", {"{} {}", "{} {}"}};
inline constexpr NamedText progress_discarded{
    "progress_discarded",
    {"Extraction progress discarded. The archive was not modified. Extracted files remain in {}.",
     "ยกเลิกความคืบหน้าแล้ว ไม่มีการแก้ไขไฟล์บีบอัด ไฟล์ที่แตกออกมาแล้วยังอยู่ใน {}"}};
// The first argument is a counted phrase with its noun, such as "3 entries" from the entries text;
// a bare "3" would leave the sentence without one.
inline constexpr NamedText archive_restored{
    "archive_restored",
    {"Archive restored. It contains {} not yet extracted. Extracted files remain in {}.",
     "คืนสภาพไฟล์บีบอัดแล้ว มี {} ที่ยังไม่ได้แตก ไฟล์ที่แตกออกมาแล้วยังอยู่ใน {}"}};
// Differs from replace_explanation in one point: after Skip the archive's copy is not kept. Both
// name the buttons by the wording of replace, skip and keep_both, so a renamed button means
// changing these sentences too.
inline constexpr NamedText replace_explanation_copy_lost{
    "replace_explanation_copy_lost",
    {"Replace deletes the existing file when the extraction completes. Skip keeps it, and the archive's copy is not "
     "kept. Keep both keeps it and adds the archive's copy with a number after its name.",
     "ถ้าเลือกแทนที่ ไฟล์เดิมจะถูกลบเมื่อแตกไฟล์เสร็จ ถ้าเลือกข้าม จะเก็บไฟล์เดิมไว้และไม่เก็บสำเนาจากไฟล์บีบอัด "
     "ถ้าเลือกเก็บทั้งสองไฟล์ จะเก็บไฟล์เดิมไว้และเพิ่มสำเนาจากไฟล์บีบอัดโดยต่อท้ายชื่อด้วยตัวเลข"}};
// Adjacent pieces of a string are joined as they stand, so the space at the end of a piece is what
// separates the words.
inline constexpr NamedText replace_explanation{
    "replace_explanation",
    {"Replace deletes the existing file when the extraction completes. Skip keeps it. Keep both keeps it and adds "
     "the archive's copy with a number after its name.",
     "ถ้าเลือกแทนที่ ไฟล์เดิมจะถูกลบเมื่อแตกไฟล์เสร็จ ถ้าเลือกข้าม จะเก็บไฟล์เดิมไว้ "
     "ถ้าเลือกเก็บทั้งสองไฟล์ จะเก็บไฟล์เดิมไว้และเพิ่มสำเนาจากไฟล์บีบอัดโดยต่อท้ายชื่อด้วยตัวเลข"}};
inline constexpr NamedText all_extracted_kept{
    "all_extracted_kept",
    {"All entries were extracted. The archive was kept.", "แตกไฟล์ครบทุกรายการแล้ว เก็บไฟล์บีบอัดไว้"}};
inline constexpr NamedText all_extracted_removed{
    "all_extracted_removed",
    {"All entries were extracted. The archive was removed.", "แตกไฟล์ครบทุกรายการแล้ว ลบไฟล์บีบอัดแล้ว"}};
inline constexpr NamedText select_destination_folder{"select_destination_folder",
                                                     {"Select destination folder", "เลือกโฟลเดอร์ปลายทาง"}};

// Job status titles.
inline constexpr NamedText restore_complete{"restore_complete", {"Restore complete", "กู้คืนเสร็จแล้ว"}};
inline constexpr NamedText restore_failed{"restore_failed", {"Restore failed", "กู้คืนไม่สำเร็จ"}};
// The running titles, this one, testing and extracting, take a name; the finished ones stand alone
// and need no argument.
inline constexpr NamedText restoring{"restoring", {"Restoring {}", "กำลังกู้คืน {}"}};
inline constexpr NamedText test_complete{"test_complete", {"Test complete", "ทดสอบเสร็จแล้ว"}};
inline constexpr NamedText test_failed{"test_failed", {"Test failed", "ทดสอบไม่ผ่าน"}};
inline constexpr NamedText testing{"testing", {"Testing {}", "กำลังทดสอบ {}"}};
inline constexpr NamedText extraction_complete{"extraction_complete", {"Extraction complete", "แตกไฟล์เสร็จแล้ว"}};
inline constexpr NamedText extraction_failed{"extraction_failed", {"Extraction failed", "แตกไฟล์ไม่สำเร็จ"}};
inline constexpr NamedText extraction_paused{"extraction_paused", {"Extraction paused", "หยุดแตกไฟล์ชั่วคราว"}};
// A title without an amount; insufficient_space, with a similar name, is the sentence that says
// how much is missing.
inline constexpr NamedText insufficient_disk_space{"insufficient_disk_space",
                                                   {"Insufficient disk space", "พื้นที่ดิสก์ไม่พอ"}};
inline constexpr NamedText extracting{"extracting", {"Extracting {}", "กำลังแตกไฟล์ {}"}};

// Language choice and the context-menu option.
inline constexpr NamedText use_system_language{"use_system_language", {"Use the system language", "ใช้ภาษาของระบบ"}};
inline constexpr NamedText file_manager_menu_option{
    "file_manager_menu_option", {"Show in the file manager's context menu", "แสดงในเมนูคลิกขวาของตัวจัดการไฟล์"}};

// Settings choice rows.
inline constexpr NamedText close_when_done_option{
    "close_when_done_option",
    {"Close the progress window when extraction completes", "ปิดหน้าต่างความคืบหน้าเมื่อแตกไฟล์เสร็จ"}};
inline constexpr NamedText remove_archive_option{
    "remove_archive_option", {"Remove the archive during extraction", "ลบไฟล์บีบอัดทีละส่วนระหว่างแตกไฟล์"}};
inline constexpr NamedText verify_first_option{"verify_first_option",
                                               {"Verify archive before extracting", "ตรวจไฟล์บีบอัดก่อนแตกไฟล์"}};

// Path fields.
inline constexpr NamedText default_destination{"default_destination",
                                               {"Default destination", "โฟลเดอร์ปลายทางเริ่มต้น"}};
inline constexpr NamedText no_folder_chosen{"no_folder_chosen", {"No folder chosen", "ยังไม่ได้เลือกโฟลเดอร์"}};
inline constexpr NamedText browse{"browse", {"Browse…", "เลือก…"}};
inline constexpr NamedText settings_file{"settings_file", {"Settings file", "ไฟล์การตั้งค่า"}};

// Settings tabs.
inline constexpr NamedText tab_general{"tab_general", {"General", "ทั่วไป"}};
inline constexpr NamedText tab_extraction{"tab_extraction", {"Extraction", "การแตกไฟล์"}};
inline constexpr NamedText tab_integration{"tab_integration", {"Integration", "การเชื่อมต่อกับระบบ"}};
inline constexpr NamedText tab_advanced{"tab_advanced", {"Advanced", "ขั้นสูง"}};

// What a busy gauge reads as its value: work whose length is not known yet.
inline constexpr NamedText gauge_under_way{"gauge_under_way", {"In progress", "กำลังดำเนินการ"}};

// Replace-or-skip and password dialogs.
inline constexpr NamedText replace_or_skip_title{"replace_or_skip_title", {"Replace or skip files", "แทนที่หรือข้ามไฟล์"}};
inline constexpr NamedText cancel{"cancel", {"Cancel", "ยกเลิก"}};
inline constexpr NamedText keep_both{"keep_both", {"Keep both", "เก็บทั้งสองไฟล์"}};
inline constexpr NamedText skip{"skip", {"Skip", "ข้าม"}};
inline constexpr NamedText replace{"replace", {"Replace", "แทนที่"}};
inline constexpr NamedText password_required{"password_required", {"Password required", "ต้องใช้รหัสผ่าน"}};
inline constexpr NamedText enter_password_for{"enter_password_for",
                                              {"Enter the password for {}.", "กรอกรหัสผ่านของ {}"}};
inline constexpr NamedText incorrect_password{"incorrect_password", {"Incorrect password.", "รหัสผ่านไม่ถูกต้อง"}};

// English in both languages.
inline constexpr NamedText gigabytes{"gigabytes", {"GB", nullptr}};
// A null Thai side marks a text with no Thai wording, so code that reads the Thai side directly
// has to allow for null. A later translation replaces just the nullptr.
inline constexpr NamedText undo{"undo", {"Undo", nullptr}};
inline constexpr NamedText redo{"redo", {"Redo", nullptr}};
inline constexpr NamedText cut{"cut", {"Cut", nullptr}};
inline constexpr NamedText copy{"copy", {"Copy", nullptr}};
inline constexpr NamedText paste{"paste", {"Paste", nullptr}};
inline constexpr NamedText select_all{"select_all", {"Select All", nullptr}};

// Plural texts: English singular and plural, then the one Thai form.
inline constexpr std::string_view hours_english[] = {"{} hour", "{} hours"};
inline constexpr std::string_view hours_thai[] = {"{} ชั่วโมง"};
// The number is an argument, not "{n}", so the caller can format it first. It is needed both to
// choose the form and to fill it: 1 gives "1 hour", 3 gives "3 hours".
inline constexpr NamedPlural hours{"hours", {forms(hours_english), forms(hours_thai)}};

inline constexpr std::string_view minutes_english[] = {"{} minute", "{} minutes"};
inline constexpr std::string_view minutes_thai[] = {"{} นาที"};
inline constexpr NamedPlural minutes{"minutes", {forms(minutes_english), forms(minutes_thai)}};

inline constexpr std::string_view seconds_english[] = {"{} second", "{} seconds"};
inline constexpr std::string_view seconds_thai[] = {"{} วินาที"};
inline constexpr NamedPlural seconds{"seconds", {forms(seconds_english), forms(seconds_thai)}};

inline constexpr std::string_view entries_english[] = {"{} entry", "{} entries"};
// Used by the_entries as well, so a new wording here changes that text too.
inline constexpr std::string_view entries_thai[] = {"{} รายการ"};
inline constexpr NamedPlural entries{"entries", {forms(entries_english), forms(entries_thai)}};

// The singular writes its 1 out, so the argument goes unused there; fill_placeholders ignores
// arguments that no placeholder names.
inline constexpr std::string_view the_entries_english[] = {"the 1 entry", "the {} entries"};
inline constexpr NamedPlural the_entries{"the_entries", {forms(the_entries_english), forms(entries_thai)}};

inline constexpr std::string_view items_selected_english[] = {
    "{} item selected. Extracting the selection keeps the archive unchanged.",
    "{} items selected. Extracting the selection keeps the archive unchanged."};
inline constexpr std::string_view items_selected_thai[] = {"เลือกแล้ว {} รายการ การแตกไฟล์ที่เลือกจะไม่แก้ไขไฟล์บีบอัด"};
inline constexpr NamedPlural items_selected{"items_selected",
                                            {forms(items_selected_english), forms(items_selected_thai)}};

inline constexpr std::string_view test_passed_english[] = {"Test passed: 1 entry verified.",
                                                           "Test passed: {} entries verified."};
inline constexpr std::string_view test_passed_thai[] = {"ทดสอบผ่าน ตรวจแล้ว {} รายการ"};
inline constexpr NamedPlural test_passed{"test_passed", {forms(test_passed_english), forms(test_passed_thai)}};

// The singular says "the next file" with no number, while the Thai form shows the number even for
// 1.
inline constexpr std::string_view next_files_same_english[] = {"Do the same for the next file",
                                                               "Do the same for the next {} files"};
inline constexpr std::string_view next_files_same_thai[] = {"ทำแบบเดียวกันกับอีก {} ไฟล์ถัดไป"};
inline constexpr NamedPlural next_files_same{"next_files_same",
                                             {forms(next_files_same_english), forms(next_files_same_thai)}};

// The third number, of archives still waiting, decides the form, not the first two: 2, 5 and 3
// give "Archive 2 of 5. 3 more archives have not started." With 4, 5 and 1 the third argument is
// not used, as the singular has its 1 written out.
inline constexpr std::string_view archives_not_started_english[] = {
    "Archive {} of {}. 1 more archive has not started.", "Archive {} of {}. {} more archives have not started."};
inline constexpr std::string_view archives_not_started_thai[] = {"ไฟล์บีบอัดที่ {} จาก {} ยังไม่เริ่มอีก {} ไฟล์"};
inline constexpr NamedPlural archives_not_started{
    "archives_not_started", {forms(archives_not_started_english), forms(archives_not_started_thai)}};

// The singular names the folder, its second argument, as "{1}".
inline constexpr std::string_view replaced_files_left_english[] = {
    "1 replaced file remains in {1}, since the file extracted at its path is no longer in the archive.",
    "{} replaced files remain in {}, since the files extracted at their paths are no longer in the archive."};
// Number first, folder second, the order the English plural has, so one argument list serves all
// three forms.
inline constexpr std::string_view replaced_files_left_thai[] = {
    "ไฟล์ที่ถูกแทนที่ {} ไฟล์ยังอยู่ใน {} เนื่องจากไฟล์ที่แตกออกมาในตำแหน่งนั้นไม่ได้อยู่ในไฟล์บีบอัดแล้ว"};
// With the arguments "1" and "/data", "{1}" reads index 1 and gives "/data". A plain "{}" in the
// singular would take the first argument and put the "1" where the folder belongs.
inline constexpr NamedPlural replaced_files_left{
    "replaced_files_left", {forms(replaced_files_left_english), forms(replaced_files_left_thai)}};

// The names of the files set aside, then their folder.
inline constexpr std::string_view replaced_files_changed_english[] = {
    "{} stays in {}: the file extracted at its path was changed since, so both are kept.",
    "{} stay in {}: the files extracted at their paths were changed since, so both copies of each are kept."};
inline constexpr std::string_view replaced_files_changed_thai[] = {
    "{} ยังอยู่ใน {} เนื่องจากไฟล์ที่แตกออกมาในตำแหน่งนั้นถูกแก้ไขภายหลัง จึงเก็บไว้ทั้งสองไฟล์"};
// The count only decides the form and does not show in it: one name goes with "stays", two or more
// with "stay". Several names have to be joined into one argument beforehand, since the folder must
// be the second.
inline constexpr NamedPlural replaced_files_changed{
    "replaced_files_changed", {forms(replaced_files_changed_english), forms(replaced_files_changed_thai)}};

}  // namespace vantrel::gui::foundation

namespace vantrel::gui {

extern const TextTable foundation_texts;

}  // namespace vantrel::gui
