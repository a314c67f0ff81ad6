// Restore of a partly extracted ZIP, split ZIP and 7z, end to end: an extraction paused
// after its first batch becomes an archive that unzip (7z) tests and lists
// with exactly the entries not yet extracted (a 7z's blocks with their CRCs,
// a block's own where its files have none); a restore stopped after its
// index is written is undone, byte for byte, by the next run; a 7z with
// encrypted names is refused, since restore takes no password.
#include "core/engine/restore.h"

#include "core/engine/restore_fixture.h"
#include "tests/core/archive/sevenz/sevenz_bytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::file_count;
using testing::file_name;
using testing::read_file;
using testing::Restore;
using testing::result_text;

TEST_F(Restore, PausedZipBecomesAZipOfTheEntriesNotYetExtracted) {
    archive = dir / "a.zip";
    shell(fmt::format("for i in $(seq -w 0 {}); do echo \"data $i\" > f$i; done && zip -q -X '{}' f*", file_count - 1,
                      archive.string()));
    const std::string whole = read_file(archive);
    extract_first_batch();
    const uint64_t cut = fs::file_size(archive);
    ASSERT_LT(cut, whole.size());

    auto outcome = restore_archive(archive, dest);

    ASSERT_TRUE(outcome) << outcome.error().full_text();
    EXPECT_EQ(outcome->format, "zip");
    EXPECT_EQ(outcome->entries, 88u);
    // The entries' bytes are where they were; only the new index follows them.
    EXPECT_EQ(read_file(archive).substr(0, cut), whole.substr(0, cut));
    const std::string test = (dir / "test").string();
    ASSERT_EQ(testing::run_command("unzip -tq '" + archive.string() + "' > '" + test + "'"), 0) << read_file(test);
    ASSERT_EQ(testing::run_command("unzip -Z1 '" + archive.string() + "' > '" + test + "'"), 0);
    std::string names;
    for (int i = 0; i < file_count - 512; ++i) names += file_name(i) + "\n";
    EXPECT_EQ(read_file(test), names);
    EXPECT_EQ(read_file(dest / "f599"), "data 599\n");
    EXPECT_FALSE(fs::exists(dest / "f000"));
    expect_no_journal_files();
}


TEST_F(Restore, ZipRestoreStoppedAfterItsIndexIsUndoneByTheNextExtraction) {
    archive = dir / "a.zip";
    shell(fmt::format("for i in $(seq -w 0 {}); do echo \"data $i\" > f$i; done && zip -q -X '{}' f*", file_count - 1,
                      archive.string()));
    fs::create_directories(dir / "ref");
    ASSERT_EQ(testing::run_command("unzip -q '" + archive.string() + "' -d '" + (dir / "ref").string() + "'"), 0);
    extract_first_batch();
    remove_leftovers();
    const std::string partly = read_file(archive);
    {
        platform::ScopedFault fault("unlink", EIO, 2);  // the journal's removal, after the index is verified
        ASSERT_FALSE(restore_archive(archive, dest));
    }
    ASSERT_GT(fs::file_size(archive), partly.size());

    ExtractResult resumed = extract_again();

    ASSERT_TRUE(resumed.completed()) << result_text(resumed);
    for (int i = 0; i < file_count; ++i)
        ASSERT_EQ(read_file(dest / file_name(i)), read_file(dir / "ref" / file_name(i))) << file_name(i);
    EXPECT_FALSE(fs::exists(archive));
    expect_no_journal_files();
}


