// The texts of the main window's frame: the menus, the browser pane with its
// toolbar, places and folder listing, the opening and failure panels, the
// notices and the About window.
#pragma once

#include "gui/texts/text_pair.h"

#include <string_view>

namespace vantrel::gui::main_window_lines {

// Keys here start with main_ and do not always follow the constant's name: open_menu_item has the
// key main_open. Look a text up by the key as written, not by its constant.
inline constexpr NamedText file_menu{"main_file_menu", {"File", "ไฟล์"}};
// By the usual menu convention the ellipsis means that further input follows; quit_menu_item needs
// none and has no ellipsis.
inline constexpr NamedText open_menu_item{"main_open", {"Open…", "เปิด…"}};
inline constexpr NamedText settings_menu_item{"main_settings", {"Settings…", "ตั้งค่า…"}};
inline constexpr NamedText quit_menu_item{"main_quit", {"Quit", "ออก"}};
inline constexpr NamedText help_menu{"main_help_menu", {"Help", "ช่วยเหลือ"}};
inline constexpr NamedText check_for_updates{"main_check_for_updates", {"Check for updates", "ตรวจหาอัปเดต"}};
inline constexpr NamedText about_menu_item{"main_about", {"About Vantrel", "เกี่ยวกับ Vantrel"}};
// What a reader names the bars that hold the menus and the tools.
inline constexpr NamedText menu_bar{"main_menu_bar", {"Menu bar", "แถบเมนู"}};
inline constexpr NamedText toolbar{"main_toolbar", {"Toolbar", "แถบเครื่องมือ"}};

// Differs from formats_without_rar only in naming RAR, in both languages. Both are whole sentences
// rather than lists put together from pieces, so a change to the other formats has to be made
// twice.
inline constexpr NamedText formats_with_rar{
    "main_formats_with_rar",
    {"Or drag an archive onto this window. Supported formats: ZIP, 7z, RAR, tar and its compressed forms, ISO, "
     "CPIO, AR, XAR, single .gz or .xz files, and split archives.",
     "หรือลากไฟล์บีบอัดมาวางในหน้าต่างนี้ รองรับ ZIP, 7z, RAR, tar และ tar ที่บีบอัด, ISO, CPIO, AR, XAR, "
     "ไฟล์ .gz หรือ .xz เดี่ยว และไฟล์ที่แบ่งเป็นหลายส่วน"}};
// For a program that cannot open RAR, so that the window does not offer a format it would refuse.
inline constexpr NamedText formats_without_rar{
    "main_formats_without_rar",
    {"Or drag an archive onto this window. Supported formats: ZIP, 7z, tar and its compressed forms, ISO, CPIO, "
     "AR, XAR, single .gz or .xz files, and split archives.",
     "หรือลากไฟล์บีบอัดมาวางในหน้าต่างนี้ รองรับ ZIP, 7z, tar และ tar ที่บีบอัด, ISO, CPIO, AR, XAR, "
     "ไฟล์ .gz หรือ .xz เดี่ยว และไฟล์ที่แบ่งเป็นหลายส่วน"}};

inline constexpr NamedText tool_add{"main_tool_add", {"Add", "เพิ่มเข้า"}};
inline constexpr NamedText tool_add_locked{"main_tool_add_locked", {"Add with password", "ใส่รหัสผ่าน"}};
inline constexpr NamedText tool_extract{"main_tool_extract", {"Extract", "แตกไฟล์"}};
inline constexpr NamedText tool_test{"main_tool_test", {"Test", "ทดสอบ"}};
inline constexpr NamedText tool_view{"main_tool_view", {"View", "เปิดดู"}};
// Separate from settings_menu_item, which carries an ellipsis, so the button and the menu entry
// can be worded apart.
inline constexpr NamedText settings_button{"main_settings_button", {"Settings", "ตั้งค่า"}};
inline constexpr NamedText up_one_folder{"main_up_one_folder", {"Up one folder", "ขึ้นไปโฟลเดอร์ด้านบน"}};
inline constexpr NamedText folder_field{"main_folder_field", {"Folder", "โฟลเดอร์"}};
inline constexpr NamedText open_archive_button{"main_open_archive_button", {"Open archive…", "เปิดไฟล์บีบอัด…"}};
// A plain text is enough, since "selected" does not change with the number: 1 selected, 5
// selected. Counting items needs the forms of count_items.
inline constexpr NamedText count_selected{"main_count_selected", {"{} selected", "เลือก {} รายการ"}};
// The form for one comes first, then the form for other counts: 1 gives "1 item" and 5 gives "5
// items".
inline constexpr std::string_view count_items_english[] = {"{} item", "{} items"};
// Thai has no separate plural, so one form serves 1 and 5 alike.
inline constexpr std::string_view count_items_thai[] = {"{} รายการ"};
inline constexpr NamedPlural count_items{"main_count_items", {count_items_english, count_items_thai}};

inline constexpr NamedText places_heading{"main_places", {"Places", "ที่ที่ใช้บ่อย"}};
inline constexpr NamedText place_home{"main_place_home", {"Home", "บ้าน"}};
inline constexpr NamedText place_desktop{"main_place_desktop", {"Desktop", "เดสก์ท็อป"}};
inline constexpr NamedText place_documents{"main_place_documents", {"Documents", "เอกสาร"}};
inline constexpr NamedText place_downloads{"main_place_downloads", {"Downloads", "ดาวน์โหลด"}};
inline constexpr NamedText drop_hint{"main_drop_hint", {"Drop the archive to open it", "วางไฟล์บีบอัดเพื่อเปิด"}};

inline constexpr NamedText column_name{"main_column_name", {"Name", "ชื่อ"}};
inline constexpr NamedText column_size{"main_column_size", {"Size", "ขนาด"}};
inline constexpr NamedText column_type{"main_column_type", {"Type", "ชนิด"}};
inline constexpr NamedText column_modified{"main_column_modified", {"Modified", "แก้ไขล่าสุด"}};
inline constexpr NamedText folder_empty{"main_folder_empty", {"This folder is empty.", "โฟลเดอร์นี้ว่างเปล่า"}};
inline constexpr NamedText kind_folder{"main_kind_folder", {"Folder", "โฟลเดอร์"}};
inline constexpr NamedText kind_archive{"main_kind_archive", {"Archive", "ไฟล์บีบอัด"}};
inline constexpr NamedText kind_file{"main_kind_file", {"File", "ไฟล์"}};
// The place of the extension depends on the language: TXT gives "TXT file" in English and "ไฟล์
// TXT" in Thai. An empty extension would leave a stray space, which kind_file avoids.
inline constexpr NamedText kind_extension_file{"main_kind_extension_file", {"{} file", "ไฟล์ {}"}};

inline constexpr NamedText opening{"main_opening", {"Opening {}…", "กำลังเปิด {}…"}};
// Names the archive but has no slot for the reason, which therefore has to be shown separately.
inline constexpr NamedText unable_to_open{"main_unable_to_open", {"Unable to open {}", "เปิด {} ไม่ได้"}};
inline constexpr NamedText open_another{"main_open_another", {"Open another archive…", "เปิดไฟล์บีบอัดอื่น…"}};
inline constexpr NamedText enter_password_again{"main_enter_password_again",
                                                {"Enter password…", "ใส่รหัสผ่าน…"}};
inline constexpr NamedText open_archive_title{"main_open_archive_title", {"Open archive", "เปิดไฟล์บีบอัด"}};
inline constexpr NamedText add_files_title{"main_add_files_title", {"Add files", "เพิ่มไฟล์"}};
inline constexpr NamedText menu_entries_added{"main_menu_entries_added",
                                              {"Context menu entries added.", "เพิ่มรายการในเมนูคลิกขวาแล้ว"}};
// Worded exactly like context_menu_removed in the settings window, as menu_entries_added is like
// context_menu_added. Change both places together, so that the same action is reported in the same
// words.
inline constexpr NamedText menu_entries_removed{"main_menu_entries_removed",
                                                {"Context menu entries removed.", "ลบรายการในเมนูคลิกขวาแล้ว"}};
// The folder comes first and the reason second in both languages, so one order of arguments serves
// both.
inline constexpr NamedText folder_not_shown{"main_folder_not_shown",
                                            {"Cannot show {}: {}", "แสดง {} ไม่ได้: {}"}};

inline constexpr NamedText about_title{"main_about_title", {"About Vantrel", "เกี่ยวกับ Vantrel"}};
inline constexpr NamedText about_version{"main_about_version", {"Version {}", "เวอร์ชัน {}"}};
// Names two groups: formats that are opened, and the four that can be extracted in place. A new
// format in the first group does not belong in the second by itself, so check both sentences when
// one is added.
inline constexpr NamedText about_description{
    "main_about_description",
    {"Opens ZIP, 7z, RAR, tar, ISO and many other archive formats in one program. ZIP, 7z, RAR and tar can be "
     "extracted in place, removing the archive as it goes, so only the space for the extracted files is required.",
     "เปิด ZIP, 7z, RAR, tar, ISO และไฟล์บีบอัดอื่นอีกมากได้ในโปรแกรมเดียว ไฟล์ ZIP, 7z, RAR และ tar "
     "แตกแบบลบไฟล์ต้นทางไปพร้อมกันได้ จึงใช้พื้นที่เท่ากับไฟล์ที่แตกออกมาเท่านั้น"}};
inline constexpr NamedText about_built_with{
    "main_about_built_with",
    {"Built with Qt, libarchive, zlib and zstd.", "สร้างด้วย Qt, libarchive, zlib และ zstd"}};
inline constexpr NamedText about_made_with_qt{"main_about_made_with_qt", {"Made with Qt {}", "สร้างด้วย Qt {}"}};

}  // namespace vantrel::gui::main_window_lines

namespace vantrel::gui {

extern const TextTable main_window_texts;

}  // namespace vantrel::gui
