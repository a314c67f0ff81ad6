// check, list and test run through the built program on archives the tests
// make with tar, checking what each stream shows and the exit status.
#include "core/journal/journal_files.h"
#include "core/session/outputs_record.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/program_fixture.h"
#include "core/engine/journal_fixture.h"
#include "support/temp_dir.h"
#include "support/tmpfs.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::has;
using testing::ProgramRun;
using testing::write_file;

// Each test gets two new folders: dir holds the archives and is the program's working folder,
// scratch holds its state, so that nothing of the state shows up beside the archives. The variable
// is set in the test's own process as well, because one test writes an outputs record itself.
class ArchiveCommands : public ::testing::Test {
protected:
    // The program's outputs record lives under this test's own state folder.
    void SetUp() override { ::setenv("XDG_STATE_HOME", (scratch / "state").c_str(), 1); }
    // Later tests in the same process must not see a state folder that is about to be deleted.
    void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }

    // An empty folder means dir. The state folder is also handed to the program explicitly, so
    // both sides use the same one.
    ProgramRun run(const std::vector<std::string>& args, const fs::path& folder = {}) {
        return testing::run_program(
            {args, scratch.path(), {"XDG_STATE_HOME=" + (scratch / "state").string()}, folder.empty() ? dir.path() : folder});
    }

    // docs/a.txt, docs/b.txt and docs/c.txt, as a plain tar and a tar.gz.
    void make_docs() {
        // The contents are 5, 4 and 5 bytes long, which gives the 14 B the check test expects.
        testing::make_tar(dir / "docs.tar", {{"docs/a.txt", "alpha"}, {"docs/b.txt", "beta"}, {"docs/c.txt", "gamma"}});
        ASSERT_EQ(testing::run_command("cd " + dir.path().string() + " && gzip -k -c docs.tar > docs.tar.gz"), 0);
    }

    testing::TempDir dir;
    testing::TempDir scratch;
};

// An SFV file lists this same CRC-32, so the result can be written into one directly.
uint32_t file_crc(const fs::path& path) {
    const std::string bytes = testing::read_file(path);
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

TEST_F(ArchiveCommands, ListShowsEveryEntryInItsColumn) {
    fs::create_directories(dir / "src/docs");
    // 999 and 1500 bytes lie on either side of the step from B to KB, which is at 1000 and not
    // 1024.
    write_file(dir / "src/docs/small", std::string(999, 's'));
    write_file(dir / "src/docs/mid", std::string(1500, 'm'));
    fs::create_symlink("small", dir / "src/docs/soft");
    fs::create_hard_link(dir / "src/docs/mid", dir / "src/docs/hard");
    // Naming each entry with recursion off fixes their order. docs/mid comes before docs/hard, so
    // tar stores the data under mid and hard as the link to it.
    ASSERT_EQ(testing::run_command("cd " + (dir / "src").string() +
                                   " && tar --format=ustar --no-recursion -cf ../links.tar docs docs/small docs/soft "
                                   "docs/mid docs/hard"),
              0);
    // The hard link counts with the size of its target: 999 + 1500 + 1500 = 3999 bytes, shown as
    // 4.0 KB. The archive is 10240 bytes because tar pads its output to full records of that size.
    const std::string listing =
        "      Size  Name\n"
        "            docs/\n"
        "     999 B  docs/small\n"
        "            docs/soft (symlink)\n"
        "    1.5 KB  docs/mid\n"
        "            docs/hard (link to docs/mid)\n"
        "5 entries, 4.0 KB uncompressed, 10.2 KB tar archive\n";
    // The listing is the result asked for, so -q does not silence it. The last case uses the short
    // command name and gives the same archive under two spellings, which must be listed once and
    // without a heading.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list", "links.tar"}, {"-q", "list", "links.tar"}, {"l", "links.tar", "./links.tar"}}) {
        ProgramRun r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, listing) << args[0];
        EXPECT_EQ(r.err, "");
    }

    testing::make_tar(dir / "one.tar", {{"only.txt", "x"}});
    // A single entry is counted in the singular.
    EXPECT_EQ(run({"list", "one.tar"}).out,
              "      Size  Name\n"
              "       1 B  only.txt\n"
              "1 entry, 1 B uncompressed, 10.2 KB tar archive\n");
}