TEST_F(Restore, Paused7zBecomesA7zOfTheBlocksNotYetExtracted) {
    make_7z();
    const std::string whole = read_file(archive);
    extract_first_batch();
    const uint64_t cut = fs::file_size(archive);

    auto outcome = restore_archive(archive, dest);

    ASSERT_TRUE(outcome) << outcome.error().full_text();
    EXPECT_EQ(outcome->format, "7z");
    EXPECT_EQ(outcome->entries, 89u);
    // The packed data is where it was; the start header and the appended header are new.
    EXPECT_EQ(read_file(archive).substr(32, cut - 32), whole.substr(32, cut - 32));
    const std::string out = (dir / "test").string();
    ASSERT_EQ(testing::run_command("7z t '" + archive.string() + "' > '" + out + "'"), 0) << read_file(out);
    ASSERT_EQ(testing::run_command("7z l -slt '" + archive.string() + "' | sed -n 's/^Path = f/f/p' > '" + out + "'"),
              0);
    std::string names;
    for (int i = 0; i <= 88; ++i) names += file_name(i) + "\n";
    EXPECT_EQ(read_file(out), names);
    fs::create_directories(dir / "check");
    ASSERT_EQ(testing::run_command("7z x -bd -o'" + (dir / "check").string() + "' '" + archive.string() + "' > /dev/null"),
              0);
    EXPECT_EQ(read_file(dir / "check" / "f077"), "data 077\n");
    EXPECT_TRUE(fs::is_directory(dest / "emptydir"));
    expect_no_journal_files();
}


TEST_F(Restore, Stopped7zRestoreIsUndoneByteForByte) {
    make_7z();
    extract_first_batch();
    remove_leftovers();
    const std::string partly = read_file(archive);
    {
        platform::ScopedFault fault("unlink", EIO, 2);  // the journal's removal, after the index is verified
        ASSERT_FALSE(restore_archive(archive, dest));
    }
    ASSERT_NE(read_file(archive).substr(0, 32), partly.substr(0, 32));
    auto loaded = load_journal(journal_paths(archive));
    ASSERT_TRUE(loaded) << loaded.error().full_text();
    ASSERT_TRUE(loaded->journal.restoring);
    ASSERT_EQ(loaded->journal.restoring->size(), 1u);

    ASSERT_TRUE(undo_restore_from_journal(loaded->journal, journal_paths(archive).journal));

    EXPECT_EQ(read_file(archive), partly);
    auto after = load_journal(journal_paths(archive));
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->journal.restoring);
}


TEST_F(Restore, SplitZipCutInItsFirstPartGetsANewLastPart) {
    archive = dir / "a.z01";
    // Stored, 200 bytes each: the entries fill more than the smallest split size.
    shell(fmt::format("for i in $(seq -w 0 {}); do printf 'data %s %0190d\\n' $i 0 > f$i; done && "
                      "zip -q -X -0 -s 64k '{}' f*",
                      file_count - 1, (dir / "a.zip").string()));
    ASSERT_TRUE(fs::exists(dir / "a.z01"));
    extract_first_batch();
    ASSERT_FALSE(fs::exists(dir / "a.zip"));  // released with the entries it held

    auto outcome = restore_archive(archive, dest);

    ASSERT_TRUE(outcome) << outcome.error().full_text();
    EXPECT_EQ(outcome->format, "split-zip");
    EXPECT_EQ(outcome->entries, 88u);
    const std::string out = (dir / "report").string();
    ASSERT_EQ(testing::run_command("cd '" + dir.path().string() + "' && zip -q -s 0 a.zip --out joined.zip && "
                                   "unzip -tq joined.zip > '" + out + "' && unzip -Z1 joined.zip > '" + out + "'"),
              0)
        << read_file(out);
    std::string names;
    for (int i = 0; i < file_count - 512; ++i) names += file_name(i) + "\n";
    EXPECT_EQ(read_file(out), names);
    EXPECT_FALSE(fs::exists(dir / "a.zip.vantrel"));
    expect_no_journal_files();
}

