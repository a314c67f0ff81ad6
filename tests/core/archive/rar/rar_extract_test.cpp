// RAR archives extracted in place through the engine: contents as the
// independent reference extractor (unar) writes them, the archive gone, and
// what cannot be decoded refused before anything is modified.
#include "rar_writer.h"
#include "rar_fixtures.h"

#include "core/engine/archive_plan.h"
#include "core/engine/driver.h"
#include "core/engine/resume_plan.h"
#include "core/journal/journal_files.h"
#include "core/folders/start_extraction.h"
#include "core/journal/journal_paths.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vantrel::testing {
namespace {

namespace fs = std::filesystem;

// Regular files below root by relative path, with their contents.
std::map<std::string, std::string> files_below(const fs::path& root) {
    // A root that does not exist gives an empty map, so the refusal test can ask about a
    // destination that was never created. Folders leave no key, so comparisons made with this map
    // do not notice a missing empty folder.
    std::map<std::string, std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (item.is_regular_file()) out[item.path().lexically_relative(root).generic_string()] = read_file(item.path());
    return out;
}

// Runs the engine the way a caller would: extract() plans, prepares the journal and extracts;
// resume() starts again from the journal left beside the archive. Everything lives in one
// temporary folder, which the tests that loop over fixtures empty for each case.
class RarExtraction : public ::testing::Test {
protected:
    TempDir dir;
    // Shared with the running extraction through a pointer in the request: a non-zero value makes
    // it stop as paused. It is atomic because it changes during the run.
    std::atomic<uint8_t> pause{0};

    // Copies every volume of the fixture's set beside each other.
    fs::path copy_set(const std::string& first) {
        // Extraction deletes or cuts its archive, so it must work on copies and never on the
        // shared fixtures. The returned path names the copy of the first volume.
        auto set = rar_set(rar_fixture(first));
        EXPECT_TRUE(set);
        for (const Volume& v : (*set)->list()) fs::copy_file(v.path, dir / v.path.filename().string());
        return dir / first;
    }

    std::map<std::string, std::string> reference(const std::string& first) {
        // The reference output goes into its own folder beside "out", so it is not picked up when
        // the destination is read back.
        const fs::path ref = dir / "reference";
        // Reads the fixture itself, not the copy. The -D option stops unar from adding an
        // enclosing folder, which would shift every relative path. The paths are put in single
        // quotes, so they must not contain one.
        EXPECT_EQ(run_command("unar -q -D -o '" + ref.string() + "' '" + rar_fixture(first).string() + "' >/dev/null"), 0);
        return files_below(ref);
    }

    // A failure at any of the three stages comes back as an ExtractResult, so tests read a refusal
    // from planning the same way as an error from the engine. With keep set, the archive is to be
    // left as it is.
    ExtractResult extract(const fs::path& archive, const fs::path& dest,
                          const std::optional<std::string>& password = std::nullopt, bool keep = false) {
        auto plan = plan_entries(archive, ArchiveUse::Extract, password, std::make_shared<ReadProgress>());
        if (!plan) return ExtractResult{std::move(plan).error()};
        JournalPaths paths = journal_paths(archive);
        // The journal is prepared from the plan and the paths while both are still whole; they are
        // moved into the request only afterwards.
        auto journal = prepare_extraction(*plan, paths, dest, keep, std::nullopt);
        if (!journal) return ExtractResult{std::move(journal).error()};
        ExtractRequest request;
        request.plan = std::move(*plan);
        request.journal = std::move(*journal);
        request.paths = std::move(paths);
        // The request borrows the flag, which lives in the fixture and so outlasts the call.
        request.pause = &pause;
        request.on_progress = on_progress;
        return extract_in_place(std::move(request));
    }

    ExtractResult resume(const fs::path& archive) {
        // The journal's paths are derived from the archive's path again, so the same path as in
        // the first run has to be given for its journal to be found.
        JournalPaths paths = journal_paths(archive);
        auto loaded = load_journal(paths);
        if (!loaded) return ExtractResult{std::move(loaded).error()};
        // The plan is built from the journal and its tail. The journal can be moved into the
        // request only after this call has read it.
        auto plan = plan_resume_from_journal(loaded->journal, loaded->tail, ArchiveUse::Extract, std::nullopt,
                                             std::make_shared<ReadProgress>());
        if (!plan) return ExtractResult{std::move(plan).error()};
        // The flag still holds the 1 that ended the first run and would pause the resumed one as
        // well.
        pause = 0;
        ExtractRequest request;
        request.plan = std::move(*plan);
        request.journal = std::move(loaded->journal);
        request.paths = std::move(paths);
        request.pause = &pause;
        return extract_in_place(std::move(request));
    }

