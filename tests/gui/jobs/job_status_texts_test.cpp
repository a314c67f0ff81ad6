/*
 * Checks the words a job's window shows, in English and Thai. A test builds a JobView, moves it on
 * with the events a worker would post through apply_job_event, and reads the texts from
 * update_task_status, which gives them back in the language asked for and leaves the view as it
 * was, so one view can be read in both languages. Running figures come from a JobControl through
 * update_job_progress, with the time passed in. Because texts are compared whole, a change of
 * wording has to be made here in both languages. The last test covers the parser for the reserved
 * space field.
 */
#include "gui/jobs/job_status_texts.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vantrel::gui::jobs {
namespace {

namespace ev = job_event;
using namespace std::chrono_literals;

// A view whose job failed before it started extracting. A cancelled job carries no failure text,
// since its message is made from the flag alone.
JobView failed_view(bool is_test, bool resumable, bool cancelled) {
    JobView view = is_test ? new_test_job_view("a.zip") : new_job_view(JobKind::ExtractOrRestore, "a.zip");
    apply_job_event(view, ev::Failed{cancelled ? "" : "Disk error.", resumable, cancelled});
    return view;
}

TEST(JobStatusTexts, SpaceLineOnlyOncePlanned) {
    JobView view = new_job_view(JobKind::ExtractOrRestore, "a.zip");
    // A leftover text shows that the line is worked out from the plan on each call and not carried
    // over: without a plan it has to come back empty.
    view.status.space_text = "stale";
    EXPECT_EQ(update_task_status(view, ui_english).space_text, "");
    SpacePlan plan;
    plan.available = 5000;
    plan.required = 2000;
    plan.fits = true;
    apply_job_event(view, ev::PlannedSizes{plan});
    // Sizes are decimal, a KB being 1000 bytes: 2000 gives 2.0 KB and 5000 gives 5.0 KB.
    EXPECT_EQ(update_task_status(view, ui_english).space_text, "Required: 2.0 KB. Available: 5.0 KB.");
    EXPECT_EQ(update_task_status(view, ui_thai).space_text, "ต้องใช้: 2.0 KB ว่าง: 5.0 KB");
}

TEST(JobStatusTexts, FailuresCancellationsAndSavedProgress) {
    // With progress saved, that news takes the message and the failure moves to the note; without
    // it the failure is the message and the note stays empty. A cancelled job with saved progress
    // joins both statements in the message.
    struct Case {
        const char* name;
        bool is_test;
        bool resumable;
        bool cancelled;
        std::string message;
        std::string note;
    } cases[] = {
        {"plain failure", false, false, false, "a.zip cannot be extracted: Disk error.", ""},
        {"resumable failure", false, true, false, "Progress is saved; the extraction can be resumed.",
         "a.zip cannot be extracted: Disk error."},
        {"cancelled", false, false, true, "Extraction cancelled. The archive was not modified.", ""},
        {"cancelled test", true, false, true, "Test cancelled. The archive was not modified.", ""},
        {"cancelled with saved progress", false, true, true,
         "Extraction cancelled. The archive was not modified. Progress is saved; the extraction can be resumed.", ""},
    };
    for (const Case& c : cases) {
        // The view is a temporary; the returned JobStatusView has its own texts and outlives it.
        const JobStatusView shown = update_task_status(failed_view(c.is_test, c.resumable, c.cancelled), ui_english);
        EXPECT_EQ(shown.message, c.message) << c.name;
        EXPECT_EQ(shown.note_text, c.note) << c.name;
    }
}

// A failure met before the extraction began says which archive it is about
// where its own text does not; one met while extracting, or whose text names
// the archive, is said as it is. The space the run found before it began is
// no longer shown once it failed.
TEST(JobStatusTexts, AFailureNamesItsArchiveAndDropsTheOldFigures) {
    // What the cases turn on: whether Started came before the failure, and whether the failure
    // text already contains the archive's name. "Reading /home/a/a.zip: ..." does, so no "a.zip
    // cannot be extracted" goes in front. The failure text itself is not translated; the Thai
    // messages wrap the same English words.
    struct Case {
        const char* name;
        bool is_test;
        bool began;
        std::string failure;
        std::string english;
        std::string thai;
    } cases[] = {
        {"opening", false, false, "Truncated input file (needed 30000 bytes, only 29864 available).",
         "a.zip cannot be extracted: Truncated input file (needed 30000 bytes, only 29864 available).",
         "แตกไฟล์ a.zip ไม่ได้: Truncated input file (needed 30000 bytes, only 29864 available)."},
        {"testing", true, false, "Bad header.", "a.zip cannot be tested: Bad header.", "ทดสอบ a.zip ไม่ได้: Bad header."},
        {"the text names it", false, false, "Reading /home/a/a.zip: Permission denied.",
         "Reading /home/a/a.zip: Permission denied.", "Reading /home/a/a.zip: Permission denied."},
        {"while extracting", false, true, "Writing b.txt: Input/output error.", "Writing b.txt: Input/output error.",
         "Writing b.txt: Input/output error."},
    };
    for (const Case& c : cases) {
        JobView view = c.is_test ? new_test_job_view("a.zip") : new_job_view(JobKind::ExtractOrRestore, "a.zip");
        SpacePlan plan;
        plan.available = 12'600'000;
        plan.required = 2000;
        plan.fits = true;
        apply_job_event(view, ev::PlannedSizes{plan});
        // Comes after the plan, in the order a run would post them. Once extraction has begun, the
        // failure is shown without the archive's name in front.
        if (c.began) apply_job_event(view, ev::Started{"/home/a/a", false});
        // The space line must be there before the failure. Otherwise finding it empty afterwards
        // would not show that the failure removed it.
        ASSERT_NE(update_task_status(view, ui_english).space_text, "") << c.name;
        // The failure is not resumable, so its sentence lands in the message and not in the note.
        apply_job_event(view, ev::Failed{c.failure, false, false});
        EXPECT_EQ(update_task_status(view, ui_english).message, c.english) << c.name;
        EXPECT_EQ(update_task_status(view, ui_thai).message, c.thai) << c.name;
        EXPECT_EQ(update_task_status(view, ui_english).space_text, "") << c.name;
    }
}

// A failure says "Progress is saved" and offers Restore only where a commit holds something.
TEST(JobStatusTexts, AFailureSaysWhatTheJournalKeeps) {
    // restarts means that no commit exists, saved is the data the commits hold, and redone is what
    // was written after the last one. With saved at 0, restarts decides: false is a commit of
    // entries without data, true is no commit at all. Example: saved 1'100'000'000 and redone
    // 753'000'000 read as 1.1 GB kept and 753.0 MB to be written again, while a redone of 4096
    // bytes reads as 4.1 KB.
    struct Case {
        const char* name;
        bool restarts;
        uint64_t saved;
        uint64_t redone;
        bool cancelled;
        std::string english;
        std::string thai;
        bool can_restore;
    } cases[] = {
        {"committed, nothing since", false, 1'100'000'000, 0, false,
         "Progress is saved; the extraction can be resumed.", "บันทึกความคืบหน้าแล้ว แตกไฟล์ต่อได้", true},
        {"committed, more written since", false, 1'100'000'000, 753'000'000, false,
         "Progress is saved: 1.1 GB is kept, and the 753.0 MB written since then will be written again when the "
         "extraction resumes.",
         "บันทึกความคืบหน้าไว้แล้ว 1.1 GB ส่วนอีก 753.0 MB ที่เขียนหลังจากนั้นจะถูกเขียนใหม่เมื่อแตกไฟล์ต่อ", true},
        {"a commit of entries without data, more written since", false, 0, 30'000'000, false,
         "Progress is saved: the entries without data are kept, and the 30.0 MB written since then will be written "
         "again when the extraction resumes.",
         "บันทึกความคืบหน้าไว้แล้ว เก็บรายการที่ไม่มีข้อมูลไว้แล้ว ส่วน 30.0 MB ที่เขียนหลังจากนั้นจะถูกเขียนใหม่เมื่อแตกไฟล์ต่อ",
         true},
        {"inside the first batch", true, 0, 819'200'000, false,
         "Nothing is saved yet: the extraction will start again from the beginning, and the 819.2 MB written so far "
         "will be written again.",
         "ยังไม่ได้บันทึกความคืบหน้า ครั้งต่อไปจะเริ่มใหม่ตั้งแต่ต้น และ 819.2 MB ที่เขียนไปแล้วจะถูกเขียนใหม่", false},
        {"before anything was written", true, 0, 0, false,
         "The extraction stopped. It will start again from the beginning.",
         "หยุดการแตกไฟล์แล้ว ครั้งต่อไปจะเริ่มใหม่ตั้งแต่ต้น", false},
        {"a cancelled prompt inside the first batch", true, 0, 4096, true,
         "Extraction cancelled. The archive was not modified. Nothing is saved yet: the extraction will start again "
         "from the beginning, and the 4.1 KB written so far will be written again.",
         "ยกเลิกการแตกไฟล์แล้ว ไม่มีการแก้ไขไฟล์บีบอัด ยังไม่ได้บันทึกความคืบหน้า ครั้งต่อไปจะเริ่มใหม่ตั้งแต่ต้น และ 4.1 KB "
         "ที่เขียนไปแล้วจะถูกเขียนใหม่",
         false},
    };
    for (const Case& c : cases) {
        JobView view = new_job_view(JobKind::ExtractOrRestore, "a.zip");
        // The failure is marked resumable in every case, even where nothing is saved; restarts and
        // the two sizes make the difference. The last value leaves out the damage advice, which
        // would replace these texts.
        apply_job_event(view, ev::Failed{c.cancelled ? "" : "Disk error.", true, c.cancelled, c.restarts, c.saved,
                                         c.redone, std::nullopt});
        EXPECT_EQ(update_task_status(view, ui_english).message, c.english) << c.name;
        EXPECT_EQ(update_task_status(view, ui_thai).message, c.thai) << c.name;
        // Read from the view itself: apply_job_event sets it, without the texts being asked for.
        // Restore is offered exactly where restarts is false, because without a commit there is
        // nothing to restore from.
        EXPECT_EQ(view.status.can_restore, c.can_restore) << c.name;
    }
}

// Damage replaces the resume advice: a rerun that meets it again is not offered, nor a restore that cannot read it.
TEST(JobStatusTexts, DamageSaysWhatCanFollow) {
    // The advice selects both the text and the offers. Restore is offered for
    // DamageAdvice::Restore alone. A retry is offered for ChangedKept and ChangedUnchecked, where
    // nothing was released and an undamaged copy can take the archive's place. In the other cases
    // a rerun would stop at the same place or the front of the archive is gone, so neither is
    // offered.
    struct Case {
        DamageAdvice advice;
        bool restarts;
        std::string english;
        std::string thai;
        bool can_retry;
        bool can_restore;
        // What is left on disk: the folder, the entries extracted, the entries not extracted, the
        // files to delete to end the job, and the user's own files moved aside. Without it the
        // text speaks of the archive alone. The fields from here on have defaults, so a row may
        // stop early.
        std::optional<JobRemains> remains = {};
        // The entry the damage was found in. It counts among those not extracted: in the Stranded
        // case 2 are left, and the text names 'big.bin' and then "the 1 entry not yet extracted",
        // 2 - 1.
        std::string entry = {};
        // False in the Stranded case, where data of the entry being extracted is already released
        // and a restore could not be whole.
        bool restorable = true;
    } cases[] = {
        {DamageAdvice::Restore, false,
         "The archive is damaged, so resuming would stop at the same place. Progress is saved: restoring the archive "
         "turns what is left of it back into a standard archive.",
         "ไฟล์บีบอัดเสียหาย การแตกไฟล์ต่อจะหยุดที่จุดเดิมอีก ความคืบหน้าบันทึกไว้แล้ว "
         "การคืนสภาพไฟล์บีบอัดจะแปลงส่วนที่เหลือกลับเป็นไฟล์บีบอัดปกติ",
         false, true},
        {DamageAdvice::AsItWas, true,
         "The archive is damaged, so extracting it again would stop at the same place. Nothing is saved yet and "
         "nothing of the archive was released: it is as it was.",
         "ไฟล์บีบอัดเสียหาย การแตกไฟล์อีกครั้งจะหยุดที่จุดเดิม ยังไม่ได้บันทึกความคืบหน้า "
         "และยังไม่มีส่วนใดของไฟล์บีบอัดถูกปล่อยคืน ไฟล์บีบอัดยังเหมือนเดิม",
         false, false},
        {DamageAdvice::ChangedKept, false,
         "The archive changed after it was checked, so resuming would stop at the same place. Nothing of it was "
         "released: with an undamaged copy in its place, the extraction can be resumed.",
         "ไฟล์บีบอัดเปลี่ยนไปหลังจากตรวจแล้ว การแตกไฟล์ต่อจะหยุดที่จุดเดิมอีก ยังไม่มีส่วนใดถูกปล่อยคืน "
         "เมื่อวางสำเนาที่ไม่เสียหายไว้แทนที่ จะแตกไฟล์ต่อได้",
         true, false},
        {DamageAdvice::ChangedReleased, false,
         "The archive changed after it was checked, and its front is already released, so it cannot be restored "
         "whole. The files extracted so far are kept, and the archive keeps only its data after the last resume "
         "point.",
         "ไฟล์บีบอัดเปลี่ยนไปหลังจากตรวจแล้ว และส่วนต้นของไฟล์ถูกปล่อยคืนไปแล้ว จึงคืนสภาพทั้งไฟล์ไม่ได้ "
         "ไฟล์ที่แตกออกมาแล้วยังอยู่ และไฟล์บีบอัดเหลือเพียงข้อมูลหลังจุดต่อล่าสุด",
         false, false},
        {DamageAdvice::ChangedUnchecked, false,
         "The archive changed after it was checked, and its data carries no checksums, so extracting it again would "
         "not notice the change. Nothing of it was released: with an undamaged copy in its place, the extraction "
         "can be resumed.",
         "ไฟล์บีบอัดเปลี่ยนไปหลังจากตรวจแล้ว และข้อมูลไม่มีค่าตรวจสอบ การแตกไฟล์อีกครั้งจึงจะไม่พบการเปลี่ยนแปลงนี้ "
         "ยังไม่มีส่วนใดถูกปล่อยคืน เมื่อวางสำเนาที่ไม่เสียหายไว้แทนที่ จะแตกไฟล์ต่อได้",
         true, false},
        // The job that committed nothing was ended: what it extracted stays.
        {DamageAdvice::AsItWas, true,
         "The archive is damaged, so extracting it again would stop at the same place. Nothing of it was released: "
         "it is as it was. Extracted before the damage was found and kept in /d: 1 entry. Nothing else of this "
         "extraction is left.",
         "ไฟล์บีบอัดเสียหาย การแตกไฟล์อีกครั้งจะหยุดที่จุดเดิม ยังไม่มีส่วนใดของไฟล์บีบอัดถูกปล่อยคืน ไฟล์บีบอัดยังเหมือนเดิม "
         "ที่แตกออกมาก่อนพบความเสียหายและเก็บไว้ใน /d: 1 รายการ ไม่มีสิ่งอื่นของการแตกไฟล์ครั้งนี้เหลืออยู่",
         false, false, JobRemains{"/d", 1, 3, {}}},
        {DamageAdvice::AsItWas, true,
         "The archive is damaged, so extracting it again would stop at the same place. Nothing of it was released: "
         "it is as it was. Nothing was extracted, and nothing of this extraction is left.",
         "ไฟล์บีบอัดเสียหาย การแตกไฟล์อีกครั้งจะหยุดที่จุดเดิม ยังไม่มีส่วนใดของไฟล์บีบอัดถูกปล่อยคืน ไฟล์บีบอัดยังเหมือนเดิม "
         "ยังไม่ได้แตกไฟล์ใด และไม่มีสิ่งใดของการแตกไฟล์ครั้งนี้เหลืออยู่",
         false, false, JobRemains{"/d", 0, 4, {}}},
        // Restore's check refuses and a rerun stops again: only ending the job is left.
        {DamageAdvice::Stranded, false,
         "The archive is damaged, so resuming would stop at the same place, and it cannot be restored: part of the "
         "data of the entry being extracted is already released. Extracted so far and kept in /d: 2 entries. What "
         "cannot be extracted remains in what is left of the archive: 'big.bin' and the 1 entry not yet extracted. "
         "To end the extraction, delete /a.zip.vantrel and /d/big.bin.vantrel-part, and the archive itself once you "
         "no longer need what is left of it.",
         "ไฟล์บีบอัดเสียหาย การแตกไฟล์ต่อจะหยุดที่จุดเดิมอีก และคืนสภาพไม่ได้ "
         "เพราะข้อมูลบางส่วนของรายการที่กำลังแตกถูกปล่อยคืนไปแล้ว ที่แตกออกมาแล้วและเก็บไว้ใน /d: 2 รายการ "
         "ส่วนที่แตกไม่ได้ยังอยู่ในส่วนที่เหลือของไฟล์บีบอัด: 'big.bin' และ 1 รายการ ที่ยังไม่ได้แตก "
         "หากต้องการจบการแตกไฟล์ ให้ลบ /a.zip.vantrel และ /d/big.bin.vantrel-part "
         "และลบไฟล์บีบอัดเองเมื่อไม่ต้องการส่วนที่เหลือแล้ว",
         false, false, JobRemains{"/d", 2, 2, {"/a.zip.vantrel", "/d/big.bin.vantrel-part"}}, "big.bin", false},
        // The archive was kept whole and the windows offer no discard: the files that end the job are named,
        // and the user's own files moved aside are said where they are.
        {DamageAdvice::Kept, false,
         "The archive is damaged, so resuming would stop at the same place. The extraction kept the archive whole: "
         "nothing of it was released. Extracted so far and kept in /d: 2 entries. To end the extraction, delete "
         "/a.zip.vantrel. 1 file of yours that this extraction replaced is kept in /d/.vantrel-replaced: e/u.txt. It "
         "is not among the files to delete.",
         "ไฟล์บีบอัดเสียหาย การแตกไฟล์ต่อจะหยุดที่จุดเดิมอีก การแตกไฟล์ครั้งนี้เก็บไฟล์บีบอัดไว้ครบทั้งไฟล์ "
         "ไม่มีส่วนใดถูกปล่อยคืน ที่แตกออกมาแล้วและเก็บไว้ใน /d: 2 รายการ หากต้องการจบการแตกไฟล์ ให้ลบ /a.zip.vantrel "
         "ไฟล์ของคุณ 1 ไฟล์ที่การแตกไฟล์ครั้งนี้แทนที่ยังเก็บไว้ใน /d/.vantrel-replaced: e/u.txt "
         "และไม่ได้อยู่ในไฟล์ที่ต้องลบ",
         false, false, JobRemains{"/d", 2, 1, {"/a.zip.vantrel"}, {"e/u.txt"}}, "big.bin"},
        // Ended with a file of the user's that could not go back: named, with where it is.
        {DamageAdvice::AsItWas, true,
         "The archive is damaged, so extracting it again would stop at the same place. Nothing is saved yet and "
         "nothing of the archive was released: it is as it was. To end the extraction, delete /a.zip.vantrel and "
         "/a.zip.vantrel-tail. 2 files of yours "
         "that this extraction replaced are kept in /d/.vantrel-replaced: u.txt and e/v.txt. They are not among the "
         "files to delete.",
         "ไฟล์บีบอัดเสียหาย การแตกไฟล์อีกครั้งจะหยุดที่จุดเดิม ยังไม่ได้บันทึกความคืบหน้า "
         "และยังไม่มีส่วนใดของไฟล์บีบอัดถูกปล่อยคืน ไฟล์บีบอัดยังเหมือนเดิม "
         "หากต้องการจบการแตกไฟล์ ให้ลบ /a.zip.vantrel และ /a.zip.vantrel-tail "
         "ไฟล์ของคุณ 2 ไฟล์ที่การแตกไฟล์ครั้งนี้แทนที่ยังเก็บไว้ใน /d/.vantrel-replaced: u.txt และ e/v.txt "
         "และไม่ได้อยู่ในไฟล์ที่ต้องลบ",
         false, false, JobRemains{"/d", 0, 1, {"/a.zip.vantrel", "/a.zip.vantrel-tail"}, {"u.txt", "e/v.txt"}},
         "big.bin"},
    };
    for (const Case& c : cases) {
        JobView view = new_job_view(JobKind::ExtractOrRestore, "a.zip");
        // Started has to come first. Without it the note would begin with "a.zip cannot be
        // extracted: ", as for a failure met while opening.
        apply_job_event(view, ev::Started{"/d", false});
        // The 4096 bytes written since the last commit are given in every case, yet no expected
        // text mentions them: the damage advice takes the place of the lines about what is written
        // again.
        ev::Failed failed{"Extracting 'a': it is larger than the archive records.", true, false, c.restarts, 0, 4096,
                          c.advice};
        failed.remains = c.remains;
        failed.damaged_entry = c.entry;
        failed.restorable = c.restorable;
        apply_job_event(view, std::move(failed));
        const JobStatusView english = update_task_status(view, ui_english);
        EXPECT_EQ(english.message, c.english) << c.english;
        // The message is taken up by what can follow, so the failure itself has to stay readable
        // in the note.
        EXPECT_EQ(english.note_text, "Extracting 'a': it is larger than the archive records.");
        EXPECT_EQ(update_task_status(view, ui_thai).message, c.thai) << c.english;
        // Both offers are flags that apply_job_event set on the view, so they do not depend on the
        // language.
        EXPECT_EQ(view.status.can_retry, c.can_retry) << c.english;
        EXPECT_EQ(view.status.can_restore, c.can_restore) << c.english;
    }
}

// Asked to remove an archive that cannot be written, the job keeps it: the
// window says why while it extracts and when it is done, in the UI language.
TEST(JobStatusTexts, AnArchiveKeptBecauseItCannotBeWrittenSaysSo) {
    JobView extracting = new_job_view(JobKind::ExtractOrRestore, "a.zip");
    apply_job_event(extracting, ev::Started{"/d", true, true});
    // Copied before the next event, so one view stays in the middle of extracting while the other
    // goes on to the end. The two states say the same thing in different tenses.
    JobView done = extracting;
    apply_job_event(done, ev::Extracted{"/d", std::nullopt, true, false, true, true});
    // Points at the two views above, which must outlive the table.
    struct Case {
        const JobView* view;
        UiLanguage language;
        std::string message;
    } cases[] = {
        {&extracting, ui_english, "The archive cannot be changed, so it is kept unchanged."},
        {&extracting, ui_thai, "ไม่สามารถแก้ไขไฟล์บีบอัดได้ จึงเก็บไฟล์บีบอัดไว้โดยไม่เปลี่ยนแปลง"},
        {&done, ui_english, "All entries were extracted. The archive cannot be changed, so it was kept."},
        {&done, ui_thai, "แตกไฟล์ครบทุกรายการแล้ว ไม่สามารถแก้ไขไฟล์บีบอัดได้ จึงเก็บไฟล์บีบอัดไว้"},
    };
    for (const Case& c : cases) EXPECT_EQ(update_task_status(*c.view, c.language).message, c.message);
}

TEST(JobStatusTexts, OutcomesInBothLanguages) {
    // One view for each way a job can end, taken straight to its last event. Most skip Started,
    // which the final texts do not need.
    JobView one = new_test_job_view("a.zip");
    apply_job_event(one, ev::TestPassed{1});
    JobView many = new_test_job_view("a.zip");
    // Compared with the single entry above, this gives the plural and the thousands comma: "1,234
    // entries".
    apply_job_event(many, ev::TestPassed{1234});
    JobView restored = new_restore_job_view("a.zip");
    // One entry not yet extracted and two replaced files that have to stay aside. The false at the
    // end says the archive was rebuilt; the next view sets it to true, for progress discarded with
    // the archive untouched.
    apply_job_event(restored, ev::Restored{"/d", 1, 2, false});
    JobView discarded = new_restore_job_view("a.zip");
    apply_job_event(discarded, ev::Restored{"/d", 0, 0, true});
    JobView extracted = new_job_view(JobKind::ExtractOrRestore, "a.zip");
    // The warning does not change the message. It is expected in summary_text, checked after the
    // table.
    apply_job_event(extracted, ev::Extracted{"/d", "some warning", false, false});
    // Nothing extracted remains: no folder is named.
    JobView emptied = new_restore_job_view("a.zip");
    // Differs from the discarded view in the last value alone, and the sentence naming /d is gone
    // from its text.
    apply_job_event(emptied, ev::Restored{"/d", 0, 0, true, false});
    JobView restored_empty = new_restore_job_view("a.zip");
    apply_job_event(restored_empty, ev::Restored{"/d", 3, 0, false, false});
    // The libarchive road: entries left out, and a stop that saves nothing.
    JobView partly = new_job_view(JobKind::ExtractOrRestore, "disc.iso");
    // The entries left out show in the wording: the message says the extraction finished, not that
    // all entries were extracted, and the reason goes to the summary line.
    apply_job_event(partly, ev::Extracted{"/d", "3 existing files were kept as they were", true, false, false});
    JobView stopped = new_job_view(JobKind::ExtractOrRestore, "disc.iso");
    // A stop with nothing saved: the title still says paused, but the message must not promise a
    // resume.
    apply_job_event(stopped, ev::Paused{true});
    JobView cancelled = new_job_view(JobKind::ExtractOrRestore, "a.zip");
    apply_job_event(cancelled, ev::Failed{"", false, true});
    JobView test_cancelled = new_test_job_view("a.zip");
    apply_job_event(test_cancelled, ev::Failed{"", false, true});
    // The row with language 2 expects the English texts, so an unexpected language number must
    // neither fail nor give an empty window.
    struct Case {
        const JobView* view;
        UiLanguage language;
        std::string title;
        std::string message;
    } cases[] = {
        {&one, ui_english, "Test complete", "Test passed: 1 entry verified."},
        {&one, ui_thai, "ทดสอบเสร็จแล้ว", "ทดสอบผ่าน ตรวจแล้ว 1 รายการ"},
        {&many, ui_english, "Test complete", "Test passed: 1,234 entries verified."},
        {&many, 2, "Test complete", "Test passed: 1,234 entries verified."},
        {&restored, ui_english, "Restore complete",
         "Archive restored. It contains the 1 entry not yet extracted. Extracted files remain in /d. 2 replaced files "
         "remain in /d/.vantrel-replaced, since the files extracted at their paths are no longer in the archive."},
        {&restored, ui_thai, "กู้คืนเสร็จแล้ว",
         "คืนสภาพไฟล์บีบอัดแล้ว มี 1 รายการ ที่ยังไม่ได้แตก ไฟล์ที่แตกออกมาแล้วยังอยู่ใน /d "
         "ไฟล์ที่ถูกแทนที่ 2 ไฟล์ยังอยู่ใน /d/.vantrel-replaced "
         "เนื่องจากไฟล์ที่แตกออกมาในตำแหน่งนั้นไม่ได้อยู่ในไฟล์บีบอัดแล้ว"},
        {&discarded, ui_english, "Restore complete",
         "Extraction progress discarded. The archive was not modified. Extracted files remain in /d."},
        {&extracted, ui_english, "Extraction complete", "All entries were extracted. The archive was removed."},
        {&extracted, ui_thai, "แตกไฟล์เสร็จแล้ว", "แตกไฟล์ครบทุกรายการแล้ว ลบไฟล์บีบอัดแล้ว"},
        {&emptied, ui_english, "Restore complete", "Extraction progress discarded. The archive was not modified."},
        {&emptied, ui_thai, "กู้คืนเสร็จแล้ว", "ยกเลิกความคืบหน้าแล้ว ไม่มีการแก้ไขไฟล์บีบอัด"},
        {&restored_empty, ui_english, "Restore complete",
         "Archive restored. It contains the 3 entries not yet extracted."},
        {&partly, ui_english, "Extraction complete", "The extraction finished. The archive was kept."},
        {&partly, ui_thai, "แตกไฟล์เสร็จแล้ว", "แตกไฟล์เสร็จแล้ว เก็บไฟล์บีบอัดไว้"},
        {&stopped, ui_english, "Extraction paused", "The extraction stopped. It will start again from the beginning."},
        {&stopped, ui_thai, "หยุดแตกไฟล์ชั่วคราว", "หยุดการแตกไฟล์แล้ว ครั้งต่อไปจะเริ่มใหม่ตั้งแต่ต้น"},
        {&cancelled, ui_english, "Extraction cancelled", "Extraction cancelled. The archive was not modified."},
        {&cancelled, ui_thai, "ยกเลิกการแตกไฟล์แล้ว", "ยกเลิกการแตกไฟล์แล้ว ไม่มีการแก้ไขไฟล์บีบอัด"},
        {&test_cancelled, ui_english, "Test cancelled", "Test cancelled. The archive was not modified."},
    };
    for (const Case& c : cases) {
        const JobStatusView shown = update_task_status(*c.view, c.language);
        EXPECT_EQ(shown.title, c.title);
        EXPECT_EQ(shown.message, c.message);
        // The flag marks a job the user ended. It must be set for the two cancelled views and stay
        // clear for the paused one, which also stopped early.
        EXPECT_EQ(shown.cancelled, c.view == &cancelled || c.view == &test_cancelled) << c.message;
    }
    // The summary holds the worker's own text unchanged: no capital letter, full stop or
    // translation is added.
    EXPECT_EQ(update_task_status(partly, ui_english).summary_text, "3 existing files were kept as they were");
    EXPECT_EQ(update_task_status(extracted, ui_english).summary_text, "some warning");
    EXPECT_EQ(update_task_status(extracted, ui_english).detail_text, "Destination: /d");
    // A test has no destination. Its detail line says instead that entries are checked and no
    // files are written.
    EXPECT_EQ(update_task_status(one, ui_thai).detail_text, "กำลังตรวจทุกรายการ ไม่มีการเขียนไฟล์");
}

// A resumed run below what an earlier run showed says that it writes again
// what was not yet saved, until it has passed that point.
TEST(JobStatusTexts, ResumedRunBelowTheEarlierBar) {
    JobView view = new_job_view(JobKind::ExtractOrRestore, "a.zip");
    // How far an earlier run's bar had come. It is set on the view directly, as no earlier run
    // takes place here.
    view.earlier_done = 470;
    apply_job_event(view, ev::Started{"/d", false});
    // The notice depends on being strictly below the earlier mark: 269 is under 470 and shows it,
    // while 470 has reached the mark and leaves the message empty.
    const struct {
        uint64_t done;
        UiLanguage language;
        std::string message;
    } cases[] = {
        {269, ui_english, "Resumed from the last saved point: what was written after it is written again."},
        {269, ui_thai, "แตกไฟล์ต่อจากจุดที่บันทึกล่าสุด ส่วนที่เขียนหลังจุดนั้นจะถูกเขียนใหม่"},
        {470, ui_english, ""},
    };
    for (const auto& c : cases) {
        // Sets the amount done out of 1000 directly, without a JobControl or a clock, since the
        // comparison with the earlier mark is all that matters here.
        view.progress_counts.emplace(c.done, 1000);
        EXPECT_EQ(update_task_status(view, c.language).message, c.message) << c.done;
    }
}

// What a pause says follows what the journal's commits hold: "Progress is
// saved" only with something committed, sizes whenever a resume writes again.
TEST(JobStatusTexts, PauseSaysWhatIsKeptAndWhatIsWrittenAgain) {
    // The three values of paused are whether the job starts over, the bytes the commits hold, and
    // the bytes written since the last one. "Between batches" has 1.1 GB saved and nothing since,
    // so no size is named and the plain promise to resume is enough. With nothing saved and
    // nothing written there is no size to name either, and the text says just that it starts
    // again.
    struct Case {
        const char* name;
        ev::Paused paused;
        std::string english;
        std::string thai;
    } cases[] = {
        {"inside the first batch", {true, 0, 819'200'000},
         "Nothing is saved yet: the extraction will start again from the beginning, and the 819.2 MB written so far "
         "will be written again.",
         "ยังไม่ได้บันทึกความคืบหน้า ครั้งต่อไปจะเริ่มใหม่ตั้งแต่ต้น และ 819.2 MB ที่เขียนไปแล้วจะถูกเขียนใหม่"},
        {"inside a later batch", {false, 1'100'000'000, 753'000'000},
         "Progress is saved: 1.1 GB is kept, and the 753.0 MB written since then will be written again when the "
         "extraction resumes.",
         "บันทึกความคืบหน้าไว้แล้ว 1.1 GB ส่วนอีก 753.0 MB ที่เขียนหลังจากนั้นจะถูกเขียนใหม่เมื่อแตกไฟล์ต่อ"},
        {"after a commit of entries without data", {false, 0, 30'000'000},
         "Progress is saved: the entries without data are kept, and the 30.0 MB written since then will be written "
         "again when the extraction resumes.",
         "บันทึกความคืบหน้าไว้แล้ว เก็บรายการที่ไม่มีข้อมูลไว้แล้ว ส่วน 30.0 MB ที่เขียนหลังจากนั้นจะถูกเขียนใหม่เมื่อแตกไฟล์ต่อ"},
        {"between batches", {false, 1'100'000'000, 0}, "Progress is saved. The extraction can be resumed now or later.",
         "บันทึกความคืบหน้าแล้ว แตกไฟล์ต่อได้ทันทีหรือภายหลัง"},
        {"before anything was written", {true, 0, 0},
         "The extraction stopped. It will start again from the beginning.",
         "หยุดการแตกไฟล์แล้ว ครั้งต่อไปจะเริ่มใหม่ตั้งแต่ต้น"},
    };
    for (const Case& c : cases) {
        JobView view = new_job_view(JobKind::ExtractOrRestore, "a.zip");
        apply_job_event(view, ev::Started{"/d", false});
        // Asking for a pause has to succeed once the job is running. The view then says it is
        // pausing until the worker's Paused event arrives, which may take a while.
        ASSERT_TRUE(begin_pause(view));
        EXPECT_EQ(update_task_status(view, ui_english).message, "Pausing…") << c.name;
        EXPECT_EQ(update_task_status(view, ui_thai).message, "กำลังหยุดชั่วคราว…") << c.name;
        apply_job_event(view, c.paused);
        // apply_job_event already leaves the message in the view, in English. The two checks after
        // it ask for the text again from the same view, so the event's figures must be kept and
        // not just the finished sentence.
        EXPECT_EQ(view.status.message, c.english) << c.name;
        EXPECT_EQ(update_task_status(view, ui_english).message, c.english) << c.name;
        EXPECT_EQ(update_task_status(view, ui_thai).message, c.thai) << c.name;
    }
}

TEST(JobStatusTexts, BatchLines) {
    // index, count and remaining are set directly on the view. remaining shows in the NotStarted
    // text alone, with a singular for 1. None gives no line, as for a single archive.
    struct Case {
        BatchKind kind;
        // 64-bit counts, shown capped at 2147483647, the largest signed 32-bit number:
        // 5'000'000'000 must stop there and not wrap to a wrong or negative figure.
        uint64_t index, count, remaining;
        UiLanguage language;
        std::string text;
    } cases[] = {
        {BatchKind::None, 1, 1, 0, ui_english, ""},
        {BatchKind::ArchiveOf, 2, 3, 1, ui_english, "Archive 2 of 3"},
        {BatchKind::AllCompleted, 3, 3, 0, ui_english, "All 3 archives completed."},
        {BatchKind::NotStarted, 2, 3, 1, ui_english, "Archive 2 of 3. 1 more archive has not started."},
        {BatchKind::NotStarted, 1, 3, 2, ui_english, "Archive 1 of 3. 2 more archives have not started."},
        {BatchKind::NotStarted, 1, 3, 2, ui_thai, "ไฟล์บีบอัดที่ 1 จาก 3 ยังไม่เริ่มอีก 2 ไฟล์"},
        {BatchKind::ArchiveOf, 5'000'000'000, 5'000'000'000, 0, ui_english, "Archive 2147483647 of 2147483647"},
    };
    for (const Case& c : cases) {
        JobView view = new_job_view(JobKind::ExtractOrRestore, "a");
        view.batch_kind = c.kind;
        view.batch_index = c.index;
        view.batch_count = c.count;
        view.batch_remaining = c.remaining;
        EXPECT_EQ(update_task_status(view, c.language).batch_text, c.text);
    }
}

TEST(JobStatusTexts, ProgressFiguresFollowTheLanguage) {
    JobView view = new_job_view(JobKind::ExtractOrRestore, "a.zip");
    apply_job_event(view, ev::Started{"/d", false});
    JobControl control;
    control.bytes_total = 100'000'000;
    control.archive_left = 7000;
    // The clock is handed in, so the test jumps ahead by seconds without sleeping. The start value
    // itself does not matter, just the distances from it.
    const JobClock::time_point t0{};
    // Sets the baseline of 0 bytes at t0, which the rate below is measured from.
    update_job_progress(view, t0, control);
    control.bytes_done = 10'000'000;
    // 10 MB in 10 seconds is 1.0 MB/s. The 90 MB still to come take 90 seconds at that rate, shown
    // as 2 minutes.
    update_job_progress(view, t0 + 10s, control);
    const JobStatusView shown = update_task_status(view, ui_thai);
    EXPECT_EQ(shown.title, "กำลังแตกไฟล์ a.zip");
    EXPECT_EQ(shown.size_text, "10.0 MB จาก 100.0 MB");
    EXPECT_EQ(shown.rate_text, "1.0 MB/วินาที เหลืออีก 2 นาที");
    // The archive's remaining size comes from archive_left and is separate from the amount
    // written: 7000 bytes read as 7.0 KB.
    EXPECT_EQ(shown.archive_remaining_text, "ไฟล์บีบอัดที่เหลือ: 7.0 KB");
    EXPECT_EQ(shown.detail_text, "ปลายทาง: /d");

    // Ten more seconds with bytes_done unchanged. The rate line must then say that it waits for
    // the disk instead of keeping the old rate and time left.
    update_job_progress(view, t0 + 20s, control);  // no bytes for five seconds
    EXPECT_EQ(update_task_status(view, ui_thai).rate_text, "กำลังรอดิสก์");
}

// The preparing gauge's value is the share its text says, in either
// language; none while the text says only that it checks.
TEST(JobStatusTexts, ReadingGaugeValueIsTheShareItsTextSays) {
    JobView view = new_job_view(JobKind::ExtractOrRestore, "a.zip");
    JobControl control;
    // The counters of the preparing phase, kept apart from bytes_done and bytes_total. The job has
    // not started, so the gauge shows how much was read.
    control.reading->total = 100;
    control.reading->count = 87;
    const JobClock::time_point t0{};
    update_job_progress(view, t0, control);
    // -1 means that there is no share to show. At the first update 87 of 100 are already read, yet
    // no figure is given so soon.
    EXPECT_EQ(update_task_status(view, ui_english).activity_fraction, -1.0f);
    // The same counts one second later do show a share, so it is the time passed and not the
    // progress that brings it up.
    update_job_progress(view, t0 + 1s, control);
    for (const UiLanguage language : {ui_english, ui_thai}) {
        const JobStatusView shown = update_task_status(view, language);
        // Text and gauge are checked on the same result, so the two cannot drift apart: 87 of 100
        // is "87%" in the text and 0.87 for the gauge.
        EXPECT_NE(shown.activity_text.find("87%"), std::string::npos) << shown.activity_text;
        EXPECT_FLOAT_EQ(shown.activity_fraction, 0.87f);
    }
    // Everything is read but the job has not moved on. The share must go away again, or the window
    // would stand at 100% while the checking continues.
    control.reading->count = 100;
    update_job_progress(view, t0 + 2s, control);
    EXPECT_EQ(update_task_status(view, ui_english).activity_fraction, -1.0f);
}

TEST(JobStatusTexts, ReservedGigabytes) {
    // A gigabyte is 1'000'000'000 bytes. A comma is a decimal sign like the dot, so "0,5" is half
    // a gigabyte and "1,000" is one, not a thousand. Parts of a byte are cut off: "0.0000000015"
    // is 1.5 bytes and gives 1. An empty or blank field is valid and reserves nothing.
    struct Case {
        const char* text;
        bool valid;
        // Compared for refused texts too. A number that is too large keeps its value: "1000000"
        // gives 10^15 bytes although it is refused, while "999999.999999999" just below it passes.
        // "1e40" does not fit 64 bits and stops at the largest value instead of wrapping. Negative
        // numbers and texts that are no number give 0, but "-0" is valid.
        uint64_t bytes;
    } cases[] = {
        {" 2 ", true, 2'000'000'000},
        {"0,5", true, 500'000'000},
        {"", true, 0},
        {"   ", true, 0},
        {"1,000", true, 1'000'000'000},
        {"1.001", true, 1'001'000'000},
        {"+2", true, 2'000'000'000},
        {"2e-9", true, 2},
        {"0.0000000015", true, 1},
        {".5", true, 500'000'000},
        {"999999.999999999", true, 999'999'999'999'999},
        {"-1", false, 0},
        {"-0", true, 0},
        {"1000000", false, 1'000'000'000'000'000},
        {"1e40", false, 18'446'744'073'709'551'615u},
        {"abc", false, 0},
        {"1.2.3", false, 0},
        {"inf", false, 0},
        {"nan", false, 0},
        {"2 GB", false, 0},
        {"1e", false, 0},
    };
    // The text is printed in quotes on a failure, so that the cases made of blanks can be told
    // apart.
    for (const Case& c : cases)
        EXPECT_EQ(parse_reserved_gigabytes(c.text), (ReservedBytes{c.valid, c.bytes})) << '"' << c.text << '"';
}

}  // namespace
}  // namespace vantrel::gui::jobs
