// The line after the error of an extraction stopped with saved progress.
#include "cli/stop_advice.h"

#include "core/engine/output_file.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vantrel::cli {
namespace {

// What follows the error depends on the kind of failure and on whether a commit holds anything.
TEST(StopAdvice, AFailureSaysProgressIsSavedOnlyWhereACommitHoldsIt) {
    auto crc = [] {
        return damaged(error_msg_static("its data is damaged (CRC mismatch)")).add_context("extracting 'a/b c.txt'");
    };
    const StopPoint committed{1'100'000'000, 0};
    const StopPoint committed_then_more{1'100'000'000, 753'000'000};
    const StopPoint first_batch{0, 819'200'000};
    const StopPoint nothing_written{0, 0};
    const std::string resume = "Progress is saved. Run the same command to resume.";
    const std::string restore_tail =
        ", so running the same command again would stop there too. Progress is saved: `vantrel restore game.zip` "
        "turns what is left of the archive back into a standard archive.";
    const std::string whole_tail =
        ", so running the same command again would stop there too. Nothing is saved yet and nothing of the archive "
        "was released: it is as it was, and `vantrel restore` has nothing to rebuild.";
    struct Case {
        const char* what;
        EngineError error;
        StopPoint stop;
        std::optional<std::string> advice;
    };
    Case cases[] = {
        {"damage in an entry", crc(), committed, "game.zip is damaged at 'a/b c.txt'" + restore_tail},
        {"damage below more context", crc().add_context("batch 3"), committed,
         "game.zip is damaged at 'a/b c.txt'" + restore_tail},
        {"a name with a control character, shown escaped",
         damaged(error_msg_static("the data is damaged")).add_context("extracting 'a\x1b[2Jb'"), committed,
         "game.zip is damaged at 'a\\033[2Jb'" + restore_tail},
        {"damage naming no entry", damaged(error_msg_static("the packed data ends early")), committed,
         "game.zip is damaged" + restore_tail},
        {"damage inside the first batch", crc(), first_batch, "game.zip is damaged at 'a/b c.txt'" + whole_tail},
        {"a full disk, which says it itself", disk_full_error(io_error(ENOSPC), "'a.txt'"), committed, std::nullopt},
        {"an I/O failure", io_error_context(EIO, "reading game.zip"), committed, resume},
        {"an I/O failure after more was written", io_error_context(EIO, "reading game.zip"), committed_then_more,
         "Progress is saved: 1.1 GB is kept, and the 753.0 MB written since then will be written again when it "
         "resumes. Run the same command to resume."},
        {"an I/O failure inside the first batch", io_error_context(EIO, "reading game.zip"), first_batch,
         "Nothing is saved yet: the extraction will start again from the beginning, and the 819.2 MB written so far "
         "will be written again. Run the same command to start it again."},
        {"an I/O failure before anything was written", io_error_context(EIO, "reading game.zip"), nothing_written,
         "Nothing is saved yet: the extraction will start again from the beginning. Run the same command to start "
         "it again."},
        {"a wrong password", wrong_password(), committed, resume},
    };
    for (const Case& c : cases) EXPECT_EQ(saved_progress_advice(c.error, "game.zip", c.stop), c.advice) << c.what;
}

// Restore reads a compressed tar again, so a changed one is not pointed to it.
TEST(StopAdvice, AChangedCompressedTarSaysWhatCanSucceedOrWhatIsLeft) {
    auto changed = [] {
        return damaged(error_msg_static("the data decoded from archive byte 9 on differs from what was checked"))
            .add_context("the archive changed after it was checked");
    };
    const std::string before = "a.tar.gz is damaged, so running the same command again would stop there too";
    EXPECT_EQ(saved_progress_advice(changed(), "a.tar.gz", {0, 4096}, false),
              before + ", and `vantrel restore` cannot read it either. Nothing of it was released: with an undamaged "
                       "copy in its place, the same command resumes the extraction.");
    EXPECT_EQ(saved_progress_advice(changed(), "a.tar.gz", {1'000'000, 4096}, true),
              before + ". Progress is saved, but the front of the archive is already released, so `vantrel restore` "
                       "cannot rebuild it whole: the files extracted so far stay where they are, and the archive "
                       "keeps only its data after the last resume point.");
}

TEST(StopAdvice, APauseSaysWhatIsKeptAndWhatIsWrittenAgain) {
    struct Case {
        const char* what;
        uint64_t saved;
        uint64_t redone;
        std::string text;
    } cases[] = {
        {"inside the first batch", 0, 819'200'000,
         "Extraction paused. Nothing is saved yet: the extraction will start again from the beginning, and the "
         "819.2 MB written so far will be written again. Run the same command to start it again."},
        {"inside a later batch", 1'100'000'000, 753'000'000,
         "Extraction paused. Progress is saved: 1.1 GB is kept, and the 753.0 MB written since then will be written "
         "again when it resumes. Run the same command to resume."},
        {"between batches", 1'100'000'000, 0, "Extraction paused. Run the same command to resume."},
        {"before anything was written", 0, 0, "Extraction paused. Run the same command to resume."},
    };
    for (const Case& c : cases) EXPECT_EQ(paused_extraction_text(StopPoint{c.saved, c.redone}), c.text) << c.what;
}

}  // namespace
}  // namespace vantrel::cli
