// The texts of the Add window (making an archive from chosen files).
#pragma once

#include "gui/texts/text_pair.h"

#include <string_view>

namespace vantrel::gui::add_window {

// Pairs each English text of the window with its Thai one under a key, as constants that C++ can
// name directly. Texts with "{}" wait for fill_placeholders to put in a value, and the last one
// comes in forms that depend on a number. The constants are gathered into add_window_texts, so a
// new one has to be listed there as well.
inline constexpr NamedText title{"add_title", {"Add to archive", "เพิ่มเข้าไฟล์บีบอัด"}};
inline constexpr NamedText archive_name{"add_archive_name", {"Archive name", "ชื่อไฟล์บีบอัด"}};
inline constexpr NamedText save_in{"add_save_in", {"Save in", "บันทึกที่"}};
inline constexpr NamedText format{"add_format", {"Format", "รูปแบบ"}};
inline constexpr NamedText compression{"add_compression", {"Compression", "การบีบอัด"}};
inline constexpr NamedText password{"add_password", {"Password", "รหัสผ่าน"}};
// The Thai says "not compressed", the effect, rather than a word for storing.
inline constexpr NamedText store{"add_store", {"Store", "ไม่บีบอัด"}};
inline constexpr NamedText fast{"add_fast", {"Fast", "เร็ว"}};
inline constexpr NamedText normal{"add_normal", {"Normal", "ปกติ"}};
// The Thai says "smallest": best by size, not by speed.
inline constexpr NamedText best{"add_best", {"Best", "เล็กที่สุด"}};
inline constexpr NamedText no_password_here{"add_no_password_here",
                                            {"Not available for this format", "รูปแบบนี้ใส่รหัสผ่านไม่ได้"}};
// This key has no "add_" prefix, unlike the others here; a lookup has to use it as it stands.
inline constexpr NamedText create_archive{"create_archive", {"Create archive", "สร้างไฟล์บีบอัด"}};
inline constexpr NamedText adding_files{"add_adding_files", {"Adding files…", "กำลังเพิ่มไฟล์…"}};
inline constexpr NamedText archive_created{"add_archive_created", {"Archive created", "สร้างไฟล์บีบอัดแล้ว"}};
inline constexpr NamedText archive_not_created{"add_archive_not_created",
                                               {"The archive was not created", "สร้างไฟล์บีบอัดไม่สำเร็จ"}};
// The reason follows the colon in both languages, so it must read well at the end of a sentence.
inline constexpr NamedText cannot_write{"add_cannot_write", {"The archive cannot be written: {}", "เขียนไฟล์บีบอัดไม่ได้: {}"}};
// Out of memory, for the file being compressed when it ran out, or for the archive.
inline constexpr NamedText no_memory_for_file{
    "add_no_memory_for_file",
    {"There is not enough memory to compress {}. Close other programs and try again.",
     "หน่วยความจำไม่พอสำหรับบีบอัด {} ปิดโปรแกรมอื่นแล้วลองอีกครั้ง"}};
inline constexpr NamedText no_memory{
    "add_no_memory",
    {"There is not enough memory to make the archive. Close other programs and try again.",
     "หน่วยความจำไม่พอสำหรับสร้างไฟล์บีบอัด ปิดโปรแกรมอื่นแล้วลองอีกครั้ง"}};
// The 30 is written into both languages and not passed in, so a new limit means changing both
// texts.
inline constexpr NamedText taken_over{
    "add_taken_over",
    {"This add stopped answering for more than 30 seconds, so another add took over its files: {}",
     "การเพิ่มนี้ไม่ตอบสนองนานกว่า 30 วินาที การเพิ่มอีกรายการจึงรับไฟล์เหล่านี้ไปแทน: {}"}};
// The singular leaves the number out; the plural needs the count itself, as "{n}" does not read
// the arguments.
inline constexpr std::string_view changed_while_read_english[] = {
    "This file changed while it was read, so the archive may not hold it as it is now:",
    "These {n} files changed while they were read, so the archive may not hold them as they are now:"};
// The single Thai form also serves 1, and then shows that number.
inline constexpr std::string_view changed_while_read_thai[] = {
    "มี {n} ไฟล์ที่เปลี่ยนไประหว่างที่อ่าน ไฟล์บีบอัดจึงอาจเก็บไฟล์เหล่านั้นไว้ไม่ตรงกับที่เป็นอยู่ตอนนี้:"};
inline constexpr NamedPlural changed_while_read{
    "add_changed_while_read", {PluralForms(changed_while_read_english), PluralForms(changed_while_read_thai)}};
// "open_folder", "back" and "close" are the task window's buttons, shared.

}  // namespace vantrel::gui::add_window

namespace vantrel::gui {

extern const TextTable add_window_texts;

}  // namespace vantrel::gui
