// The line after the error of an extraction stopped with saved progress.
#include "cli/stop_advice.h"

#include "core/engine/output_file.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vantrel::cli {
namespace {

// What follows the error depends on the kind of failure and on whether a commit holds anything.
TEST(StopAdvice, AFailureSaysProgressIsSavedOnlyWhereACommitHoldsIt) {
    // Each call builds a new error, so a row can wrap another context around its own copy, as the
    // one with "batch 3" does, and leave the other rows as they are.
    auto crc = [] {
        // EntryLine carries both the line shown in the error and the bare entry name. The advice
        // expected below quotes the name, not the line, and must still find it when a later
        // context is wrapped around this one.
        return damaged(error_msg_static("its data is damaged (CRC mismatch)"))
            .add_context(EntryLine{"extracting 'a/b c.txt'", "a/b c.txt"});
    };
    // In order: the bytes a commit keeps, the bytes written since that commit, whether any commit
    // exists, and whether this run made one. Sizes are shown in decimal units with one digit after
    // the point: 1'100'000'000 reads as 1.1 GB.
    const StopPoint committed{1'100'000'000, 0, true, true};
    // The same commit with 753'000'000 bytes written after it. No commit covers those, so the
    // advice must add that 753.0 MB will be written again; with 0 in this place, as above, that
    // clause is left out.
    const StopPoint committed_then_more{1'100'000'000, 753'000'000, true, true};
    // A resumed run that stopped before its own first commit.
    const StopPoint committed_before{1'100'000'000, 753'000'000, true, false};
    // A commit of an empty file and a folder at the archive's end cut it, with no data kept.
    const StopPoint entries_without_data{0, 30'000'000, true, true};
    // No commit yet, so all 819'200'000 bytes written are lost on a stop. Kept bytes are 0 here
    // and in entries_without_data alike: only the third value tells the two apart, so the advice
    // cannot be chosen from the byte count.
    const StopPoint first_batch{0, 819'200'000, false};
    // With nothing written there is nothing to write again, so the advice says only that the
    // extraction will start from the beginning and names no size.
    const StopPoint nothing_written{0, 0, false};
    // The short form, for a commit with no bytes written after it and a failure that a rerun may
    // get past. Damage never gets this sentence, since a rerun would stop at the same place.
    const std::string resume = "Progress is saved. Run the same command to resume.";
    // Begins with a comma because it continues either "is damaged at '...'" or, when the error
    // names no entry, plain "is damaged". It holds for any stop with a commit, even one that kept
    // 0 bytes, because such a commit has already cut the archive.
    const std::string restore_tail =
        ", so running the same command again would stop there too. Progress is saved: `vantrel restore game.zip` "
        "turns what is left of the archive back into a standard archive.";
    // The ending for damage before any commit. The archive is still complete, so there is nothing
    // to rebuild and `vantrel restore` is not offered.
    const std::string whole_tail =
        ", so running the same command again would stop there too. Nothing of the archive was released: it is as "
        "it was.";
    // An advice of nullopt is an expected result of its own: the error's text already says what is
    // saved, so a second line would repeat it. It differs from an empty string, which would
    // compare unequal.
    struct Case {
        const char* what;
        EngineError error;
        StopPoint stop;
        std::optional<std::string> advice;
        uint8_t status;
    };
    // Rows that share an error and differ in the stop show what the stop decides. A full disk
    // gives 1 after `committed`, but 3 after `first_batch` and also after `committed_before`,
    // where a commit exists that this run did not make. Damage gives 4 and a wrong password 5 with
    // either kind of stop used here.
    Case cases[] = {
        {"damage in an entry", crc(), committed, "game.zip is damaged at 'a/b c.txt'" + restore_tail, 4},
        {"damage below more context", crc().add_context("batch 3"), committed,
         "game.zip is damaged at 'a/b c.txt'" + restore_tail, 4},
        {"a name with a control character, shown escaped",
         damaged(error_msg_static("the data is damaged")).add_context(EntryLine{"extracting 'a\x1b[2Jb'", "a\x1b[2Jb"}),
         committed,
         "game.zip is damaged at 'a\\033[2Jb'" + restore_tail, 4},
        {"damage naming no entry", damaged(error_msg_static("the packed data ends early")), committed,
         "game.zip is damaged" + restore_tail, 4},
        {"damage inside the first batch", crc(), first_batch, "game.zip is damaged at 'a/b c.txt'" + whole_tail, 4},
        {"damage after a commit of entries without data, which cut the archive", crc(), entries_without_data,
         "game.zip is damaged at 'a/b c.txt'" + restore_tail, 4},
        {"a full disk after a commit, which says it itself", disk_full_error(io_error(ENOSPC), "'a.txt'"), committed,
         std::nullopt, 1},
        {"a full disk before any commit: the archive is unchanged", disk_full_error(io_error(ENOSPC), "'a.txt'"),
         first_batch, std::nullopt, 3},
        {"a full disk in a resumed run before its own first commit: the archive is as the run found it",
         disk_full_error(io_error(ENOSPC), "'a.txt'"), committed_before, std::nullopt, 3},
        {"a part that does not fit before any commit",
         no_space("not enough disk space to continue: 'a.txt' requires 8.2 KB and 4.1 KB is available (0 B "
                  "reserved).\n4.1 KB more is required. Nothing is saved yet; free up space and run it again: the "
                  "extraction will start again from the beginning."),
         nothing_written, std::nullopt, 3},
        // The kind decides, so rewording a sentence cannot change a status.
        {"a plain error whose text reads like a lack of space",
         error_msg_static("not enough disk space to continue: Progress is saved"), nothing_written,
         "Nothing is saved yet: the extraction will start again from the beginning. Run the same command to start "
         "it again.",
         1},
        {"damage whose text reads like a changed archive",
         damaged(error_msg_static("its decoded bytes differ from those planning decoded there"))
             .add_context("the archive changed after it was checked"),
         committed, "game.zip is damaged" + restore_tail, 4},
        {"an I/O failure", io_error_context(EIO, "reading game.zip"), committed, resume, 1},
        {"an I/O failure after more was written", io_error_context(EIO, "reading game.zip"), committed_then_more,
         "Progress is saved: 1.1 GB is kept, and the 753.0 MB written since then will be written again when it "
         "resumes. Run the same command to resume.",
         1},
        {"an I/O failure after a commit of entries without data", io_error_context(EIO, "reading game.zip"),
         entries_without_data,
         "Progress is saved: the entries without data are kept, and the 30.0 MB written since then will be written "
         "again when it resumes. Run the same command to resume.",
         1},
        {"an I/O failure inside the first batch", io_error_context(EIO, "reading game.zip"), first_batch,
         "Nothing is saved yet: the extraction will start again from the beginning, and the 819.2 MB written so far "
         "will be written again. Run the same command to start it again.",
         1},
        {"an I/O failure before anything was written", io_error_context(EIO, "reading game.zip"), nothing_written,
         "Nothing is saved yet: the extraction will start again from the beginning. Run the same command to start "
         "it again.",
         1},
        {"a wrong password", wrong_password(), committed, resume, 5},
    };
    // Advice and status are checked from the same error and stop, so that the sentence and the
    // exit code of one failure cannot drift apart. The label names the row when a check fails.
    for (const Case& c : cases) {
        EXPECT_EQ(saved_progress_advice(c.error, "game.zip", c.stop), c.advice) << c.what;
        EXPECT_EQ(stopped_extraction_status(c.error, c.stop), c.status) << c.what;
    }
}

// Restore reads a compressed tar again, so a changed one is not pointed to it.
TEST(StopAdvice, AChangedCompressedTarSaysWhatCanSucceedOrWhatIsLeft) {
    // The mark selects the advice, not the wording: the table above has damage with this same
    // context text but no mark, and it gets the ordinary restore advice.
    auto changed = [] {
        return damaged(error_msg_static("the data decoded from archive byte 9 on differs from what was checked"))
            .mark(ErrorMark::ChangedAfterPlanning)
            .add_context("the archive changed after it was checked");
    };
    // Left without a full stop because the two outcomes go on differently, one with a comma and
    // one with a new sentence.
    const std::string before = "a.tar.gz is damaged, so running the same command again would stop there too";
    // The last argument tells whether the front of the archive is already released. With false, an
    // undamaged copy can take the archive's place and the job resumes, although the stop counts as
    // committed with 0 bytes kept.
    EXPECT_EQ(saved_progress_advice(changed(), "a.tar.gz", {0, 4096, true}, false),
              before + ", and `vantrel restore` cannot read it either. Nothing of it was released: with an undamaged "
                       "copy in its place, the same command resumes the extraction.");
    // With the front released, neither a rerun nor restore can succeed, so the text says what
    // stays instead of naming a command. The 4096 bytes written since the commit are not
    // mentioned, as they will not be written again.
    EXPECT_EQ(saved_progress_advice(changed(), "a.tar.gz", {1'000'000, 4096, true}, true),
              before + ". Progress is saved, but the front of the archive is already released, so `vantrel restore` "
                       "cannot rebuild it whole: the files extracted so far stay where they are, and the archive "
                       "keeps only its data after the last resume point.");
    // Units without a check of their own: the next run plans again from the changed bytes and sees nothing.
    EngineError unchecked = damaged(error_msg_static("its decoded bytes differ from those planning decoded there")
                                        .mark(ErrorMark::UncheckedUnit))
                                .mark(ErrorMark::ChangedAfterPlanning)
                                .add_context("checking zstd frame 2, which carries no checksum")
                                .add_context("the archive changed after it was checked")
                                .add_context(EntryLine{"extracting 'big.bin'", "big.bin"});
    // UncheckedUnit was set on the innermost error, below the damage wrapper and three contexts,
    // and must still be found there. It changes the opening too: "changed after it was checked"
    // replaces "is damaged", because a rerun would finish without an error.
    EXPECT_EQ(saved_progress_advice(unchecked, "a.tar.zst", {0, 4096, true}, false),
              "a.tar.zst changed after it was checked at 'big.bin'. Its data carries no checksums, so running the "
              "same command again would not notice the change: it would extract the changed data without an error. "
              "Nothing of it was released: with an undamaged copy in its place, the same command resumes the "
              "extraction.");
    // The softer wording does not soften the status: a change that only this run could notice
    // still exits as damage.
    EXPECT_EQ(stopped_extraction_status(unchecked, {0, 4096, true}), 4);
}

// Where neither restore nor a rerun goes on, and where an extraction that
// committed nothing was ended: the text counts what stays and names what
// ends the job.
TEST(StopAdvice, AJobThatCannotGoOnSaysWhatIsKeptAndHowToEndIt) {
    // Shared by every row; each advice kind adds its own continuation, so this has no closing
    // punctuation.
    const std::string damaged_at =
        "game.zip is damaged at 'big.bin', so running the same command again would stop there too";
    // The order matters: the expected text lists the files to delete in this same order.
    const std::vector<std::filesystem::path> files = {"out/big.bin.vantrel-part", "game.zip.vantrel",
                                                      "game.zip.vantrel-tail"};
    // Only Stranded rows end this way. The archive is not in `files`, yet the text adds it,
    // because what is left of it still holds the data that could not be extracted. AsItWas rows
    // name just the listed files and leave the intact archive out.
    const std::string ending = " To end the extraction, delete out/big.bin.vantrel-part, game.zip.vantrel and "
                               "game.zip.vantrel-tail, and game.zip itself once you no longer need what is left of it.";
    // Chosen when part of the current entry's data is gone from the archive but the entry is not
    // complete, so neither side holds all of it.
    const std::string stranded = ", and `vantrel restore` cannot rebuild it: part of the data of the entry being "
                                 "extracted is already released. ";
    const std::string whole = ". Nothing of the archive was released: it is as it was. ";
    // The first count is entries extracted, the second entries left, including the damaged one: 3
    // left reads as 'big.bin' and 2 others, and 1 left drops the others. A last number counts
    // extracted entries that restore will overwrite with the user's files, so 12 with 2 reads as
    // 10. Counts of one take the singular.
    const struct {
        DamagedAt damage;
        std::string text;
    } cases[] = {
        {{"big.bin", DamageAdvice::Stranded, JobRemains{"out", 12, 3, files}},
         damaged_at + stranded + "The 12 entries extracted so far stay in out. 'big.bin' and the 2 entries not yet "
                                 "extracted cannot be extracted: they remain in what is left of game.zip." + ending},
        {{"big.bin", DamageAdvice::Stranded, JobRemains{"out", 1, 1, files}},
         damaged_at + stranded + "The 1 entry extracted so far stays in out. 'big.bin' cannot be extracted: it "
                                 "remains in what is left of game.zip." + ending},
        {{"big.bin", DamageAdvice::AsItWas, JobRemains{"out", 3, 1, {}}},
         damaged_at + whole + "The 3 files extracted before the damage was found stay in out, and nothing else of "
                              "this extraction is left."},
        {{"big.bin", DamageAdvice::AsItWas, JobRemains{"out", 1, 3, {}}},
         damaged_at + whole + "The file extracted before the damage was found stays in out, and nothing else of "
                              "this extraction is left."},
        // The journal could not be removed: its files are named instead.
        {{"big.bin", DamageAdvice::AsItWas, JobRemains{"out", 0, 4, {"game.zip.vantrel"}}},
         damaged_at + whole + "Nothing was extracted. To end the extraction, delete game.zip.vantrel."},
        // The user's own files moved aside are said where they are, never among the files to delete.
        {{"big.bin", DamageAdvice::Stranded, JobRemains{"out", 1, 1, files, {"d/u.txt"}}},
         damaged_at + stranded + "The 1 entry extracted so far stays in out. 'big.bin' cannot be extracted: it "
                                 "remains in what is left of game.zip." + ending +
             " 1 file of yours that this extraction replaced is kept in out/.vantrel-replaced: d/u.txt. It is not "
             "among the files to delete."},
        {{"big.bin", DamageAdvice::AsItWas, JobRemains{"out", 0, 4, {"game.zip.vantrel"}, {"a", "b"}}},
         damaged_at + whole + "Nothing was extracted. To end the extraction, delete game.zip.vantrel. 2 files of "
                              "yours that this extraction replaced are kept in out/.vantrel-replaced: a and b. They "
                              "are not among the files to delete."},
        // The archive was kept whole: restore only discards the progress, keeping what was extracted.
        {{"big.bin", DamageAdvice::Kept, JobRemains{"out", 12, 3, files}},
         damaged_at + ". The extraction kept game.zip whole: nothing of it was released, and `vantrel restore "
                      "game.zip` ends the extraction. The 12 entries extracted so far stay in out."},
        {{"big.bin", DamageAdvice::Kept, JobRemains{"out", 0, 3, files, {"a", "b", "c", "d"}}},
         damaged_at + ". The extraction kept game.zip whole: nothing of it was released, and `vantrel restore "
                      "game.zip` ends the extraction and puts back the files of yours that it replaced. No entry was "
                      "extracted whole."},
        // What stays is what restore leaves: the user's files go back over 2 of the 12.
        {{"big.bin", DamageAdvice::Kept, JobRemains{"out", 12, 3, files, {"a", "b"}, 2}},
         damaged_at + ". The extraction kept game.zip whole: nothing of it was released, and `vantrel restore "
                      "game.zip` ends the extraction and puts back the files of yours that it replaced. The 10 "
                      "entries extracted so far stay in out."},
    };
    // The full text is compared, so spacing between the joined sentences is checked too. Rows
    // carry no label; a mismatch prints both texts, which differ from row to row.
    for (const auto& c : cases) EXPECT_EQ(damaged_archive_text("game.zip", c.damage), c.text);
}

// A pause has no error to explain, so the stop point alone decides the text. It uses the same
// sentences about kept and rewritten data as the advice after a failure.
TEST(StopAdvice, APauseSaysWhatIsKeptAndWhatIsWrittenAgain) {
    // One case differs from the failure advice: with a commit and 0 bytes written since, a pause
    // says only how to resume, while a failure also says that progress is saved. The rows leave
    // out the fourth value of the stop, which this text does not depend on here.
    struct Case {
        const char* what;
        StopPoint stop;
        std::string text;
    } cases[] = {
        {"inside the first batch", {0, 819'200'000, false},
         "Extraction paused. Nothing is saved yet: the extraction will start again from the beginning, and the "
         "819.2 MB written so far will be written again. Run the same command to start it again."},
        {"inside a later batch", {1'100'000'000, 753'000'000, true},
         "Extraction paused. Progress is saved: 1.1 GB is kept, and the 753.0 MB written since then will be written "
         "again when it resumes. Run the same command to resume."},
        {"after a commit of entries without data", {0, 30'000'000, true},
         "Extraction paused. Progress is saved: the entries without data are kept, and the 30.0 MB written since "
         "then will be written again when it resumes. Run the same command to resume."},
        {"between batches", {1'100'000'000, 0, true}, "Extraction paused. Run the same command to resume."},
        {"before anything was written", {0, 0, false},
         "Extraction paused. Nothing is saved yet: the extraction will start again from the beginning. Run the same "
         "command to start it again."},
    };
    for (const Case& c : cases) EXPECT_EQ(paused_extraction_text(c.stop), c.text) << c.what;
}

}  // namespace
}  // namespace vantrel::cli
