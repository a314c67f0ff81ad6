// The texts of the main window's extract panel: the extraction options, the
// job pane's own button and the disk-space column.
#pragma once

#include "gui/texts/text_pair.h"

namespace vantrel::gui::extract_panel_lines {

// Holds the panel's texts as keyed pairs, English first and Thai second. They follow the choices
// of an extraction: what happens to the archive, whether the files fit, which action is offered
// and what the disk-space column shows. Values go in later through "{}" in the order the
// placeholders stand, so both languages must name them in the same order, unless one numbers them
// as "{0}" and "{1}".
inline constexpr NamedText explain_format_kept{
    "panel_explain_format_kept",
    {"This format is extracted with the archive kept, so space is required for all extracted files.",
     "รูปแบบนี้แตกไฟล์โดยเก็บไฟล์บีบอัดไว้ จึงต้องมีพื้นที่สำหรับไฟล์ที่แตกออกมาทั้งหมด"}};
inline constexpr NamedText explain_removed{
    "panel_explain_removed",
    {"The archive is removed progressively during extraction. An interrupted extraction can be resumed.",
     "ไฟล์บีบอัดจะถูกลบออกทีละส่วนระหว่างการแตกไฟล์ ถ้าหยุดกลางคัน สามารถทำต่อได้"}};
// The opposite case of explain_removed: nothing is removed until the end, and an interrupted run
// starts over. Showing the wrong one of the two would mislead the user about what an interruption
// costs.
inline constexpr NamedText explain_removed_at_end{
    "panel_explain_removed_at_end",
    {"The archive is removed when the extraction finishes. An interrupted extraction starts again from the "
     "beginning.",
     "ไฟล์บีบอัดจะถูกลบเมื่อแตกไฟล์เสร็จ ถ้าหยุดกลางคัน จะเริ่มแตกไฟล์ใหม่ตั้งแต่ต้น"}};
// Differs from explain_format_kept, which also keeps the archive, by promising that an interrupted
// extraction can be resumed.
inline constexpr NamedText explain_kept{
    "panel_explain_kept",
    {"The archive is kept unchanged, so space is required for all extracted files. An interrupted extraction can "
     "be resumed.",
     "ไฟล์บีบอัดจะไม่ถูกแก้ไข จึงต้องมีพื้นที่สำหรับไฟล์ที่แตกออกมาทั้งหมด ถ้าการแตกไฟล์ถูกขัดจังหวะ สามารถทำต่อได้"}};
// Why the main action is disabled when the space plan does not fit, naming what to change.
inline constexpr NamedText reserve_in_the_way{
    "panel_reserve_in_the_way",
    {"The files fit, but not with the {} reserve: lower Reserved space to {} or less, or choose another folder.",
     "ไฟล์มีที่พอ แต่ไม่พอเมื่อรวมพื้นที่สำรอง {} ให้ลดพื้นที่สำรองเหลือไม่เกิน {} หรือเลือกโฟลเดอร์อื่น"}};
// The amount is the shortfall, not the total: with 10 GB needed and 8 GB free it is "2 GB".
inline constexpr NamedText folder_too_small{
    "panel_folder_too_small",
    {"There is not enough space in this folder: {} more is needed. Choose another folder.",
     "โฟลเดอร์นี้มีพื้นที่ไม่พอ ต้องใช้เพิ่มอีก {} ให้เลือกโฟลเดอร์อื่น"}};
// The four actions from here on repeat words of the archive view under "panel_" keys, so a new
// wording has to be made in both tables.
inline constexpr NamedText action_extract{"panel_action_extract", {"Extract", "แตกไฟล์"}};
inline constexpr NamedText action_extract_all{"panel_action_extract_all", {"Extract all", "แตกทั้งหมด"}};
inline constexpr NamedText action_resume{"panel_action_resume", {"Resume extraction", "แตกไฟล์ต่อ"}};
inline constexpr NamedText action_finish{"panel_action_finish", {"Finish", "เสร็จสิ้น"}};
inline constexpr NamedText partial_notice{
    "panel_partial_notice", {"This archive is partially extracted to {}.", "ไฟล์บีบอัดนี้ถูกแตกไปที่ {} บางส่วนแล้ว"}};
// Starts with a space in both languages because it is written to follow another sentence, such as
// partial_notice; without it the two would run together.
inline constexpr NamedText partial_notice_kept{"panel_partial_notice_kept",
                                               {" The archive is kept.", " เก็บไฟล์บีบอัดไว้"}};
// Names the button by its label, so "Finish" and its Thai word must stay equal to action_finish.
inline constexpr NamedText all_extracted_notice{
    "panel_all_extracted_notice",
    {"All entries have been extracted to {}. Select Finish to remove the remaining temporary files.",
     "แตกไฟล์ครบทุกรายการไปที่ {} แล้ว เลือก เสร็จสิ้น เพื่อลบไฟล์ชั่วคราวที่เหลือ"}};
inline constexpr NamedText extract_to{"panel_extract_to", {"Extract to", "แตกไฟล์ไปที่"}};
inline constexpr NamedText extract_selected{"panel_extract_selected", {"Extract selected…", "แตกไฟล์ที่เลือก…"}};
inline constexpr NamedText test_action{"panel_test", {"Test", "ทดสอบ"}};
inline constexpr NamedText open_another_archive{"panel_open_another_archive",
                                                {"Open another archive…", "เปิดไฟล์บีบอัดอื่น…"}};
inline constexpr NamedText disk_space{"panel_disk_space", {"Disk space", "พื้นที่ดิสก์"}};
inline constexpr NamedText calculating{"panel_calculating", {"Calculating…", "กำลังคำนวณ…"}};
inline constexpr NamedText legend_available{"panel_legend_available", {"Available", "ว่างอยู่"}};
// This and legend_required_kept name the space needed with each choice; in Thai only the words in
// brackets tell the two apart.
inline constexpr NamedText legend_required_removed{"panel_legend_required_removed",
                                                   {"Required, archive removed", "ต้องใช้ (ลบไฟล์บีบอัด)"}};
inline constexpr NamedText legend_required_kept{"panel_legend_required_kept",
                                                {"Required, archive kept", "ต้องใช้ (เก็บไฟล์บีบอัด)"}};
inline constexpr NamedText legend_reserved{"panel_legend_reserved", {"Reserved", "สำรองไว้"}};
inline constexpr NamedText legend_available_after{"panel_legend_available_after",
                                                  {"Available after extraction", "ว่างหลังแตกไฟล์"}};
inline constexpr NamedText legend_not_enough{"panel_legend_not_enough", {"Not enough", "ไม่พอ"}};
// An archive read through libarchive that records no unpacked sizes.
inline constexpr NamedText size_not_recorded{
    "panel_size_not_recorded",
    {"This archive does not record the size of its files. The extraction stops if the disk fills up.",
     "ไฟล์บีบอัดนี้ไม่ได้บันทึกขนาดของไฟล์ การแตกไฟล์จะหยุดถ้าดิสก์เต็ม"}};
inline constexpr NamedText size_unknown{"panel_size_unknown", {"Unknown", "ไม่ทราบ"}};

}  // namespace vantrel::gui::extract_panel_lines

namespace vantrel::gui {

// A const at namespace scope is local to its file by default; extern here gives the definition
// external linkage, so other files can use the table.
extern const TextTable extract_panel_texts;

}  // namespace vantrel::gui