// A listing longer than one write of the program comes out whole and in order.
TEST_F(ArchiveCommands, AListingOfManyEntriesComesOutWhole) {
    std::vector<std::pair<std::string, std::string>> files;
    std::string expected = "      Size  Name\n";
    // Counting from 10000 keeps every name equally long. Each line has 66 bytes, so the whole
    // listing comes to about 99 KB.
    for (int i = 0; i < 1500; ++i) {
        const std::string name = "d/entry " + std::to_string(10000 + i) + std::string(40, 'n');
        files.push_back({name, "x"});
        expected += "       1 B  " + name + "\n";
    }
    testing::make_tar(dir / "many.tar", files);
    ProgramRun r = run({"list", "many.tar"});
    EXPECT_EQ(r.status, 0) << r.err;
    // This has to stop the test on failure, since substr below throws when its start lies past the
    // end of the string.
    ASSERT_GT(r.out.size(), expected.size());
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
    const std::string footer = r.out.substr(expected.size());
    EXPECT_TRUE(footer.ends_with(" uncompressed, 1.5 MB tar archive\n")) << footer;
    // Exactly one line may follow the entries, so a repeated or stray entry line would show here.
    EXPECT_EQ(std::count(footer.begin(), footer.end(), '\n'), 1) << footer;
}

TEST_F(ArchiveCommands, AListingIntoAClosedPipeIsNoError) {
    make_docs();
    // The reader is gone before the program writes its listing.
    const std::string line = "cd " + testing::shell_quoted(dir.path().string()) + " && { sleep 0.3; exec " +
                             testing::shell_quoted(testing::program().string()) +
                             " list docs.tar; } 2>/dev/null | true; exit ${PIPESTATUS[0]}";
    // PIPESTATUS exists in bash but not in plain sh, hence the explicit bash. It gives the status
    // of the program, where the pipeline's own status would be that of true; a program killed by
    // SIGPIPE would show up as 141.
    EXPECT_EQ(testing::run_command("bash -c " + testing::shell_quoted(line)), 0);
}

TEST_F(ArchiveCommands, ASetThatFailsIsReportedAndTheNextOneFollows) {
    make_docs();
    write_file(dir / "notes.tar.gz", "not a gzip stream at all");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // The failing archive comes first in three cases and last in one, so the good archive must be
    // handled whichever side of the failure it is on.
    const Case cases[] = {
        {{"list", "missing.tar", "docs.tar"}, 1, "missing.tar: No such file or directory"},
        {{"test", "missing.tar", "docs.tar"}, 1, "missing.tar: No such file or directory"},
        {{"check", "missing.tar", "docs.tar"}, 1, "missing.tar: No such file or directory"},
        {{"list", "docs.tar", "notes.tar.gz"}, 1, "error: "},
    };
    for (const Case& c : cases) {
        ProgramRun r = run(c.args);
        const std::string line = c.args[0] + " " + c.args[1];
        EXPECT_EQ(r.status, c.status) << line;
        EXPECT_TRUE(r.err.rfind("error: ", 0) == 0 && has(r.err, c.err)) << line << ": " << r.err;
        // All three commands print this count for docs.tar, which proves that the good archive was
        // still processed.
        EXPECT_TRUE(has(r.out, "3 entries")) << line << ": " << r.out;
    }
    // The heading of each set, separated by a blank line.
    ProgramRun r = run({"list", "missing.tar", "docs.tar"});
    // The 35 characters are 13 for the first heading with its blank line, 9 for the second heading
    // and 13 of the table's first line. The failed archive keeps its heading although nothing
    // follows it.
    EXPECT_EQ(r.out.substr(0, 35), "missing.tar\n\ndocs.tar\n      Size  N");
}

