// The texts of the program's own file and folder chooser.
#pragma once

#include "gui/texts/text_pair.h"

namespace vantrel::gui::chooser {

// Gives the chooser its labels and error texts as keyed English and Thai pairs. The errors take a
// path or a reason through "{}". The "chooser_" prefix keeps keys for common words such as "open"
// and "create" apart from those of other tables.
inline constexpr NamedText select_folder{"chooser_select_folder", {"Select folder", "เลือกโฟลเดอร์"}};
inline constexpr NamedText open{"chooser_open", {"Open", "เปิด"}};
inline constexpr NamedText add{"chooser_add", {"Add", "เพิ่ม"}};
inline constexpr NamedText new_folder{"chooser_new_folder", {"New folder", "โฟลเดอร์ใหม่"}};
inline constexpr NamedText create{"chooser_create", {"Create", "สร้าง"}};
inline constexpr NamedText home{"chooser_home", {"Home", "โฮม"}};
inline constexpr NamedText location{"chooser_location", {"Location", "ตำแหน่ง"}};
inline constexpr NamedText go{"chooser_go", {"Go", "ไป"}};
inline constexpr NamedText file_type{"chooser_file_type", {"File type", "ชนิดไฟล์"}};
// Names both kinds, so it holds whether a folder or a file was looked for.
inline constexpr NamedText no_such_folder{"chooser_no_such_folder",
                                          {"There is no folder or file {}.", "ไม่มีโฟลเดอร์หรือไฟล์ {}"}};
inline constexpr NamedText not_a_folder{"chooser_not_a_folder", {"{} is not a folder.", "{} ไม่ใช่โฟลเดอร์"}};
// The argument is the reason, not the folder: it comes after the colon.
inline constexpr NamedText cannot_read{"chooser_cannot_read", {"The folder cannot be read: {}", "อ่านโฟลเดอร์ไม่ได้: {}"}};
inline constexpr NamedText reading_folder{"chooser_reading_folder", {"Reading folder…", "กำลังอ่านโฟลเดอร์…"}};
inline constexpr NamedText cannot_create{"chooser_cannot_create",
                                         {"The folder cannot be created: {}", "สร้างโฟลเดอร์ไม่ได้: {}"}};

}  // namespace vantrel::gui::chooser

namespace vantrel::gui {
extern const TextTable chooser_texts;
}  // namespace vantrel::gui
