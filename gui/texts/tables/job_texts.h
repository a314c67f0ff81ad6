// The texts of the jobs' status that the controllers' text functions do not
// hold: the job view's phase lines, outcomes and the time-left words.
#pragma once

#include "gui/texts/text_pair.h"

#include <string_view>

namespace vantrel::gui::job_lines {

// The keys in this namespace repeat the constant's own name, and the English text comes before the
// Thai one.
inline constexpr NamedText checking_disk_space{"checking_disk_space",
                                               {"Checking disk space…", "กำลังตรวจพื้นที่ดิสก์…"}};
inline constexpr NamedText waiting_for_disk{"waiting_for_disk", {"Waiting for disk", "กำลังรอดิสก์"}};
// A fixed phrase without a slot, in lower case and without a full stop, so it can stand inside a
// longer time-left line.
inline constexpr NamedText less_than_5_seconds{"less_than_5_seconds", {"less than 5 seconds", "น้อยกว่า 5 วินาที"}};
// The promise that no files are written fits a test, not the check that precedes an extraction;
// that check has verifying_before_extracting.
inline constexpr NamedText verifying_every_entry{
    "verifying_every_entry", {"Verifying every entry. No files are written.", "กำลังตรวจทุกรายการ ไม่มีการเขียนไฟล์"}};
// "It" has no noun in this line, and the Thai leaves the object out as well, so the archive has to
// be clear from what is shown around it.
inline constexpr NamedText converting_back{
    "converting_back",
    {"Converting it back to a standard archive. Extracted files are kept.",
     "กำลังแปลงกลับเป็นไฟล์บีบอัดปกติ ไฟล์ที่แตกออกมาแล้วจะยังอยู่"}};
inline constexpr NamedText verifying_before_extracting{
    "verifying_before_extracting", {"Verifying archive before extracting…", "กำลังตรวจไฟล์บีบอัดก่อนแตกไฟล์…"}};
inline constexpr NamedText progress_saved_resume_later{
    "progress_saved_resume_later",
    {"Progress is saved. The extraction can be resumed now or later.",
     "บันทึกความคืบหน้าแล้ว แตกไฟล์ต่อได้ทันทีหรือภายหลัง"}};
// A pause inside a batch: what its commits keep, and what a resume writes again.
inline constexpr NamedText paused_part_saved{
    "paused_part_saved",
    {"Progress is saved: {} is kept, and the {} written since then will be written again when the extraction "
     "resumes.",
     "บันทึกความคืบหน้าไว้แล้ว {} ส่วนอีก {} ที่เขียนหลังจากนั้นจะถูกเขียนใหม่เมื่อแตกไฟล์ต่อ"}};
// The same when the commits kept only entries without data.
inline constexpr NamedText paused_entries_saved{
    "paused_entries_saved",
    {"Progress is saved: the entries without data are kept, and the {} written since then will be written again "
     "when the extraction resumes.",
     "บันทึกความคืบหน้าไว้แล้ว เก็บรายการที่ไม่มีข้อมูลไว้แล้ว ส่วน {} ที่เขียนหลังจากนั้นจะถูกเขียนใหม่เมื่อแตกไฟล์ต่อ"}};
// Without a commit there is no point to resume from, so the single slot holds the whole amount
// written. With 300 MB it reads "the 300 MB written so far will be written again".
// paused_part_saved takes two amounts instead, the kept one first.
inline constexpr NamedText paused_nothing_saved{
    "paused_nothing_saved",
    {"Nothing is saved yet: the extraction will start again from the beginning, and the {} written so far will be "
     "written again.",
     "ยังไม่ได้บันทึกความคืบหน้า ครั้งต่อไปจะเริ่มใหม่ตั้งแต่ต้น และ {} ที่เขียนไปแล้วจะถูกเขียนใหม่"}};
// After damage stopped an extraction that left a journal, one per DamageAdvice.
inline constexpr NamedText damaged_restore{
    "damaged_restore",
    {"The archive is damaged, so resuming would stop at the same place. Progress is saved: restoring the archive "
     "turns what is left of it back into a standard archive.",
     "ไฟล์บีบอัดเสียหาย การแตกไฟล์ต่อจะหยุดที่จุดเดิมอีก ความคืบหน้าบันทึกไว้แล้ว "
     "การคืนสภาพไฟล์บีบอัดจะแปลงส่วนที่เหลือกลับเป็นไฟล์บีบอัดปกติ"}};
// Says "extracting it again" where damaged_restore says "resuming", because without saved progress
// there is nothing to resume. It offers no restore either, as nothing of the archive was released.
inline constexpr NamedText damaged_as_it_was{
    "damaged_as_it_was",
    {"The archive is damaged, so extracting it again would stop at the same place. Nothing is saved yet and "
     "nothing of the archive was released: it is as it was.",
     "ไฟล์บีบอัดเสียหาย การแตกไฟล์อีกครั้งจะหยุดที่จุดเดิม ยังไม่ได้บันทึกความคืบหน้า "
     "และยังไม่มีส่วนใดของไฟล์บีบอัดถูกปล่อยคืน ไฟล์บีบอัดยังเหมือนเดิม"}};
// Fits only while nothing has been released: a good copy can then take the place of the changed
// archive. Once the front is gone, changed_released is the true text.
inline constexpr NamedText changed_kept{
    "changed_kept",
    {"The archive changed after it was checked, so resuming would stop at the same place. Nothing of it was "
     "released: with an undamaged copy in its place, the extraction can be resumed.",
     "ไฟล์บีบอัดเปลี่ยนไปหลังจากตรวจแล้ว การแตกไฟล์ต่อจะหยุดที่จุดเดิมอีก ยังไม่มีส่วนใดถูกปล่อยคืน "
     "เมื่อวางสำเนาที่ไม่เสียหายไว้แทนที่ จะแตกไฟล์ต่อได้"}};
// Tells what remains on both sides, since neither is complete alone. With the last resume point 3
// GB into a 10 GB archive, the files extracted so far stay and the archive keeps the 7 GB after
// that point.
inline constexpr NamedText changed_released{
    "changed_released",
    {"The archive changed after it was checked, and its front is already released, so it cannot be restored "
     "whole. The files extracted so far are kept, and the archive keeps only its data after the last resume point.",
     "ไฟล์บีบอัดเปลี่ยนไปหลังจากตรวจแล้ว และส่วนต้นของไฟล์ถูกปล่อยคืนไปแล้ว จึงคืนสภาพทั้งไฟล์ไม่ได้ "
     "ไฟล์ที่แตกออกมาแล้วยังอยู่ และไฟล์บีบอัดเหลือเพียงข้อมูลหลังจุดต่อล่าสุด"}};
// Without checksums a second run would not stop at the change but write altered data as if it were
// good. So this text must not say, as changed_kept does, that the extraction stops at the same
// place.
inline constexpr NamedText changed_unchecked{
    "changed_unchecked",
    {"The archive changed after it was checked, and its data carries no checksums, so extracting it again would "
     "not notice the change. Nothing of it was released: with an undamaged copy in its place, the extraction can "
     "be resumed.",
     "ไฟล์บีบอัดเปลี่ยนไปหลังจากตรวจแล้ว และข้อมูลไม่มีค่าตรวจสอบ การแตกไฟล์อีกครั้งจึงจะไม่พบการเปลี่ยนแปลงนี้ "
     "ยังไม่มีส่วนใดถูกปล่อยคืน เมื่อวางสำเนาที่ไม่เสียหายไว้แทนที่ จะแตกไฟล์ต่อได้"}};
// An extraction that committed nothing and was ended after damage: what it extracted stays.
inline constexpr NamedText damaged_ended_files_kept{
    "damaged_ended_files_kept",
    {"The archive is damaged, so extracting it again would stop at the same place. Nothing of it was released: it "
     "is as it was. Extracted before the damage was found and kept in {}: {}. Nothing else of this extraction is "
     "left.",
     "ไฟล์บีบอัดเสียหาย การแตกไฟล์อีกครั้งจะหยุดที่จุดเดิม ยังไม่มีส่วนใดของไฟล์บีบอัดถูกปล่อยคืน ไฟล์บีบอัดยังเหมือนเดิม "
     "ที่แตกออกมาก่อนพบความเสียหายและเก็บไว้ใน {}: {} ไม่มีสิ่งอื่นของการแตกไฟล์ครั้งนี้เหลืออยู่"}};
// For the case where the list in damaged_ended_files_kept would be empty and leave a colon with
// nothing after it. The opening sentences are the same there and in the damaged_ended_folders_stay
// forms, so change them together.
inline constexpr NamedText damaged_ended_nothing_extracted{
    "damaged_ended_nothing_extracted",
    {"The archive is damaged, so extracting it again would stop at the same place. Nothing of it was released: it "
     "is as it was. Nothing was extracted, and nothing of this extraction is left.",
     "ไฟล์บีบอัดเสียหาย การแตกไฟล์อีกครั้งจะหยุดที่จุดเดิม ยังไม่มีส่วนใดของไฟล์บีบอัดถูกปล่อยคืน ไฟล์บีบอัดยังเหมือนเดิม "
     "ยังไม่ได้แตกไฟล์ใด และไม่มีสิ่งใดของการแตกไฟล์ครั้งนี้เหลืออยู่"}};
// The slot takes the things to delete, already joined into one phrase. The archive is left out of
// the advice, so this suits a job whose archive is still whole. damaged_kept ends with the same
// sentence.
inline constexpr NamedText end_by_deleting{
    "end_by_deleting",
    {"To end the extraction, delete {}.", "หากต้องการจบการแตกไฟล์ ให้ลบ {}"}};
// What is left of the archive may hold entries that were not extracted, so deleting it is tied to
// the user no longer needing it. damaged_stranded closes with the same words in both languages.
inline constexpr NamedText end_with_archive_by_deleting{
    "end_with_archive_by_deleting",
    {"To end the extraction, delete {}, and the archive itself once you no longer need what is left of it.",
     "หากต้องการจบการแตกไฟล์ ให้ลบ {} และลบไฟล์บีบอัดเองเมื่อไม่ต้องการส่วนที่เหลือแล้ว"}};
// Damage after a commit that restore's own check refuses: the job can only be ended.
inline constexpr NamedText damaged_stranded{
    "damaged_stranded",
    {"The archive is damaged, so resuming would stop at the same place, and it cannot be restored: part of the data "
     "of the entry being extracted is already released. Extracted so far and kept in {}: {}. What cannot be "
     "extracted remains in what is left of the archive: {}. To end the extraction, delete {}, and the archive "
     "itself once you no longer need what is left of it.",
     "ไฟล์บีบอัดเสียหาย การแตกไฟล์ต่อจะหยุดที่จุดเดิมอีก และคืนสภาพไม่ได้ เพราะข้อมูลบางส่วนของรายการที่กำลังแตกถูกปล่อยคืนไปแล้ว "
     "ที่แตกออกมาแล้วและเก็บไว้ใน {}: {} ส่วนที่แตกไม่ได้ยังอยู่ในส่วนที่เหลือของไฟล์บีบอัด: {} "
     "หากต้องการจบการแตกไฟล์ ให้ลบ {} และลบไฟล์บีบอัดเองเมื่อไม่ต้องการส่วนที่เหลือแล้ว"}};
// Damage after a commit of an extraction that kept the archive: it is whole, and the job is ended by hand.
inline constexpr NamedText damaged_kept{
    "damaged_kept",
    {"The archive is damaged, so resuming would stop at the same place. The extraction kept the archive whole: "
     "nothing of it was released. Extracted so far and kept in {}: {}. To end the extraction, delete {}.",
     "ไฟล์บีบอัดเสียหาย การแตกไฟล์ต่อจะหยุดที่จุดเดิมอีก การแตกไฟล์ครั้งนี้เก็บไฟล์บีบอัดไว้ครบทั้งไฟล์ "
     "ไม่มีส่วนใดถูกปล่อยคืน ที่แตกออกมาแล้วและเก็บไว้ใน {}: {} หากต้องการจบการแตกไฟล์ ให้ลบ {}"}};
// The user's own files that a job left with its progress had moved aside: never among the files to delete.
// Each file is named by its path in the replaced folder, which is its own path in the destination.
inline constexpr std::string_view replaced_kept_english[] = {
    "1 file of yours that this extraction replaced is kept in {1}: {2}. It is not among the files to delete.",
    "{} files of yours that this extraction replaced are kept in {}: {}. They are not among the files to delete."};
// One form is enough, as Thai nouns do not change with number, so the count is printed for 1 as
// well. The slots follow the English plural: count, folder, list.
inline constexpr std::string_view replaced_kept_thai[] = {
    "ไฟล์ของคุณ {} ไฟล์ที่การแตกไฟล์ครั้งนี้แทนที่ยังเก็บไว้ใน {}: {} และไม่ได้อยู่ในไฟล์ที่ต้องลบ"};
// The English singular spells out its 1 and numbers its slots from zero to pass over the count:
// {1} is the folder and {2} the list. For 1, F and a.txt it reads "1 file of yours that this
// extraction replaced is kept in F: a.txt."
inline constexpr NamedPlural replaced_kept{
    "replaced_kept", {PluralForms(replaced_kept_english), PluralForms(replaced_kept_thai)}};
// Damage before any commit after an earlier run of the job: nothing was extracted, and
// the empty folders that run may have made stay, as one of the user's would.
inline constexpr std::string_view ended_folders_stay_english[] = {
    "The archive is damaged, so extracting it again would stop at the same place. Nothing of it was released: it "
    "is as it was. Nothing was extracted. The empty folder {1} stays: this extraction cannot tell whether it made it "
    "or you did. Nothing else of this extraction is left.",
    "The archive is damaged, so extracting it again would stop at the same place. Nothing of it was released: it "
    "is as it was. Nothing was extracted. The {} empty folders {} stay: this extraction cannot tell whether it made "
    "them or you did. Nothing else of this extraction is left."};
// Takes the count and then the folders, like the English plural, but puts the names after a colon.
inline constexpr std::string_view ended_folders_stay_thai[] = {
    "ไฟล์บีบอัดเสียหาย การแตกไฟล์อีกครั้งจะหยุดที่จุดเดิม ยังไม่มีส่วนใดของไฟล์บีบอัดถูกปล่อยคืน ไฟล์บีบอัดยังเหมือนเดิม "
    "ยังไม่ได้แตกไฟล์ใด โฟลเดอร์ว่าง {} โฟลเดอร์ยังอยู่: {} เพราะการแตกไฟล์ครั้งนี้บอกไม่ได้ว่าสร้างขึ้นเองหรือคุณสร้าง "
    "ไม่มีสิ่งอื่นของการแตกไฟล์ครั้งนี้เหลืออยู่"};
// Both languages take the same arguments, the count first and the folders second. The English
// singular has no use for the count and reaches the name with {1}; a plain {} there would print
// "The empty folder 1 stays".
inline constexpr NamedPlural damaged_ended_folders_stay{
    "damaged_ended_folders_stay",
    {PluralForms(ended_folders_stay_english), PluralForms(ended_folders_stay_thai)}};
// A phrase without a full stop, shaped to fill a slot such as the third one of damaged_stranded.
// The second slot needs its noun included: b.txt and "3 entries" give "'b.txt' and the 3 entries
// not yet extracted".
inline constexpr NamedText entry_and_entries_after{
    "entry_and_entries_after",
    {"'{}' and the {} not yet extracted", "'{}' และ {} ที่ยังไม่ได้แตก"}};
// The spaces belong to the text: a.txt and b.txt join as "a.txt and b.txt", and without them the
// names would run together.
inline constexpr NamedText list_last_joint{"list_last_joint", {" and ", " และ "}};
inline constexpr NamedText progress_saved_resumable{
    "progress_saved_resumable",
    {"Progress is saved; the extraction can be resumed.", "บันทึกความคืบหน้าแล้ว แตกไฟล์ต่อได้"}};
inline constexpr NamedText selected_extracted_kept{
    "selected_extracted_kept",
    {"The selected entries were extracted. The archive was kept.", "แตกรายการที่เลือกแล้ว เก็บไฟล์บีบอัดไว้"}};
// True only while nothing of the archive has been released. After a release this line would
// mislead the user about what is left.
inline constexpr NamedText extraction_cancelled{
    "extraction_cancelled",
    {"Extraction cancelled. The archive was not modified.", "ยกเลิกการแตกไฟล์แล้ว ไม่มีการแก้ไขไฟล์บีบอัด"}};
inline constexpr NamedText test_cancelled{
    "test_cancelled", {"Test cancelled. The archive was not modified.", "ยกเลิกการทดสอบแล้ว ไม่มีการแก้ไขไฟล์บีบอัด"}};
inline constexpr NamedText no_entries_remaining{"no_entries_remaining", {"No entries remaining", "ไม่มีรายการเหลือ"}};
// A heading, so it has no full stop and leaves the state of the archive to extraction_cancelled.
inline constexpr NamedText extraction_cancelled_title{"extraction_cancelled_title",
                                                      {"Extraction cancelled", "ยกเลิกการแตกไฟล์แล้ว"}};
inline constexpr NamedText test_cancelled_title{"test_cancelled_title", {"Test cancelled", "ยกเลิกการทดสอบแล้ว"}};
// A failure whose own text names no file says which archive it is about.
inline constexpr NamedText cannot_extract_archive{"cannot_extract_archive",
                                                  {"{} cannot be extracted: {}", "แตกไฟล์ {} ไม่ได้: {}"}};
// The archive comes first and the reason second in both languages. Swapped arguments would still
// fill the slots but read backwards.
inline constexpr NamedText cannot_test_archive{"cannot_test_archive", {"{} cannot be tested: {}", "ทดสอบ {} ไม่ได้: {}"}};
inline constexpr NamedText cannot_restore_archive{"cannot_restore_archive",
                                                  {"{} cannot be restored: {}", "คืนสภาพ {} ไม่ได้: {}"}};
// For a stop without a resume point; where progress was saved, progress_saved_resumable applies
// instead.
inline constexpr NamedText stopped_starts_again{
    "stopped_starts_again",
    {"The extraction stopped. It will start again from the beginning.",
     "หยุดการแตกไฟล์แล้ว ครั้งต่อไปจะเริ่มใหม่ตั้งแต่ต้น"}};
// Explains why some data is written twice: with the last saved point at 2 GB and 2.3 GB written,
// the 0.3 GB after it is repeated.
inline constexpr NamedText written_again{
    "written_again",
    {"Resumed from the last saved point: what was written after it is written again.",
     "แตกไฟล์ต่อจากจุดที่บันทึกล่าสุด ส่วนที่เขียนหลังจุดนั้นจะถูกเขียนใหม่"}};
inline constexpr NamedText extraction_finished_kept{
    "extraction_finished_kept",
    {"The extraction finished. The archive was kept.", "แตกไฟล์เสร็จแล้ว เก็บไฟล์บีบอัดไว้"}};
// The job asked to remove the archive, and the archive cannot be written.
inline constexpr NamedText kept_read_only{
    "kept_read_only",
    {"The archive cannot be changed, so it is kept unchanged.",
     "ไม่สามารถแก้ไขไฟล์บีบอัดได้ จึงเก็บไฟล์บีบอัดไว้โดยไม่เปลี่ยนแปลง"}};
// Past tense, for the end of the extraction; kept_read_only states the same cause in the present.
inline constexpr NamedText all_extracted_kept_read_only{
    "all_extracted_kept_read_only",
    {"All entries were extracted. The archive cannot be changed, so it was kept.",
     "แตกไฟล์ครบทุกรายการแล้ว ไม่สามารถแก้ไขไฟล์บีบอัดได้ จึงเก็บไฟล์บีบอัดไว้"}};
// Makes the same promise as extraction_cancelled, so it too fits only an archive that is still
// untouched.
inline constexpr NamedText progress_discarded_nothing_left{
    "progress_discarded_nothing_left",
    {"Extraction progress discarded. The archive was not modified.", "ยกเลิกความคืบหน้าแล้ว ไม่มีการแก้ไขไฟล์บีบอัด"}};
// The slot needs a count with its noun, such as "3 entries", since the text supplies none.
inline constexpr NamedText archive_restored_nothing_left{
    "archive_restored_nothing_left",
    {"Archive restored. It contains {} not yet extracted.", "คืนสภาพไฟล์บีบอัดแล้ว มี {} ที่ยังไม่ได้แตก"}};

}  // namespace vantrel::gui::job_lines

namespace vantrel::gui {

// A const object at namespace scope is private to its source file by default. This declaration,
// which the source file includes, lets other files link to its one table.
extern const TextTable job_texts;

}  // namespace vantrel::gui
