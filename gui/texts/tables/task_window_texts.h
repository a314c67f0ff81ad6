// The texts of the task window and its parts: the action bar, the reserve
// note, the space header and explanation lines, and the password dialog.
#pragma once

#include "gui/texts/text_pair.h"

namespace vantrel::gui::task_window_lines {

// Each constant holds its key, then the English, then the Thai text, and the key repeats the
// constant's own name. C++ code can use the constant directly while find_text compares the key
// string, so renaming only one of the two leaves lookups by the other name behind.
inline constexpr NamedText restore_archive{"restore_archive", {"Restore archive", "กู้คืนไฟล์บีบอัด"}};
inline constexpr NamedText back{"back", {"Back", "ย้อนกลับ"}};
inline constexpr NamedText close{"close", {"Close", "ปิด"}};
inline constexpr NamedText pause{"pause", {"Pause", "หยุดชั่วคราว"}};
inline constexpr NamedText pausing{"pausing", {"Pausing…", "กำลังหยุดชั่วคราว…"}};
inline constexpr NamedText resume{"resume", {"Resume", "ทำต่อ"}};
inline constexpr NamedText check_again{"check_again", {"Check again", "ตรวจอีกครั้ง"}};
inline constexpr NamedText retry{"retry", {"Retry", "ลองใหม่"}};
inline constexpr NamedText extract_without_reserve{"extract_without_reserve",
                                                   {"Extract without a reserve", "แตกไฟล์โดยไม่สำรองพื้นที่"}};
// {} takes the reserve as ready text; extract_without_reserve has no placeholder.
inline constexpr NamedText extract_with_reserve{"extract_with_reserve",
                                                {"Extract with {} reserved", "แตกไฟล์โดยสำรอง {}"}};
inline constexpr NamedText open_folder{"open_folder", {"Open folder", "เปิดโฟลเดอร์"}};
// Open folder where no program that shows folders is installed; {} is the folder.
inline constexpr NamedText open_folder_failed{
    "open_folder_failed",
    {"The folder cannot be opened: no file manager is installed. The files are in {}.",
     "เปิดโฟลเดอร์ไม่ได้ เพราะไม่มีโปรแกรมจัดการไฟล์ ไฟล์อยู่ที่ {}"}};
// Open folder where the desktop's opener ran and failed; {} is the folder.
inline constexpr NamedText open_folder_refused{
    "open_folder_refused",
    {"The folder cannot be opened: the desktop's opener (xdg-open) failed. The files are in {}.",
     "เปิดโฟลเดอร์ไม่ได้ เพราะตัวเปิดของเดสก์ท็อป (xdg-open) ทำงานไม่สำเร็จ ไฟล์อยู่ที่ {}"}};
// Three values in the order available, required, reserved. The placeholders carry no index, so the
// Thai wording keeps the values in the same order as the English one.
inline constexpr NamedText reserve_note{
    "reserve_note", {"Available: {}. Required: {}, plus {} reserved.", "ว่าง: {} ต้องใช้: {} และสำรองอีก {}"}};
// Four values: needed, available, the reserve it can run with, and what is left at the end. With
// "6 GB", "7 GB", "1 GB", "1 GB" it reads: 6 GB is needed and 7 GB is available, so it can run
// with 1 GB reserved, with 1 GB left.
inline constexpr NamedText reserve_note_lower{
    "reserve_note_lower",
    {"The reserve is all that stands in the way: {} is needed and {} is available, so it can run with {} reserved, "
     "with {} left once it finishes.",
     "อุปสรรคมีแค่พื้นที่สำรอง: ต้องใช้ {} และมีว่าง {} จึงแตกไฟล์ได้เมื่อสำรอง {} จะเหลือ {} เมื่อเสร็จ"}};
// Three values, one fewer than reserve_note_lower: there is no reserve to name, so the third is
// what is left at the end.
inline constexpr NamedText reserve_note_none{
    "reserve_note_none",
    {"The reserve is all that stands in the way: {} is needed and {} is available, so it can run without one, "
     "with {} left once it finishes.",
     "อุปสรรคมีแค่พื้นที่สำรอง: ต้องใช้ {} และมีว่าง {} จึงแตกไฟล์ได้เมื่อไม่สำรอง จะเหลือ {} เมื่อเสร็จ"}};
inline constexpr NamedText sufficient_disk_space{"sufficient_disk_space",
                                                 {"Sufficient disk space", "พื้นที่ดิสก์เพียงพอ"}};
inline constexpr NamedText removing_needs_only{
    "removing_needs_only",
    {"Removing the archive during extraction requires only {}.", "การลบไฟล์บีบอัดระหว่างแตกไฟล์ใช้พื้นที่เพียง {}"}};
// {} is the reserve that is too large, whereas the {} of lower_reserve_to is the highest reserve
// that still works.
inline constexpr NamedText reserve_stands_in_the_way{
    "reserve_stands_in_the_way",
    {"The files fit, but not with the {} reserve.", "ไฟล์มีที่พอ แต่ไม่พอเมื่อรวมพื้นที่สำรอง {}"}};
inline constexpr NamedText lower_reserve_to{
    "lower_reserve_to",
    {"To extract, lower Reserved space to {} or less.", "หากต้องการแตกไฟล์ ให้ลดพื้นที่สำรองเหลือไม่เกิน {}"}};
inline constexpr NamedText keep_also_fits{
    "keep_also_fits", {"There is also enough space to keep the archive.", "มีพื้นที่พอสำหรับเก็บไฟล์บีบอัดไว้ด้วย"}};
inline constexpr NamedText solid_block_dominates{
    "solid_block_dominates",
    {"Most of the required space is one solid block, which can only be released after it is fully extracted.",
     "พื้นที่ส่วนใหญ่ที่ต้องใช้เป็นบล็อกแบบ solid ก้อนเดียว ซึ่งคืนพื้นที่ได้หลังจากแตกครบทั้งก้อนเท่านั้น"}};
// Space is freed on the archive's own drive: removing 5 GB there adds nothing to the drive that
// receives the files.
inline constexpr NamedText destination_other_drive{
    "destination_other_drive",
    {"The destination is on another drive, so removing the archive does not free space there.",
     "ปลายทางอยู่คนละไดรฟ์ การลบไฟล์บีบอัดจึงไม่ได้เพิ่มพื้นที่ว่างที่นั่น"}};
// The archive cannot shrink piece by piece here, so on a shared drive its full size and the
// extracted files need room at the same time.
inline constexpr NamedText drive_no_release{
    "drive_no_release",
    {"This drive cannot release space inside a file, so the compressed archive remains whole until extraction "
     "completes.",
     "ไดรฟ์นี้คืนพื้นที่จากภายในไฟล์ไม่ได้ ไฟล์บีบอัดจึงอยู่ครบจนกว่าจะแตกไฟล์เสร็จ"}};
inline constexpr NamedText ok{"ok", {"OK", "ตกลง"}};
inline constexpr NamedText password_placeholder{"password_placeholder", {"Password", "รหัสผ่าน"}};

}  // namespace vantrel::gui::task_window_lines

namespace vantrel::gui {

// A const at namespace scope has internal linkage by default; this extern declaration, included by
// the defining file, gives the table the external linkage that text_catalogue.cpp needs to take
// its address.
extern const TextTable task_window_texts;

}  // namespace vantrel::gui