TEST_F(ArchiveCommands, TestVerifiesChecksumsAndEntries) {
    make_docs();
    const std::string passed = "Test passed: 3 entries verified.\n";
    {
        ProgramRun r = run({"test", "docs.tar"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, passed);
    }
    {
        ProgramRun r = run({"test", "docs.tar", "docs.tar.gz"});
        EXPECT_EQ(r.status, 0) << r.err;
        // Headings and the closing line appear only with more than one archive; the run above with
        // one archive prints neither.
        EXPECT_EQ(r.out, "docs.tar\n" + passed + "\ndocs.tar.gz\n" + passed + "All 2 archives passed.\n");
    }
    EXPECT_EQ(run({"test", "-q", "docs.tar", "docs.tar.gz"}).out, "");

    // The comment line checks that lines starting with a semicolon are skipped. An SFV checksum is
    // written as eight hex digits, hence the zero padding.
    write_file(dir / "docs.tar.sfv", fmt::format("; made by hand\ndocs.tar {:08x}\n", file_crc(dir / "docs.tar")));
    {
        ProgramRun r = run({"test", "docs.tar"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Checksums match: volumes verified against docs.tar.sfv.\n" + passed);
    }
    // One flipped bit makes the listed checksum wrong while the archive itself stays intact, so
    // only the comparison with the SFV file can fail.
    write_file(dir / "docs.tar.sfv", fmt::format("docs.tar {:08x}\n", file_crc(dir / "docs.tar") ^ 1));
    {
        ProgramRun r = run({"test", "docs.tar", "docs.tar.gz"});
        EXPECT_EQ(r.status, 4);
        EXPECT_TRUE(r.err.rfind("error: ", 0) == 0) << r.err;
        // The damaged set's entries are not verified; the next set still is.
        EXPECT_EQ(r.out, "docs.tar\n\ndocs.tar.gz\n" + passed);
    }
}

TEST_F(ArchiveCommands, TestOfADamagedStreamIsStatusFour) {
    make_docs();
    // The gzip trailer's CRC no longer matches the data.
    std::string bytes = testing::read_file(dir / "docs.tar.gz");
    // A gzip stream ends with four bytes of CRC and four of length. Index size - 8 is the first
    // CRC byte, so the length stays right and the CRC alone can be at fault.
    bytes[bytes.size() - 8] ^= 0x55;
    write_file(dir / "bad.tar.gz", bytes);
    // list and check must notice it too, which means that they read the compressed stream to its
    // end.
    for (const std::string command : {"test", "list", "check"}) {
        ProgramRun r = run({command, "bad.tar.gz"});
        EXPECT_EQ(r.status, 4) << command;
        EXPECT_TRUE(has(r.err, "CRC mismatch")) << command << ": " << r.err;
    }
}

TEST_F(ArchiveCommands, CheckPrintsThePlanAndItsVerdict) {
    make_docs();
    {
        ProgramRun r = run({"check", "docs.tar"});
        EXPECT_EQ(r.status, 0) << r.err;
        // Only the first line has fixed numbers; the rest depends on the free space of the
        // machine. Were there no line feed, npos + 1 wraps to 0 and the comparison fails with an
        // empty string.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "docs.tar  10.2 KB tar, 14 B uncompressed in 3 entries\n");
        EXPECT_TRUE(has(r.out, "\n  available                    ")) << r.out;
        EXPECT_TRUE(has(r.out, "\n  standard extraction needs    ")) << r.out;
        EXPECT_TRUE(has(r.out, "\n  required                     ")) << r.out;
        // This is the reserve used when --keep-free is not given, so the test needs somewhat more
        // than 2 GB free to reach status 0.
        EXPECT_TRUE(has(r.out, "(+2.0 GB reserved)\n")) << r.out;
        EXPECT_TRUE(has(r.out, "\n  available after              ")) << r.out;
        EXPECT_FALSE(has(r.out, "Insufficient")) << r.out;
    }
    EXPECT_EQ(run({"check", "-q", "docs.tar"}).out, "");
    // No disk has this much room, so the verdict is certain. The second form shows that -q hides
    // the plan of an archive that fits but not a shortage.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check", "docs.tar", "--keep-free", "99999TB"}, {"-q", "check", "docs.tar", "--keep-free", "99999TB"}}) {
        ProgramRun r = run(args);
        EXPECT_EQ(r.status, 3);
        EXPECT_TRUE(has(r.out, "Insufficient disk space: ")) << r.out;
        EXPECT_TRUE(has(r.out, " more is required. Free up space or lower --keep-free.\n")) << r.out;
    }
    {
        // A kept archive frees no space along the way, so there is no separate figure for a
        // standard extraction to compare with.
        ProgramRun r = run({"check", "docs.tar", "--keep-archive"});
        EXPECT_TRUE(has(r.out, "  note: the archive is kept, so space is required for all extracted files\n")) << r.out;
        EXPECT_FALSE(has(r.out, "standard extraction needs")) << r.out;
    }
}

TEST_F(ArchiveCommands, CheckRefusesAnArchiveWithAnotherHardLinkUnlessItIsKept) {
    make_docs();
    // Both names lead to the same data, so emptying the archive during extraction would empty the
    // backup as well.
    fs::create_hard_link(dir / "docs.tar", dir / "backup.tar");
    ProgramRun refused = run({"check", "docs.tar"});
    EXPECT_EQ(refused.status, 1);
    // The refusal comes before any of the plan is printed.
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "error: " + (dir / "docs.tar").string() +
                               " has another hard link, which extracting in place would empty as well. Run the command "
                               "again with --keep-archive to extract it and keep the archive, or extract it with "
                               "another program\n");
    // With the archive kept nothing is taken out of it, and the second name no longer matters.
    ProgramRun kept = run({"check", "docs.tar", "--keep-archive"});
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_TRUE(has(kept.out, "docs.tar  ")) << kept.out;
}

TEST_F(ArchiveCommands, CheckNotesTheFilesAlreadyInTheDestination) {
    make_docs();
    fs::create_directories(dir / "out/docs");
    // Two of the three entries exist already, and b.txt is left out so that the note has to count
    // files and not entries.
    write_file(dir / "out/docs/a.txt", "old");
    write_file(dir / "out/docs/c.txt", "old");
    struct Case {
        std::vector<std::string> options;
        std::string note;
    };
    // Skipping existing files gives the same note as no option at all; only --replace changes it.
    const Case cases[] = {
        {{}, "  note: 2 files already exist in the destination; extract with --replace to replace existing files\n"},
        {{"--skip-existing"},
         "  note: 2 files already exist in the destination; extract with --replace to replace existing files\n"},
        {{"--replace"}, "  note: 2 existing files will be replaced\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"check", "docs.tar", "-o", "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ProgramRun r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(has(r.out, c.note)) << r.out;
    }
    // With one file left the note must switch to the singular.
    fs::remove(dir / "out/docs/c.txt");
    EXPECT_TRUE(has(run({"check", "docs.tar", "-o", "out", "--replace"}).out, "  note: 1 existing file will be replaced\n"));
    EXPECT_FALSE(has(run({"check", "-q", "docs.tar", "-o", "out"}).out, "note:"));
}

TEST_F(ArchiveCommands, CheckOfTwoArchivesWhereOnlyTheSecondDoesNotFit) {
    std::string why;
    auto disk = testing::TmpfsMount::try_mount(4 << 20, why);
    // Mounting a tmpfs is not possible everywhere; the reason is shown with the skipped test.
    if (!disk) GTEST_SKIP() << why;
    testing::make_tar(*disk / "small.tar", {{"a.txt", "alpha"}});
    // Random data, so that the archive and its contents cannot both fit.
    ASSERT_EQ(testing::run_command("head -c 2500000 /dev/urandom > " + (scratch / "big.bin").string() + " && tar -C " +
                                   scratch.path().string() + " -cf " + (*disk / "big.tar").string() + " big.bin"),
              0);
    // Without --keep-free 0 the usual reserve of 2.0 GB would already rule out the first archive
    // on this disk. --keep-archive prevents the space of big.tar from being counted as freed.
    ProgramRun r = run({"check", "small.tar", "big.tar", "--keep-archive", "--keep-free", "0"}, disk->path());
    EXPECT_EQ(r.status, 3) << r.err;
    // The leading line feed finds the second archive's own heading, and the output is split there
    // so that each verdict can be checked by itself.
    const size_t second = r.out.find("\nbig.tar  ");
    ASSERT_NE(second, std::string::npos) << r.out;
    EXPECT_TRUE(r.out.rfind("small.tar  ", 0) == 0) << r.out;
    EXPECT_FALSE(has(r.out.substr(0, second), "Insufficient")) << r.out;
    EXPECT_TRUE(has(r.out.substr(second), "Insufficient disk space: ")) << r.out;
    EXPECT_TRUE(has(r.out, "\n\nEach archive is checked against the space available now. Extracting one changes the "
                           "space available for the next; extract checks each one again just before it starts.\n"))
        << r.out;
}

TEST_F(ArchiveCommands, PartlyAndFullyExtractedArchives) {
    const fs::path archive =
        testing::make_tar(dir / "game.tar", {{"docs/a.txt", "alpha"}, {"docs/b.txt", "beta"}});
    const fs::path output = dir / "game";
    fs::create_directories(output);
    // The journal puts the archive into the state of an extraction that has begun but committed
    // nothing yet, so all 9 bytes, 5 + 4, are still to do.
    LoadedJournal loaded = testing::start_journal(archive, output);
    // The record ties the archive to its output folder. It goes into the state folder set in
    // SetUp, which is also the one the program reads.
    ASSERT_TRUE(write_output_record(Record{archive, output}).ok());

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;  // a part of standard output
        std::string err;  // the error stream, whole
    };
    // The cases run in turn on the same archive and journal, so none of these commands may change
    // either. An empty out checks nothing here, as every string contains the empty one.
    const std::vector<Case> resumed = {
        {{"test", "game.tar"}, 1, "",
         "error: this archive is partially extracted and cannot be tested. Run extract to resume it, or restore to "
         "undo it\n"},
        {{"check", "game.tar", "--keep-archive"}, 1, "",
         "error: this archive is partially extracted in place, so part of it is already removed and it cannot be "
         "kept. Resume without --keep-archive, or run restore first\n"},
        {{"check", "game.tar"}, 0, "\n  resuming: 9 B of 9 B remaining\n", ""},
        {{"list", "game.tar"}, 0, "2 entries, 9 B uncompressed", ""},
    };
    for (const Case& c : resumed) {
        ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << ": " << r.err;
        EXPECT_TRUE(has(r.out, c.out)) << c.args[0] << ": " << r.out;
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }

    // The same journal is now turned into that of a finished extraction whose cleanup is still
    // open. The version is worked out from the journal, so it is set after the other fields and
    // before saving.
    loaded.journal.done = true;
    loaded.journal.committed_len = 0;
    loaded.journal.version = journal_format_for(loaded.journal);
    ASSERT_TRUE(save_journal(loaded.journal, journal_paths(archive)).ok());
    const std::vector<Case> finished = {
        {{"check", "game.tar"}, 0, "All entries are already extracted. Run extract to complete the cleanup.\n", ""},
        {{"list", "game.tar"}, 1, "", "error: no entries remain in this archive\n"},
        {{"test", "game.tar"}, 1, "", resumed[0].err},
    };
    // Here standard output is compared whole, so an empty out does mean that nothing was printed.
    for (const Case& c : finished) {
        ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
}

}  // namespace
}  // namespace vantrel
