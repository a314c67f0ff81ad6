// The texts of the archive view of the main window: its toolbar, the empty
// listing's notes, the status row's label, a link's type and size, and the
// Open dialog's filters.
#pragma once

#include "gui/texts/text_pair.h"

namespace vantrel::gui::archive_view_lines {

inline constexpr NamedText create_archive{"archive_create", {"Create archive", "สร้างไฟล์บีบอัด"}};
inline constexpr NamedText extract{"archive_extract", {"Extract", "แตกไฟล์"}};
inline constexpr NamedText extract_all{"archive_extract_all", {"Extract all", "แตกทั้งหมด"}};
inline constexpr NamedText resume_extraction{"archive_resume_extraction", {"Resume extraction", "แตกไฟล์ต่อ"}};
inline constexpr NamedText finish{"archive_finish", {"Finish", "เสร็จสิ้น"}};
inline constexpr NamedText test{"archive_test", {"Test", "ทดสอบ"}};
inline constexpr NamedText info{"archive_info", {"Info", "ข้อมูล"}};
inline constexpr NamedText empty{"archive_empty", {"This archive is empty.", "ไฟล์บีบอัดนี้ว่างเปล่า"}};
inline constexpr NamedText all_extracted{"archive_all_extracted",
                                         {"All entries have been extracted.", "แตกไฟล์ครบทุกรายการแล้ว"}};
inline constexpr NamedText available{"archive_available", {"Available", "ว่างอยู่"}};
inline constexpr NamedText kind_link{"archive_kind_link", {"Link", "ลิงก์"}};
inline constexpr NamedText link_size{"archive_link_size", {"link", "ลิงก์"}};
inline constexpr NamedText archives_filter{"archive_filter_archives", {"Archives", "ไฟล์บีบอัด"}};
inline constexpr NamedText all_files_filter{"archive_filter_all_files", {"All files", "ทุกไฟล์"}};

}  // namespace vantrel::gui::archive_view_lines

namespace vantrel::gui {

extern const TextTable archive_view_texts;

}  // namespace vantrel::gui