    // Empty unless a test sets it before calling extract(); resume() does not pass it on.
    ProgressCallback on_progress;
};

// Turns a result into text for failure messages. The error is dereferenced only after the
// completed and paused cases are ruled out.
std::string outcome(const ExtractResult& result) {
    if (result.completed()) return "completed";
    if (result.paused()) return "paused";
    return result.error()->full_text();
}

TEST_F(RarExtraction, WritesWhatTheReferenceExtractorWritesAndReleasesTheArchive) {
    for (const char* fixture : {
             "test_read_format_rar5_stored.rar",
             "test_read_format_rar5_compressed.rar",
             "test_read_format_rar5_multiple_files.rar",
             "test_read_format_rar5_stored_manyfiles.rar",
             "test_read_format_rar5_win32.rar",
             "test_read_format_rar5_fileattr.rar",
             "test_read_format_rar5_blake2.rar",
             "test_read_format_rar5_arm.rar",
             "test_read_format_rar5_multiarchive.part01.rar",
             "test_read_format_rar_windows.rar",
             "test_read_format_rar_binary_data.rar",
             "test_read_format_rar_subblock.rar",
             "test_read_format_rar_filter.rar",
             "test_rar_multivolume_multiple_files.part1.rar",
             "test_rar_multivolume_single_file.part1.rar",
         }) {
        SCOPED_TRACE(fixture);
        // Clears the previous fixture's output, reference and leftover volumes. Without this, old
        // files would show up in both maps, and copying a volume onto an existing one would throw.
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        const fs::path archive = copy_set(fixture);
        const fs::path dest = dir / "out";
        const auto expected = reference(fixture);
        // Guards the comparison below: if the reference were empty, an extraction that wrote
        // nothing would match it.
        ASSERT_FALSE(expected.empty());
        ExtractResult result = extract(archive, dest);
        ASSERT_TRUE(result.completed()) << outcome(result);
        EXPECT_EQ(files_below(dest), expected);
        EXPECT_FALSE(fs::exists(archive));
    }
}

// The times below are decoded by hand from the fixtures' headers: neither
// reference extractor keeps them whole (bsdtar drops RAR 5 nanoseconds, unar
// the odd second and fraction of RAR 4 extended times).
TEST_F(RarExtraction, GivesFilesAndFoldersTheTimesTheirHeadersStore) {
    setenv("TZ", "UTC0", 1);  // RAR 4 DOS times are local
    // The C library keeps the zone it last read, so a changed TZ has to be loaded before any local
    // time is converted.
    tzset();
    struct Case {
        const char* fixture;
        const char* path;
        int64_t seconds;
        long nanoseconds;
    };
    // A DOS time counts in steps of two seconds, so odd values such as 1'313'669'503 and
    // 1'348'220'275 can be reached only through the extended time. Each nanosecond value is a
    // multiple of 100, the unit the times are kept in.
    const std::vector<Case> cases = {
        // RAR 4 DOS time with an extended time's odd second and three fraction bytes.
        {"test_read_format_rar_windows.rar", "testdir", 1'313'669'503, 836'269'100},
        {"test_read_format_rar_windows.rar", "test.txt", 1'313'669'484, 77'857'900},
        {"test_rar_multivolume_multiple_files.part1.rar", "LibarchiveAddingTest2.html", 1'348'220'275, 0},
        // RAR 5 Unix record with nanoseconds (kept to 100 ns).
        {"test_read_format_rar5_stored.rar", "helloworld.txt", 1'537'937'022, 437'184'800},
        {"test_read_format_rar5_multiarchive.part01.rar", "home/antek/temp/build/unrar5/libarchive/bin/bsdcat_test",
         1'537'934'504, 3'858'100},
        // RAR 5 FILETIME record.
        {"test_read_format_rar5_win32.rar", "testdir", 1'556'872'382, 89'813'400},
        {"test_read_format_rar5_win32.rar", "test.bin", 1'538'456'715, 410'975'600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.path);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        const fs::path dest = dir / "out";
        ExtractResult result = extract(copy_set(c.fixture), dest);
        ASSERT_TRUE(result.completed()) << outcome(result);
        struct stat st {};
        ASSERT_EQ(::stat((dest / c.path).c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, c.seconds);
        // Compared exactly, so the file system under the temporary folder has to store times to
        // 100 ns or finer.
        EXPECT_EQ(st.st_mtim.tv_nsec, c.nanoseconds);
    }
    unsetenv("TZ");
    tzset();
}

// More parts than one batch holds, over two volumes: a pause in the second
// batch leaves the first volume cut and the second gone, and the resumed run
// reads the cut set through the decoder and finishes.
TEST_F(RarExtraction, ResumesAfterAPauseThatCutTheSet) {
    std::vector<std::string> volumes;
    std::map<std::string, std::string> expected;
    for (int v = 0; v < 2; ++v) {
        // Writes two volumes of 300 small files each. The second argument is the volume's number
        // counted from zero, and the end header of volume 0 alone says that more follow.
        std::string out = rar5_signature + rar5_main(0x0001, v);
        for (int i = 0; i < 300; ++i) {
            // Name and content both carry the volume and file number, for example "file 7 of
            // volume 1", so a file written under another's name or skipped on resume shows in the
            // comparison.
            Rar5File f{.name = fmt::format("v{}/f{:03}.txt", v, i), .data = fmt::format("file {} of volume {}\n", i, v)};
            expected[f.name] = f.data;
            out += rar5_file(f);
        }
        volumes.push_back(out + rar5_end(v == 0));
    }
    for (int v = 0; v < 2; ++v) write_file(dir / fmt::format("big.part{}.rar", v + 1), volumes[v]);
    const fs::path archive = dir / "big.part1.rar";
    std::atomic<int> calls{0};
    on_progress = [&](uint64_t) {
        // Requests the pause at exactly the 520th progress call. The count belongs to the 600
        // files and the batch size: with fewer files or larger batches the pause could fall where
        // the set is not yet cut.
        if (++calls == 520) pause = 1;
    };
    ExtractResult first = extract(archive, dir / "out");
    ASSERT_TRUE(first.paused()) << outcome(first);
    EXPECT_FALSE(fs::exists(dir / "big.part2.rar"));
    // The set is released from its end: the second volume is already gone while the first still
    // exists, only shorter. Both checks are needed to know that the resume starts from a cut set.
    EXPECT_LT(fs::file_size(archive), volumes[0].size());
    on_progress = {};
    ExtractResult resumed = resume(archive);
    ASSERT_TRUE(resumed.completed()) << outcome(resumed);
    // Compares all 600 files, so those written before the pause must have survived the resumed
    // run.
    EXPECT_EQ(files_below(dir / "out"), expected);
    EXPECT_FALSE(fs::exists(archive));
}

// The reference extractor cannot decode solid RAR 5, so the files are held
// to the sizes and CRCs their headers record.
TEST_F(RarExtraction, ExtractsSolidArchivesThatAreKept) {
    for (const char* fixture : {"test_read_format_rar5_solid.rar", "test_read_format_rar5_multiarchive_solid.part01.rar"}) {
        SCOPED_TRACE(fixture);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        const fs::path archive = copy_set(fixture);
        const std::string before = read_file(archive);
        // Sizes and CRCs are taken from the copied archive's headers before extraction, to be
        // compared with the files written.
        auto listing = rar_listing(archive);
        ASSERT_TRUE(listing);
        // The last argument keeps the archive, and that is what makes a solid archive extractable:
        // the first fixture here is refused in the next test, where it would have been consumed.
        ExtractResult result = extract(archive, dir / "out", std::nullopt, true);
        ASSERT_TRUE(result.completed()) << outcome(result);
        const auto written = files_below(dir / "out");
        ASSERT_EQ(written.size(), listing->entries.size());
        for (const RarEntry& e : listing->entries) {
            SCOPED_TRACE(e.name);
            ASSERT_EQ(written.count(e.name), 1u);
            const std::string& data = written.at(e.name);
            EXPECT_EQ(data.size(), e.unpacked_size);
            // As the CRC is compared for files in one piece only, files that cross volumes are
            // held to their size.
            if (e.pieces.size() == 1) {
                EXPECT_EQ(::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())),
                          e.file_crc);
            }
        }
        // Keeping means byte for byte unchanged; the check covers the first volume.
        EXPECT_EQ(read_file(archive), before);
    }
}

TEST_F(RarExtraction, RefusesWhatCannotBeExtractedInPlaceBeforeModifyingAnything) {
    struct Case {
        std::string fixture;
        std::optional<std::string> password;
        std::string message;
    };
    // Each message is a fragment to be found in the full error. The encrypted cases are given a
    // password, so they are refused for being encrypted and not for want of a password.
    const std::vector<Case> cases = {
        {"test_read_format_rar5_solid.rar", {}, "this RAR archive is solid"},
        {"test_read_format_rar4_solid_encrypted.rar", "password", "this RAR 4 archive is solid"},
        {"test_read_format_rar5_encrypted.rar", "password", "'b.txt' is encrypted"},
        {"test_read_format_rar4_encrypted_filenames.rar", "password", "'a.txt' is encrypted"},
        {"test_read_format_rar_encryption_partially.rar", "12345678", "'foo.txt' is encrypted"},
        {"test_read_format_rar5_symlink.rar", {}, "'symlink.txt' is a link or a file reference"},
        {"test_read_format_rar5_hardlink.rar", {}, "'hardlink.txt' is a link or a file reference"},
        {"test_rar_multivolume_uncompressed_files.part01.rar", {}, "'testdir\\testsymlink5' is a link"},
        {"test_read_format_rar5_multiple_files_solid.rar", {}, "this RAR archive is solid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        const fs::path archive = copy_set(c.fixture);
        const std::string before = read_file(archive);
        ExtractResult result = extract(archive, dir / "out", c.password);
        // Checks for an error itself, which rules out a paused run as well as a completed one.
        ASSERT_NE(result.error(), nullptr) << outcome(result);
        EXPECT_NE(outcome(result).find(c.message), std::string::npos) << outcome(result);
        // The refusal has to come before the first write: the first volume still has its old
        // bytes, and the destination holds no file, whether or not its folder was created.
        EXPECT_EQ(read_file(archive), before);
        EXPECT_TRUE(files_below(dir / "out").empty());
    }
}

}  // namespace
}  // namespace vantrel::testing
