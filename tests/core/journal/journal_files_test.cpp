/*
 * Tests the files kept beside an archive while it is being extracted: the journal, the saved tail,
 * the folders list and, for a split ZIP, a marker. Volumes are discovered from the archive,
 * creation writes the files from a start record, loading checks them against each other and the
 * archive, and removal takes them away. The tests run that path on made-up bytes, then alter a
 * file or field and compare the refusal word for word or by its beginning. Injected faults and
 * deleted files stand for interrupted runs.
 */
#include "core/journal/journal_files.h"

#include "core/journal/file_bytes.h"
#include "platform/fault.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

namespace vantrel {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::write_file;

std::string as_text(const std::vector<std::byte>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Byte i is 7 * i + 3 modulo 256, so the bytes run 3, 10, 17 and wrap round to 6 at index 37. The
// pattern repeats after 256 bytes; a read shifted by fewer than that differs in every position.
std::string archive_bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

class JournalFiles : public ::testing::Test {
protected:
    // Points the user's state directory into the temporary one, so whatever is kept there stays
    // inside the test.
    void SetUp() override {
        ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
        write_file(archive_, archive_bytes(1000));
    }

    // A plain start with no folders, no selection and no name rule. On the 1000-byte archive a
    // tail_start of 900 makes a tail of 100 bytes, offsets 900 to 999.
    JournalStart start() {
        JournalStart s;
        s.output = dir_ / "out";
        s.format = "zip";
        s.tail_start = 900;
        s.total_size = 4242;
        return s;
    }

    Result<Journal> create(JournalStart s) {
        auto set = discover_volumes(archive_, ArchiveUse::Read);
        EXPECT_TRUE(set) << set.error().full_text();
        return create_journal_files(paths_, *set, std::move(s));
    }

    // Gives "loaded" when the journal is accepted, so a comparison with the expected refusal fails
    // with a readable text.
    std::string load_error() {
        auto loaded = load_journal(paths_);
        EXPECT_FALSE(loaded);
        return loaded ? std::string("loaded") : loaded.error().full_text();
    }

    TempDir dir_;
    std::filesystem::path archive_ = dir_ / "game.zip";
    JournalPaths paths_ = journal_paths(archive_);
};

TEST(JournalPathsOf, AppendsSuffixesAndNamesTheMarker) {
    JournalPaths zip = journal_paths("/d/game.zip");
    EXPECT_EQ(zip.journal, "/d/game.zip.vantrel");
    EXPECT_EQ(zip.tail, "/d/game.zip.vantrel-tail");
    EXPECT_EQ(zip.folders, "/d/game.zip.vantrel-folders");
    EXPECT_FALSE(zip.marker);
    JournalPaths split = journal_paths("/d/game.z01");
    EXPECT_EQ(split.journal, "/d/game.z01.vantrel");
    ASSERT_TRUE(split.marker);
    // The marker lies where the .zip part's own journal would be, so opening that part by itself
    // runs into it.
    EXPECT_EQ(*split.marker, "/d/game.zip.vantrel");
}

TEST_F(JournalFiles, CreatedJournalLoadsBackWithItsTail) {
    // The first case saves 100 bytes; the second archive is 5 * 524288 + 1000 bytes long with a
    // tail from 1000, so 2621440 bytes are saved.
    struct Case {
        size_t archive_size;
        uint64_t tail_start;
    };
    // A small tail, and one copied in several pieces.
    for (const Case c : {Case{1000, 900}, Case{(size_t{5} << 19) + 1000, 1000}}) {
        SCOPED_TRACE(c.archive_size);
        write_file(archive_, archive_bytes(c.archive_size));
        JournalStart s = start();
        s.tail_start = c.tail_start;
        auto created = create(std::move(s));
        ASSERT_TRUE(created) << created.error().full_text();
        EXPECT_EQ(created->version, 3u);
        EXPECT_EQ(created->committed_len, c.archive_size);
        ASSERT_EQ(created->parts.size(), 1u);
        EXPECT_EQ(created->parts[0].path, archive_);
        EXPECT_FALSE(std::filesystem::exists(paths_.folders));
        const std::string tail = archive_bytes(c.archive_size).substr(c.tail_start);
        EXPECT_EQ(read_file(paths_.tail), tail);
        EXPECT_EQ(created->tail_crc, crc32_of(tail));

        auto loaded = load_journal(paths_);
        ASSERT_TRUE(loaded) << loaded.error().full_text();
        EXPECT_EQ(loaded->journal, *created);
        // start and end() are offsets in the archive, not in the tail file.
        EXPECT_EQ(loaded->tail->start, c.tail_start);
        EXPECT_EQ(loaded->tail->end(), c.archive_size);
        auto held = saved_tail_bytes(*loaded->tail);
        ASSERT_TRUE(held) << held.error().full_text();
        EXPECT_EQ(as_text(*held), tail);
    }
}

// The loaded tail is read from its file where a reader asks for it: reads
// within a block, across blocks and of whole blocks give the saved bytes,
// and once the file changes in place they fail as damage, never as other
// bytes or zeros.
TEST_F(JournalFiles, TheTailIsReadFromItsFileAndCheckedAsItIsRead) {
    // Three full blocks and a last one of 1000 bytes. The archive is 100 bytes longer and the tail
    // starts at 100, so archive offset 100 + n is tail offset n.
    const size_t size = 3 * tail_block_size + 1000;
    write_file(archive_, archive_bytes(size + 100));
    JournalStart s = start();
    s.tail_start = 100;
    ASSERT_TRUE(create(std::move(s)));
    const std::string tail = read_file(paths_.tail);
    auto set = discover_volumes(archive_, ArchiveUse::Read);
    ASSERT_TRUE(set) << set.error().full_text();

    auto loaded = load_journal(paths_);
    ASSERT_TRUE(loaded) << loaded.error().full_text();
    // From the tail's start on, the reader takes its bytes from the tail file. Cutting the archive
    // to 100 bytes proves it, as the reads below begin at 100 or later.
    VolumeReader reader = open_volume_reader(*set, loaded->tail);
    // The archive's end is gone, as when its space was released.
    std::filesystem::resize_file(archive_, 100);
    // Offsets are within the tail. They cover part of a block, a boundary, one whole block, a span
    // from inside the first block over the second into the third, the end of the short last block,
    // and a return to the first block after others were read.
    const std::pair<uint64_t, size_t> reads[] = {
        {0, 10}, {tail_block_size - 10, 20}, {tail_block_size, tail_block_size}, {10, 2 * tail_block_size + 5},
        {size - 5, 5}, {20, 30}};
    for (const auto& [at, length] : reads) {
        SCOPED_TRACE(at);
        std::vector<std::byte> out(length);
        ASSERT_TRUE(reader.read_exact_at(100 + at, out));
        EXPECT_EQ(as_text(out), tail.substr(at, length));
    }

    const std::string mismatch = paths_.tail.native() + " does not match its journal";
    // Returns nothing, since a failing ASSERT leaves its function with a bare return.
    auto read_fails = [&](uint64_t at) {
        std::vector<std::byte> out(10);
        Status read = reader.read_exact_at(100 + at, out);
        ASSERT_FALSE(read);
        EXPECT_TRUE(read.error().is(ErrorKind::Damaged)) << read.error().full_text();
        EXPECT_EQ(read.error().full_text(), mismatch);
    };
    {
        // Opening for both reading and writing does not truncate, so one bit changes in the same
        // file the reader was given. Leaving the block closes the stream and flushes the byte
        // before the next read.
        std::fstream in_place(paths_.tail, std::ios::in | std::ios::out | std::ios::binary);
        in_place.seekp(static_cast<std::streamoff>(2 * tail_block_size + 7));
        in_place.put(static_cast<char>(tail[2 * tail_block_size + 7] ^ 1));
    }
    // These ten bytes, offsets 3 to 12 of the third block, include the changed one at 7.
    read_fails(2 * tail_block_size + 3);
    // The file now ends 90 bytes before the next read starts; that read must fail as damage, not
    // come back short.
    std::filesystem::resize_file(paths_.tail, size - 100);
    read_fails(size - 10);
}

TEST_F(JournalFiles, FoldersAndSelectionAreRecorded) {
    JournalStart s = start();
    s.folders = {{"a", 0755, std::nullopt}, {"a/b", std::nullopt, FolderTime{5, 6}}};
    s.only = std::vector<std::string>{"a/f"};
    s.keep = true;
    auto created = create(std::move(s));
    ASSERT_TRUE(created) << created.error().full_text();
    // Format 9 is what a recorded selection takes; keep and the folders fit in it.
    EXPECT_EQ(created->version, 9u);
    ASSERT_TRUE(created->folders);
    EXPECT_EQ(created->folders->count, 2u);
    EXPECT_EQ(created->folders->crc, crc32_of(read_file(paths_.folders)));
    auto loaded = load_journal(paths_);
    ASSERT_TRUE(loaded) << loaded.error().full_text();
    EXPECT_TRUE(load_folders_checked(loaded->journal, paths_));
}

TEST_F(JournalFiles, DestinationThatIsNotUtf8FailsBeforeAnythingIsWritten) {
    JournalStart s = start();
    // 0xff can't occur in UTF-8. A folder is recorded too, so a check made after the first write
    // would leave one of the three files behind.
    s.output = dir_ / "out\xff";
    s.folders = {{"a", std::nullopt, std::nullopt}};
    auto created = create(std::move(s));
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().full_text(), "path contains invalid UTF-8 characters");
    for (const auto& p : {paths_.journal, paths_.tail, paths_.folders}) EXPECT_FALSE(std::filesystem::exists(p)) << p;
}

// Entry names are the archive's bytes, and the journal files keep them so.
TEST_F(JournalFiles, EntryNamesThatAreNotUtf8AreKept) {
    JournalStart s = start();
    // 0xc3 opens a two-byte UTF-8 sequence that is not finished here, and 0xff is not valid
    // anywhere; both must come back byte for byte.
    s.folders = {{"d\xc3", 0755, std::nullopt}};
    s.case_folders = {"c\xff"};
    auto created = create(std::move(s));
    ASSERT_TRUE(created) << created.error().full_text();
    auto loaded = load_journal(paths_);
    ASSERT_TRUE(loaded) << loaded.error().full_text();
    EXPECT_EQ(loaded->journal.case_folders, std::vector<std::string>{"c\xff"});
    auto folders = read_folders_file(paths_.folders, created->folders->count, created->folders->crc);
    ASSERT_TRUE(folders) << folders.error().full_text();
    EXPECT_EQ(folders->at(0).path, "d\xc3");
}

// Journals edited after creation, each refused with its own text.
TEST_F(JournalFiles, LoadRefusesWithTheReason) {
    JournalStart s = start();
    // A recorded folder gives the base a folders file as well, which is why refusals that advise
    // deletion list three files.
    s.folders = {{"a", 0755, std::nullopt}};
    auto base = create(std::move(s));
    ASSERT_TRUE(base) << base.error().full_text();
    const std::string journal = paths_.journal.native();
    const std::string damaged = journal + " is damaged";

    using Edit = void (*)(Journal&);
    struct Case {
        const char* name;
        Edit edit;
        std::string error;
    };
    // Version 1000 is the number a split-ZIP marker carries, so it gets its own text and not the
    // one for newer versions. The format cases rest on the rule that a number and its fields must
    // agree: format 8 without folders, 10 without unix_zip_names or 3 with keep set is damage. The
    // restoring case puts two bytes at 999, so the second falls on 1000, just past the end of the
    // 1000-byte archive. With one byte added to the part's size, a tail from 900 should be 101
    // long, and the file has 100.
    const Case cases[] = {
        {"older", [](Journal& j) { j.version = 1; },
         journal + " was written by an older Vantrel version (journal format 1); complete the extraction with "
                   "that version"},
        {"newer", [](Journal& j) { j.version = 12; },
         journal + " was written by a newer Vantrel version (journal format 12); complete the extraction with "
                   "that version"},
        {"marker", [](Journal& j) { j.version = 1000; },
         journal + " marks " + archive_.native() + " as the last part of a split ZIP being extracted from its .z01 "
         "part. Open the .z01 part to continue that extraction, or delete " + journal +
         " if no extraction of it is in progress. Nothing was modified"},
        {"format8_without_folders", [](Journal& j) { j.folders.reset(); }, damaged},
        {"format7_empty_case_folders", [](Journal& j) { j.folders.reset(); j.version = 7; }, damaged},
        {"format4_keep_false", [](Journal& j) { j.folders.reset(); j.version = 4; }, damaged},
        {"format3_keep_true", [](Journal& j) { j.folders.reset(); j.version = 3; j.keep = true; }, damaged},
        {"format5_nonempty_replace",
         [](Journal& j) { j.folders.reset(); j.version = 5; j.replace = Replace{false, {"k"}, {}}; }, damaged},
        {"format10_without_unix_zip_names", [](Journal& j) { j.version = 10; }, damaged},
        {"unix_zip_names_in_format8", [](Journal& j) { j.unix_zip_names = true; }, damaged},
        {"format11_without_host_zip_names", [](Journal& j) { j.version = 11; }, damaged},
        {"host_zip_names_in_format10",
         [](Journal& j) { j.version = 10; j.unix_zip_names = j.host_zip_names = true; }, damaged},
        {"format10_unsafe_only",
         [](Journal& j) { j.version = 10; j.unix_zip_names = j.keep = true; j.only = {{"../x"}}; }, damaged},
        {"format9_empty_only", [](Journal& j) { j.version = 9; j.keep = true; j.only.emplace(); }, damaged},
        {"folders_left_without_folders",
         [](Journal& j) { j.folders.reset(); j.version = 3; j.folders_left = true; }, damaged},
        {"unsafe_case_folder", [](Journal& j) { j.case_folders = {"../x"}; }, damaged},
        {"unsafe_replace_path", [](Journal& j) { j.replace = Replace{false, {"/etc/passwd"}, {}}; }, damaged},
        {"restoring_beyond_end", [](Journal& j) { j.restoring = {{{999, {1, 2}}}}; },
         journal + " is damaged: it records bytes outside the archive. Nothing was modified"},
        {"link_outside", [](Journal& j) { j.links = {{"a", "../../x", true}}; },
         journal + " is damaged: it records a link outside the output folder. Nothing was modified"},
        {"moved_next_to_another_archive", [](Journal& j) { j.parts[0].path += "x"; },
         journal + " does not belong to " + archive_.native() + ", so it was not used and nothing was modified. If "
         "the archive was moved during an extraction, move it back to resume; otherwise delete " + journal + ", " +
         paths_.tail.native() + " and " + paths_.folders.native()},
        {"claims_split_zip", [](Journal& j) { j.format = "split-zip"; },
         journal + " does not belong to " + archive_.native() + ", so it was not used and nothing was modified. If "
         "the archive was moved during an extraction, move it back to resume; otherwise delete " + journal + ", " +
         paths_.tail.native() + " and " + paths_.folders.native()},
        {"parts_longer_than_tail", [](Journal& j) { j.parts[0].size += 1; },
         paths_.tail.native() + " does not match its journal"},
    };
    for (const Case& c : cases) {
        Journal j = *base;
        c.edit(j);
        // Saving takes a journal that loading will refuse; the checks compared here are made on
        // load.
        ASSERT_TRUE(save_journal(j, paths_));
        EXPECT_EQ(load_error(), c.error) << c.name;
    }

    // Texts the writer never produces.
    std::string good = *serialize_journal(*base);
    // Dropping the last character removes the closing brace, so a field can be appended and the
    // object closed again. 4294967296 is 2^32, one more than a u32 holds.
    const std::pair<std::string, std::string> texts[] = {
        {good.substr(0, good.size() - 1) + R"(,"done":true,"done":true})", damaged + ": duplicate field `done`"},
        {good.substr(0, good.size() - 1) + R"(,"keep":256})",
         damaged + ": invalid type: integer `256`, expected a boolean"},
        {good + " x", damaged},
        {R"({"version":4294967296})", damaged + ": invalid value: integer `4294967296`, expected u32"},
    };
    for (const auto& [text, error] : texts) {
        write_file(paths_.journal, text);
        EXPECT_EQ(load_error().rfind(error, 0), 0u) << text;
    }
    write_file(paths_.journal, good + " \n\t");
    EXPECT_TRUE(load_journal(paths_));
}

TEST_F(JournalFiles, DamagedTailIsRefused) {
    ASSERT_TRUE(create(start()));
    const std::string tail = read_file(paths_.tail);
    const std::string mismatch = paths_.tail.native() + " does not match its journal";
    // The journal implies a tail of 100 bytes, and the file now has 99.
    write_file(paths_.tail, tail.substr(0, tail.size() - 1));
    EXPECT_EQ(load_error(), mismatch);
    std::string changed = tail;
    // This time the length is right and one bit in the middle differs, which the CRC has to catch.
    changed[50] ^= 1;
    write_file(paths_.tail, changed);
    EXPECT_EQ(load_error(), mismatch);
    // A missing tail is said in a sentence that tells what to do, not as the system's error.
    std::filesystem::remove(paths_.tail);
    EXPECT_EQ(load_error().rfind(paths_.tail.native() + " is missing, so " + paths_.journal.native() +
                                     " cannot be used. Nothing of ",
                                 0),
              0u)
        << load_error();
}

TEST_F(JournalFiles, Format2LoadsAsFormat3) {
    auto base = create(start());
    ASSERT_TRUE(base);
    Journal j = *base;
    // Saved as 2, the journal comes back as 3, so code that runs after loading need not know the
    // older number.
    j.version = 2;
    ASSERT_TRUE(save_journal(j, paths_));
    auto loaded = load_journal(paths_);
    ASSERT_TRUE(loaded) << loaded.error().full_text();
    EXPECT_EQ(loaded->journal.version, 3u);
}

// ZIP names read by a newer rule need a newer format, so that a Vantrel
// that reads them otherwise refuses the journal instead of resuming under
// other names; every other journal keeps its number.
TEST_F(JournalFiles, ZipNameRulesTakeTheirFormatAndLoadBack) {
    // key ends in the closing brace, so finding it also shows that the field is written last.
    struct Case {
        bool unix_names;
        bool host_names;
        uint32_t format;
        const char* key;
    };
    const Case cases[] = {
        {true, false, 10, R"("unix_zip_names":true})"},
        {false, true, 11, R"("host_zip_names":true})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        JournalStart s = start();
        // Folders alone would take a lower format; the name rule's higher number wins over it.
        s.folders = {{"a", 0755, std::nullopt}};
        s.unix_zip_names = c.unix_names;
        s.host_zip_names = c.host_names;
        auto created = create(std::move(s));
        ASSERT_TRUE(created) << created.error().full_text();
        EXPECT_EQ(created->version, c.format);
        EXPECT_NE(read_file(paths_.journal).find(c.key), std::string::npos);
        auto loaded = load_journal(paths_);
        ASSERT_TRUE(loaded) << loaded.error().full_text();
        EXPECT_EQ(loaded->journal, *created);
        ASSERT_TRUE(remove_journal_files(paths_));
    }
}

// Without recorded folders there is no folders file, so the advice names the journal and the tail
// alone.
TEST_F(JournalFiles, MissingFolderListsTwoFiles) {
    auto base = create(start());
    ASSERT_TRUE(base);
    Journal j = *base;
    j.parts[0].path = dir_ / "other.zip";
    ASSERT_TRUE(save_journal(j, paths_));
    EXPECT_TRUE(load_error().ends_with("otherwise delete " + paths_.journal.native() + " and " + paths_.tail.native()));
}

TEST_F(JournalFiles, RemovalTakesEverythingAndToleratesMissingFiles) {
    JournalStart s = start();
    s.folders = {{"a", 0755, std::nullopt}};
    ASSERT_TRUE(create(std::move(s)));
    ASSERT_TRUE(remove_journal_files(paths_));
    for (const auto& p : {paths_.journal, paths_.tail, paths_.folders}) EXPECT_FALSE(std::filesystem::exists(p));
    // Nothing is left to delete, and that counts as success, so an interrupted clean-up can simply
    // be run again.
    EXPECT_TRUE(remove_journal_files(paths_));
}

// The journal is what a rerun acts on, so it goes last; a done journal whose
// tail is gone loads without it (only its clean-up is left), a journal still
// extracting does not.
TEST_F(JournalFiles, InterruptedRemovalLeavesTheJournalWhichLoadsWithoutItsTailOnlyWhenDone) {
    for (const bool done : {true, false}) {
        SCOPED_TRACE(done ? "done" : "still extracting");
        JournalStart s = start();
        s.folders = {{"a", 0755, std::nullopt}};
        auto created = create(std::move(s));
        ASSERT_TRUE(created);
        created->done = done;
        ASSERT_TRUE(save_journal(*created, paths_));
        {
            // The second deletion fails, as a crash right after the first would stop it.
            platform::ScopedFault fault("unlink", EIO, 2);
            EXPECT_FALSE(remove_journal_files(paths_));
        }
        EXPECT_TRUE(std::filesystem::exists(paths_.journal));
        // One deletion went through before the fault, and it was the tail's, so the tail goes
        // before the journal.
        EXPECT_FALSE(std::filesystem::exists(paths_.tail));
        auto loaded = load_journal(paths_);
        if (done) {
            ASSERT_TRUE(loaded) << loaded.error().full_text();
            // A null tail is therefore a valid result of loading a done journal, and code that
            // uses the tail must look first.
            EXPECT_EQ(loaded->tail, nullptr);
        } else {
            ASSERT_FALSE(loaded);
            EXPECT_TRUE(loaded.error().full_text().starts_with(paths_.tail.native() + " is missing, so "))
                << loaded.error().full_text();
        }
        // The fault has ended with its block, and this removal finishes what the first one began,
        // whichever way loading went.
        EXPECT_TRUE(remove_journal_files(paths_));
        for (const auto& p : {paths_.journal, paths_.tail, paths_.folders}) EXPECT_FALSE(std::filesystem::exists(p));
    }
}

class SplitZipMarker : public ::testing::Test {
protected:
    // Laid end to end, .z01 and then .zip, the parts give 1000 bytes: offsets 0 to 599 in the
    // first and 600 to 999 in the last.
    void SetUp() override {
        ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
        write_file(first_, archive_bytes(600));
        write_file(last_, archive_bytes(400));
    }

    TempDir dir_;
    std::filesystem::path first_ = dir_ / "game.z01";
    std::filesystem::path last_ = dir_ / "game.zip";
    JournalPaths paths_ = journal_paths(first_);
};

TEST_F(SplitZipMarker, WrittenFromTheFirstPartAndRecognisedFromTheLast) {
    auto set = discover_volumes(first_, ArchiveUse::Read);
    ASSERT_TRUE(set) << set.error().full_text();
    JournalStart s;
    s.output = dir_ / "out";
    s.format = "split-zip";
    s.tail_start = 990;
    auto created = create_journal_files(paths_, *set, std::move(s));
    ASSERT_TRUE(created) << created.error().full_text();
    // The marker names the first part, and its version 1000 is beyond the journal formats used
    // here, so loading it as a journal is refused instead of resuming.
    EXPECT_EQ(read_file(*paths_.marker), R"({"split_zip":")" + first_.native() + R"(","version":1000})");
    EXPECT_TRUE(is_split_zip_marker(*paths_.marker));
    EXPECT_TRUE(load_journal(paths_));

    // Opening the .zip part by itself finds the marker as its journal.
    auto from_last = load_journal(journal_paths(last_));
    ASSERT_FALSE(from_last);
    EXPECT_EQ(from_last.error().full_text().rfind(paths_.marker->native() + " marks " + last_.native(), 0), 0u);

    ASSERT_TRUE(remove_journal_files(paths_));
    EXPECT_FALSE(std::filesystem::exists(*paths_.marker));
}

// A later part found by its case-insensitive match keeps matching once it is
// deleted and only its generated name is left to compare with.
TEST(SplitZipParts, LaterPartRecordedInOtherCaseStillBelongsAfterDeletion) {
    TempDir dir;
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    // The name built from the first part would be Disk.zip, while the file on disk is disk.zip.
    const auto first = dir / "Disk.z01";
    write_file(first, archive_bytes(600));
    write_file(dir / "disk.zip", archive_bytes(400));
    JournalPaths paths = journal_paths(first);
    auto set = discover_volumes(first, ArchiveUse::Read);
    ASSERT_TRUE(set) << set.error().full_text();
    JournalStart s;
    s.output = dir / "out";
    s.format = "split-zip";
    // Starts within the first part, so the tail spans both: 100 bytes of the first and all 400 of
    // the second.
    s.tail_start = 500;
    auto created = create_journal_files(paths, *set, std::move(s));
    ASSERT_TRUE(created) << created.error().full_text();
    ASSERT_EQ(created->parts.size(), 2u);
    // Recorded as it is spelled on disk, not as generated.
    EXPECT_EQ(created->parts[1].path, dir / "disk.zip");
    std::filesystem::remove(dir / "disk.zip");
    auto loaded = load_journal(paths);
    EXPECT_TRUE(loaded) << loaded.error().full_text();

    Journal other_case_first = *created;
    other_case_first.parts[0].path = dir / "disk.z01";  // the first volume must match exactly
    ASSERT_TRUE(save_journal(other_case_first, paths));
    EXPECT_FALSE(load_journal(paths));
}

TEST_F(SplitZipMarker, ForeignJournalAtTheMarkerPathIsAConflictAndIsKept) {
    // An ordinary journal with version 3, not a marker, as the .zip part opened on its own would
    // have.
    const std::string foreign = R"({"version":3,"format":"zip"})";
    write_file(*paths_.marker, foreign);
    Status conflict = check_marker_conflict(paths_);
    ASSERT_FALSE(conflict);
    const std::string m = paths_.marker->native();
    EXPECT_EQ(conflict.error().full_text(),
              last_.native() + " already has an extraction in progress that opened it on its own, and " + m +
                  " is its journal. To resume that one, move the other parts of the split ZIP out of the folder and "
                  "open " + last_.native() + "; or delete " + m + " if no extraction of it is in progress. Nothing "
                  "was modified");
    auto set = discover_volumes(first_, ArchiveUse::Read);
    ASSERT_TRUE(set);
    JournalStart s;
    s.output = dir_ / "out";
    s.format = "split-zip";
    s.tail_start = 990;
    // Creation is refused too, and before the journal itself is written.
    EXPECT_FALSE(create_journal_files(paths_, *set, std::move(s)));
    EXPECT_FALSE(std::filesystem::exists(paths_.journal));
    // Removal succeeds yet leaves this file with its bytes unchanged: what lies at the marker path
    // is deleted when it is a marker, not when it is another extraction's journal.
    ASSERT_TRUE(remove_journal_files(paths_));
    EXPECT_EQ(read_file(*paths_.marker), foreign);
}

}  // namespace
}  // namespace vantrel
