// The texts of the settings window, its pages and its reset confirmation.
#pragma once

#include "gui/texts/text_pair.h"

namespace vantrel::gui::settings_window {

// The namespace keeps short names such as title and reset apart from others, while their keys are
// more specific: settings_title here, reset_confirm for the button.
inline constexpr NamedText title{"settings_title", {"Settings", "ตั้งค่า"}};

// General page.
inline constexpr NamedText language_title{"language_title", {"Language", "ภาษา"}};
inline constexpr NamedText appearance_title{"appearance_title", {"Appearance", "รูปลักษณ์"}};
// The hint that explains this choice is appearance_hint; the light and dark choices have hints
// named after them.
inline constexpr NamedText appearance_system{"appearance_system", {"System", "ตามระบบ"}};
inline constexpr NamedText appearance_light{"appearance_light", {"Light", "สว่าง"}};
inline constexpr NamedText appearance_dark{"appearance_dark", {"Dark", "มืด"}};
inline constexpr NamedText appearance_hint{
    "appearance_hint",
    {"System follows the light or dark setting of the operating system.",
     "ค่าระบบจะตามโหมดสว่างหรือมืดของระบบปฏิบัติการ"}};
inline constexpr NamedText appearance_light_hint{
    "appearance_light_hint",
    {"The windows stay light, whatever the operating system is set to.",
     "หน้าต่างจะเป็นโหมดสว่างเสมอ ไม่ว่าระบบปฏิบัติการจะตั้งไว้อย่างไร"}};
inline constexpr NamedText appearance_dark_hint{
    "appearance_dark_hint",
    {"The windows stay dark, whatever the operating system is set to.",
     "หน้าต่างจะเป็นโหมดมืดเสมอ ไม่ว่าระบบปฏิบัติการจะตั้งไว้อย่างไร"}};
inline constexpr NamedText after_extracting_title{"after_extracting_title", {"After extracting", "หลังแตกไฟล์เสร็จ"}};
inline constexpr NamedText after_extracting_nothing{"after_extracting_nothing", {"Do nothing", "ไม่ต้องทำอะไร"}};
inline constexpr NamedText after_extracting_open{"after_extracting_open", {"Open the folder", "เปิดโฟลเดอร์"}};
inline constexpr NamedText after_extracting_open_hint{
    "after_extracting_open_hint",
    {"The destination folder opens in the file manager when an extraction completes.",
     "โฟลเดอร์ปลายทางจะเปิดในตัวจัดการไฟล์เมื่อแตกไฟล์เสร็จ"}};
inline constexpr NamedText after_extracting_nothing_hint{
    "after_extracting_nothing_hint",
    {"The result is shown in the window and nothing else is opened.", "แสดงผลในหน้าต่างเท่านั้น ไม่เปิดอะไรเพิ่ม"}};
// Two limits: it concerns the window opened from the right-click menu, not the main window, and it
// does not act after a test, a pause or a failure, where the window stays so that the result can
// be read.
inline constexpr NamedText close_when_done_hint{
    "close_when_done_hint",
    {"Applies to the window the right-click menu opens. A test, a pause or a failure keeps it open.",
     "ใช้กับหน้าต่างที่เมนูคลิกขวาเปิดขึ้น ถ้าทดสอบ หยุดชั่วคราว หรือเกิดข้อผิดพลาด หน้าต่างจะยังเปิดค้างไว้"}};

// Extraction page.
inline constexpr NamedText remove_archive_on_hint{
    "remove_archive_on_hint",
    {"The archive is removed progressively during extraction. An interrupted extraction can be resumed.",
     "ไฟล์บีบอัดจะถูกลบออกทีละส่วนระหว่างการแตกไฟล์ ถ้าหยุดกลางคัน สามารถทำต่อได้"}};
// Without removal, the archive and the extracted files exist side by side: a 4 GB archive that
// holds 10 GB of files needs the full 10 GB free. Both modes can be resumed, so resuming is not
// what sets them apart.
inline constexpr NamedText remove_archive_off_hint{
    "remove_archive_off_hint",
    {"The archive is kept unchanged, so space is required for all extracted files. An interrupted extraction can "
     "be resumed.",
     "ไฟล์บีบอัดจะไม่ถูกแก้ไข จึงต้องมีพื้นที่สำหรับไฟล์ที่แตกออกมาทั้งหมด ถ้าการแตกไฟล์ถูกขัดจังหวะ สามารถทำต่อได้"}};
// The check is a full read ahead of the extraction's own, hence the extra time. It gains most with
// progressive removal, as damage is found before any part of the archive is gone.
inline constexpr NamedText verify_first_hint{
    "verify_first_hint",
    {"Every entry is read and checked before anything is extracted or removed, which takes longer.",
     "อ่านและตรวจทุกรายการก่อนแตกไฟล์หรือลบไฟล์บีบอัด ใช้เวลานานขึ้น"}};
inline constexpr NamedText reserved_space_title{"reserved_space_title", {"Reserved space", "พื้นที่สำรอง"}};
// Begins with the unit so that it reads on from the number field, in place of a plain "GB". The
// Thai text starts the same way, so keep the unit first in both.
inline constexpr NamedText reserve_invalid_unit{
    "reserve_invalid_unit", {"GB. Enter a number, such as 2 or 0.5.", "GB กรอกตัวเลข เช่น 2 หรือ 0.5"}};
// With 50 GB free and 2 GB reserved, an extraction has 48 GB to use.
inline constexpr NamedText reserve_hint{
    "reserve_hint",
    {"Free space left untouched on the destination drive, so the system and other programs keep room to work.",
     "พื้นที่ว่างที่ไม่แตะต้องในไดรฟ์ปลายทาง เพื่อให้ระบบและโปรแกรมอื่นมีที่ทำงาน"}};
inline constexpr NamedText destination_next{"destination_next", {"Next to the archive", "ข้างไฟล์บีบอัด"}};
inline constexpr NamedText destination_folder{"destination_in_folder", {"Always in a folder", "ในโฟลเดอร์ที่เลือกเสมอ"}};
// Two cases, for a chosen folder D: photos.zip with a.jpg and b.jpg at its top goes to D/photos,
// while one whose entries all lie in trip goes to D/trip, not D/photos/trip. The quoted menu label
// has to match the menu's own wording in each language.
inline constexpr NamedText destination_folder_hint{
    "destination_folder_hint",
    {"Each archive is extracted into a folder named after it inside the chosen folder; one whose entries all lie "
     "in one folder brings that folder straight into the chosen folder. \"Extract here\" in the right-click menu "
     "still extracts next to the archive.",
     "แตกไฟล์แต่ละไฟล์บีบอัดลงในโฟลเดอร์ที่ตั้งชื่อตามไฟล์นั้น ภายในโฟลเดอร์ที่เลือก ถ้าทุกรายการอยู่ในโฟลเดอร์เดียว "
     "โฟลเดอร์นั้นจะอยู่ในโฟลเดอร์ที่เลือกโดยตรง ส่วน \"แตกที่นี่\" ในเมนูคลิกขวายังแตกไว้ข้างไฟล์บีบอัดเหมือนเดิม"}};
// The same two cases as destination_folder_hint, with the archive's own folder in place of the
// chosen one: photos.zip in E gives E/photos, or E/trip when all entries lie in trip.
inline constexpr NamedText destination_next_hint{
    "destination_next_hint",
    {"Each archive is extracted into a folder named after it, next to the archive. An archive whose entries all lie "
     "in one folder is extracted next to itself, as \"Extract here\" does, so that folder is not nested in another.",
     "แตกไฟล์แต่ละไฟล์บีบอัดลงในโฟลเดอร์ที่ตั้งชื่อตามไฟล์นั้น ไว้ข้างไฟล์บีบอัด ถ้าทุกรายการอยู่ในโฟลเดอร์เดียว "
     "จะแตกไว้ข้างไฟล์บีบอัดแบบเดียวกับ \"แตกที่นี่\" โฟลเดอร์นั้นจึงไม่ซ้อนอยู่ในอีกโฟลเดอร์"}};
inline constexpr NamedText existing_files_title{"existing_files_title",
                                                {"When a file already exists", "เมื่อมีไฟล์อยู่แล้ว"}};
inline constexpr NamedText existing_files_ask{"existing_files_ask", {"Ask", "ถาม"}};
// Until the extraction completes, old and new copies take up space together, and a job that stops
// half-way still has the old files.
inline constexpr NamedText existing_files_replace_hint{
    "existing_files_replace_hint",
    {"Existing files are replaced. The old copies are kept until the extraction completes, then deleted.",
     "แทนที่ไฟล์ที่มีอยู่ เก็บสำเนาเก่าไว้จนแตกไฟล์เสร็จ แล้วจึงลบ"}};
// The second half is a warning: if the archive is also removed, a skipped entry's version remains
// nowhere.
inline constexpr NamedText existing_files_skip_hint{
    "existing_files_skip_hint",
    {"Existing files are kept, and the archive's copies of them are not.", "เก็บไฟล์ที่มีอยู่ และไม่เก็บสำเนาจากไฟล์บีบอัด"}};
inline constexpr NamedText existing_files_ask_hint{
    "existing_files_ask_hint",
    {"Each file already in the destination is shown, with the choice to replace it, skip it or keep both.",
     "แสดงไฟล์ที่มีอยู่ในปลายทางทีละไฟล์ ให้เลือกว่าจะแทนที่ ข้าม หรือเก็บทั้งสองไฟล์"}};
inline constexpr NamedText select_default_destination{
    "select_default_destination", {"Select the default destination folder", "เลือกโฟลเดอร์ปลายทางเริ่มต้น"}};

// Integration page.
inline constexpr NamedText explorer_menu_option{"explorer_menu_option",
                                                {"Show in the Explorer context menu", "แสดงในเมนูคลิกขวาของ Explorer"}};
// Explorer is the file manager of Windows and Finder that of macOS, so one of the two options
// suits each of these platforms.
inline constexpr NamedText finder_menu_option{"finder_menu_option",
                                              {"Show in the Finder context menu", "แสดงในเมนูคลิกขวาของ Finder"}};
// Names neither file manager, so it serves both options.
inline constexpr NamedText context_menu_hint{
    "context_menu_hint",
    {"Adds Vantrel's extract and test entries to the right-click menu of archives.",
     "เพิ่มรายการแตกไฟล์และทดสอบของ Vantrel ในเมนูคลิกขวาของไฟล์บีบอัด"}};
inline constexpr NamedText context_menu_added{"context_menu_added",
                                              {"Context menu entries added.", "เพิ่มรายการในเมนูคลิกขวาแล้ว"}};
inline constexpr NamedText context_menu_removed{"context_menu_removed",
                                                {"Context menu entries removed.", "ลบรายการในเมนูคลิกขวาแล้ว"}};

// Advanced page and the reset confirmation.
inline constexpr NamedText show_in_explorer{"show_in_explorer", {"Show in Explorer", "แสดงใน Explorer"}};
inline constexpr NamedText show_in_finder{"show_in_finder", {"Show in Finder", "แสดงใน Finder"}};
// For platforms whose file manager has no single name, such as the Linux desktops.
inline constexpr NamedText show_in_file_manager{"show_in_file_manager",
                                                {"Show in the file manager", "แสดงในตัวจัดการไฟล์"}};
// "Here" needs the place of the settings file to be shown beside this line.
inline constexpr NamedText settings_file_hint{
    "settings_file_hint", {"Settings are saved here as soon as they change.", "บันทึกการตั้งค่าที่นี่ทันทีที่เปลี่ยน"}};
// The ellipsis announces the confirmation under reset_title, so the click alone changes nothing.
inline constexpr NamedText reset_all_settings{"reset_all_settings",
                                              {"Reset all settings…", "รีเซ็ตการตั้งค่าทั้งหมด…"}};
inline constexpr NamedText reset_hint{
    "reset_hint",
    {"Every setting returns to its default, including the language and the appearance.",
     "ทุกการตั้งค่ากลับเป็นค่าเริ่มต้น รวมถึงภาษาและรูปลักษณ์"}};
inline constexpr NamedText reset_title{"reset_title", {"Reset all settings?", "รีเซ็ตการตั้งค่าทั้งหมดหรือไม่"}};
// The confirmation adds what reset_hint leaves out, that the right-click menu stays as it is. Its
// entries are governed by their own option on the Integration page.
inline constexpr NamedText reset_explanation{
    "reset_explanation",
    {"The language, the appearance and every extraction setting return to their defaults. The right-click menu is "
     "not changed.",
     "ภาษา รูปลักษณ์ และการตั้งค่าการแตกไฟล์ทั้งหมดจะกลับเป็นค่าเริ่มต้น เมนูคลิกขวาจะไม่เปลี่ยน"}};
inline constexpr NamedText reset{"reset_confirm", {"Reset", "รีเซ็ต"}};

}  // namespace vantrel::gui::settings_window

namespace vantrel::gui {

extern const TextTable settings_window_texts;

}  // namespace vantrel::gui