// Blocks whose files have no CRC-32 of their own, only the block's, as some
// writers record them: the restored header carries each block's CRC over.
TEST_F(Restore, Paused7zOfBlocksWithOnlyABlockCrcBecomesA7zOfTheBlocksNotYetExtracted) {
    // Three files to a block: 600 blocks, of which the first batch is 512.
    constexpr int files = 3 * file_count;
    shell(fmt::format("for i in $(seq -w 0 {}); do echo \"data $i\" > f$i; done", files - 1));
    const fs::path made = dir / "made.7z";
    shell("7z a -bd -ms=3f -mx=1 -mhc=off '" + made.string() + "' f* > /dev/null");
    archive = dir / "a.7z";
    ASSERT_NO_FATAL_FAILURE(testing::write_block_crc_only(made, archive));
    auto started = start(false);
    ASSERT_TRUE(started) << started.error().full_text();
    ExtractRequest request = request_for(std::move(*started));
    request.on_archive_left = [&](uint64_t) { pause = 1; };  // stops once the first commit cut the archive
    ExtractResult stopped = extract_in_place(std::move(request));
    ASSERT_TRUE(stopped.paused()) << result_text(stopped);
    pause = 0;

    auto outcome = restore_archive(archive, dest);

    ASSERT_TRUE(outcome) << outcome.error().full_text();
    EXPECT_EQ(outcome->entries, 3u * 88);
    {
        auto restored = testing::plan_7z_file(archive);
        ASSERT_TRUE(restored) << restored.error().full_text();
        const SevenZipHeader& h = dynamic_cast<const SevenZipFormat&>(*restored->reader).header();
        ASSERT_EQ(h.folders.size(), 88u);
        for (const SevenZipFolder& block : h.folders) EXPECT_TRUE(block.crc);
        for (const SevenZipFile& file : h.files) EXPECT_FALSE(file.crc) << file.entry.name;
    }
    const std::string out = (dir / "test").string();
    ASSERT_EQ(testing::run_command("7z t '" + archive.string() + "' > '" + out + "'"), 0) << read_file(out);
    const fs::path check = dir / "check";
    fs::create_directories(check);
    ASSERT_EQ(testing::run_command("7z x -bd -o'" + check.string() + "' '" + archive.string() + "' > /dev/null"), 0);
    // Every file is either still in the archive or extracted, with its bytes.
    for (int i = 0; i < files; ++i) {
        const std::string name = fmt::format("f{:04}", i);
        const bool kept = fs::exists(check / name);
        EXPECT_NE(kept, fs::exists(dest / name)) << name;
        EXPECT_EQ(read_file((kept ? check : dest) / name), fmt::format("data {:04}\n", i)) << name;
        EXPECT_EQ(kept, i < 3 * 88) << name;
    }
    expect_no_journal_files();
}

TEST_F(Restore, SevenZipWithEncryptedNamesIsNeitherRestoredNorChanged) {
    archive = dir / "a.7z";
    shell(fmt::format("for i in $(seq -w 0 {}); do echo \"data $i\" > f$i; done && "
                      "7z a -bd -ms=off -mx=1 -mhe=on -psecret '{}' f* > /dev/null",
                      file_count - 1, archive.string()));
    auto plan = plan_entries(archive, ArchiveUse::Extract, std::string("secret"), std::make_shared<ReadProgress>());
    ASSERT_TRUE(plan) << plan.error().full_text();
    JournalPaths paths = journal_paths(archive);
    auto journal = prepare_extraction(*plan, paths, dest, false, std::nullopt);
    ASSERT_TRUE(journal) << journal.error().full_text();
    std::atomic<int> calls{0};
    ExtractResult paused = extract_in_place(
        request_for({std::move(*plan), std::move(*journal), paths}, [&](uint64_t) {
            if (++calls == 520) pause = 1;
        }));
    ASSERT_TRUE(paused.paused()) << result_text(paused);
    const std::string partly = read_file(archive);

    auto refused = restore_archive(archive, dest);

    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().full_text(),
              fs::absolute(archive).string() +
                  " has encrypted file names, so this extraction cannot be restored: that needs the password, which "
                  "restore does not take. Run extract with the password to complete the extraction instead");
    EXPECT_EQ(read_file(archive), partly);
    EXPECT_TRUE(fs::exists(paths.journal));
}

}  // namespace
}  // namespace vantrel
