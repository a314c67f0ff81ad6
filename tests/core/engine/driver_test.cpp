/*
 * Runs extract_in_place on archives built on the spot and checks the output tree, the archive's
 * remaining bytes and the journal on disk. Tests that compare whole trees take their reference
 * from GNU tar while the archive is still whole. start() or start_tar_gz() yields a plan and a
 * journal, and request_for() moves both into the request, so values needed later are read from
 * them first. A run stopped by a pause, an injected fault, a full disk or SIGKILL leaves its state
 * in the journal files, from which resume_from_journal() goes on. The fixture's atomic pause is
 * shared by the request and the callbacks. The closing tests check format_bytes and batch_end on
 * plain numbers.
 */
#include "core/engine/driver.h"

#include "core/archive/storage/volume_set.h"
#include "core/archive/targz/tar_gz_format.h"
#include "core/engine/batch.h"
#include "core/engine/format_bytes.h"
#include "core/engine/leftovers.h"
#include "core/engine/resume_plan.h"
#include "core/engine/selection.h"
#include "core/engine/space_plan.h"
#include "core/journal/journal_files.h"
#include "platform/fault.h"
#include "platform/fs.h"

#include "core/engine/extraction_fixture.h"
#include "support/child_wait.h"
#include "support/temp_dir.h"
#include "support/tmpfs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <regex>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::result_text;
using testing::StartedExtraction;
using testing::tree_state;

// The helpers work on the inherited archive, dest and pause. A test that wants another archive or
// destination assigns those members before it packs or plans, because the journal paths are
// derived from archive at the time of each call.
class Driver : public testing::TarExtraction {
protected:
    // 600 one-part files: a first batch of 512 parts, then 88.
    void make_many_files(size_t bytes_each) {
        // seq -w pads the numbers (f000 to f599), so the shell's sorted glob in make_tar() packs
        // the files in numeric order.
        shell(fmt::format("for i in $(seq -w 0 599); do head -c {} /dev/urandom > f$i; done", bytes_each));
        make_tar();
    }

    // Needs an existing dest: the directory iterator throws on a missing folder. Call it after a
    // completed run, since a paused or failed one keeps its journal for the resume.
    void expect_no_leftovers() {
        const JournalPaths paths = journal_paths(archive);
        EXPECT_FALSE(fs::exists(paths.journal));
        EXPECT_FALSE(fs::exists(paths.tail));
        EXPECT_FALSE(fs::exists(paths.folders));
        for (auto& e : fs::recursive_directory_iterator(dest))
            EXPECT_EQ(e.path().string().find(".vantrel-part"), std::string::npos) << e.path();
    }

    // Reads the journal back from the files, because the one in StartedExtraction has been moved
    // into the request by then. A failed load is recorded as a test failure and yields a default
    // Journal, so the caller's comparisons still run; a fatal ASSERT cannot be used in a function
    // that returns a value.
    Journal journal_on_disk() {
        auto loaded = load_journal(journal_paths(archive));
        EXPECT_TRUE(loaded) << loaded.error().full_text();
        return loaded ? loaded->journal : Journal{};
    }

    // Planned through the gzip reader itself, which the format dispatch may not offer yet.
    Result<StartedExtraction> start_tar_gz(bool keep, const std::vector<std::string>& selection) {
        // VT_TRY hands an error straight back to the caller, so a failure at any step below ends
        // the planning before a journal is prepared.
        VolumeSet volumes = VT_TRY(discover_volumes(archive, ArchiveUse::Extract));
        auto set = std::make_shared<VolumeSet>(std::move(volumes));
        set->use_progress(std::make_shared<ReadProgress>(), recorded_length(set->list()));
        OpenedArchive opened = VT_TRY(plan_tar_gz(set, std::nullopt));
        // Read into a local first: the next call moves set away, and function arguments have no
        // fixed order of evaluation, so reading the length inside that call could go through an
        // emptied pointer.
        const uint64_t length = recorded_length(set->list());
        ArchivePlan plan = VT_TRY(check_archive_layout(std::move(set), std::move(opened), length));
        VT_TRY(check_plan_entries(plan));
        // An empty selection leaves the plan with all its entries. The narrowing comes before
        // prepare_extraction() so that the journal is made for the entries that will really be
        // written.
        if (!selection.empty()) VT_TRY(select_entries(plan, selection));
        JournalPaths paths = journal_paths(archive);
        Journal journal = VT_TRY(prepare_extraction(plan, paths, dest, keep, std::nullopt));
        return StartedExtraction{std::move(plan), std::move(journal), std::move(paths)};
    }

    // What a later run does with the journal: plan again, remove leftovers, extract.
    ExtractResult resume_from_journal() {
        // Takes nothing from the interrupted run's memory, only archive and dest, so it works
        // equally after a pause, an error or a killed child process.
        JournalPaths paths = journal_paths(archive);
        auto loaded = load_journal(paths);
        if (!loaded) return ExtractResult{std::move(loaded).error()};
        auto plan = plan_resume_from_journal(loaded->journal, loaded->tail, ArchiveUse::Extract, std::nullopt,
                                             std::make_shared<ReadProgress>());
        if (!plan) return ExtractResult{std::move(plan).error()};
        // Must come before extract_in_place(): it clears what the stopped run left half done in
        // dest, judged against the new plan.
        if (Status clean = scan_output_tree(*plan, dest, false); !clean) return ExtractResult{std::move(clean).error()};
        // A paused test leaves the flag at 1, and the resumed run would stop again at once, before
        // writing any file.
        pause = 0;
        // No progress callback is passed, so counters and pause triggers of the first run do not
        // fire again during the resumed one.
        return extract_in_place(request_for({std::move(*plan), std::move(loaded->journal), std::move(paths)}));
    }
};

TEST_F(Driver, ExtractsLikeTarAndLeavesNothingBehind) {
    // The order matters: creating docs/sub/c changes the modification time of docs/sub, so the
    // folder's own date is set after its content. The set covers nested folders, an empty file,
    // odd permission bits, a hard link and a symbolic link.
    shell("mkdir -p docs/sub && printf hello > docs/a.txt && chmod 640 docs/a.txt && "
          "head -c 3000000 /dev/urandom > big.bin && chmod 755 big.bin && : > empty && "
          "printf deep > docs/sub/c && touch -d '1999-05-06 07:08:09' docs/sub/c && "
          "chmod 750 docs/sub && touch -d '2001-02-03 04:05:06' docs/sub && "
          "ln big.bin hard && ln -s docs/a.txt soft");
    make_tar();
    // Has to be taken before the run, which deletes the archive when keep is false.
    const auto expected = tar_reference();
    auto started = start(false);
    ASSERT_TRUE(started) << started.error().full_text();
    // Atomic because progress can be reported from several writer threads.
    std::atomic<uint64_t> written{0};
    std::vector<uint64_t> left;
    ExtractRequest request = request_for(std::move(*started), [&](uint64_t n) { written += n; });
    request.on_archive_left = [&](uint64_t n) { left.push_back(n); };

    ExtractResult result = extract_in_place(std::move(request));

    ASSERT_TRUE(result.completed()) << result_text(result);
    EXPECT_EQ(tree_state(dest), expected);
    // "hello" is 5 bytes, big.bin 3000000 and "deep" 4. The empty file and the symbolic link add
    // nothing, and the hard link shows that big.bin's content is counted once although it has two
    // names.
    EXPECT_EQ(written.load(), 5u + 3000000u + 4u);
    ASSERT_FALSE(left.empty());
    // The last report has to reach 0, in step with the archive file being gone.
    EXPECT_EQ(left.back(), 0u);
    EXPECT_FALSE(fs::exists(archive));
    expect_no_leftovers();
}

TEST_F(Driver, KeptArchiveStaysByteIdentical) {
    shell("mkdir d && head -c 200000 /dev/urandom > d/x && printf y > y");
    make_tar();
    const auto expected = tar_reference();
    // The whole content is kept, not just the size, so a change in place would show as well as a
    // cut.
    const std::string before = read_file(archive);
    auto started = start(true);
    ASSERT_TRUE(started) << started.error().full_text();
    bool left_called = false;
    ExtractRequest request = request_for(std::move(*started));
    request.on_archive_left = [&](uint64_t) { left_called = true; };

    ExtractResult result = extract_in_place(std::move(request));

    ASSERT_TRUE(result.completed()) << result_text(result);
    EXPECT_EQ(tree_state(dest), expected);
    EXPECT_EQ(read_file(archive), before);
    // on_archive_left tells how much of a shrinking archive remains; with keep set nothing is
    // released, so it must stay silent.
    EXPECT_FALSE(left_called);
    expect_no_leftovers();
}

TEST_F(Driver, PauseInTheSecondBatchKeepsTheFirstCommitAndResumeCompletes) {
    make_many_files(100);
    const auto expected = tar_reference();
    auto started = start(false);
    ASSERT_TRUE(started) << started.error().full_text();
    // Parts are taken from the archive's end towards its start, so releasing them is a plain cut.
    // After 512 parts (indexes 0 to 511) the archive ends where part 511 started, and the 88 parts
    // still to do lie below that offset. Read here because started is moved into the request next.
    const uint64_t first_batch_cut = started->plan.parts[511].start;
    std::atomic<int> calls{0};
    ExtractResult result = extract_in_place(request_for(std::move(*started), [&](uint64_t) {
        // With one report per 100-byte file, call 520 is the eighth of the second batch. The
        // increment and the comparison use one atomic result, so exactly one thread sees 520.
        if (++calls == 520) pause = 1;
    }));

    ASSERT_TRUE(result.paused()) << result_text(result);
    // The journal and the file must name the same length: the eight or so files written after the
    // commit do not count, and their archive bytes are still there for the resume.
    EXPECT_EQ(journal_on_disk().committed_len, first_batch_cut);
    EXPECT_EQ(fs::file_size(archive), first_batch_cut);

    ExtractResult resumed = resume_from_journal();
    ASSERT_TRUE(resumed.completed()) << result_text(resumed);
    EXPECT_EQ(tree_state(dest), expected);
    EXPECT_FALSE(fs::exists(archive));
}

// A pause reports what the journal keeps and what was written after its last
// commit; the kept bytes are where a run resumed from the journal starts.
TEST_F(Driver, PauseTellsWhatTheJournalKeepsAndWhatIsWrittenAgain) {
    make_many_files(100);
    // Stays valid for all cases, since the loop packs the same source files again and gets an
    // archive of the same size.
    const uint64_t whole = fs::file_size(archive);
    struct Case {
        const char* name;
        int pause_at_call;     // raise the pause at this progress call, or
        bool after_a_commit;   // right after the first batch is committed and cut
        bool committed;
    } cases[] = {
        {"inside the first batch", 100, false, false},
        {"inside the second batch", 520, false, true},
        {"between the batches", 0, true, true},
    };
    // A paused round leaves a shortened archive, a partly filled dest, a raised flag and a
    // journal. The steps at the top of the loop undo the first three, and the last line of the
    // loop removes the journal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dest);
        make_tar();
        pause = 0;
        auto started = start(false);
        ASSERT_TRUE(started) << started.error().full_text();
        const uint64_t total = started->journal.total_size;
        std::atomic<int> calls{0};
        std::atomic<uint64_t> written{0};
        ExtractRequest request = request_for(std::move(*started), [&](uint64_t n) {
            written += n;
            // calls is incremented before the comparison and so starts at 1; a pause_at_call of 0
            // therefore never matches, which leaves that case to on_archive_left.
            if (++calls == c.pause_at_call) pause = 1;
        });
        // Called once the first batch is committed and cut, so the pause lands before any file of
        // the second batch is written.
        request.on_archive_left = [&](uint64_t) {
            if (c.after_a_commit) pause = 1;
        };
        ExtractResult result = extract_in_place(std::move(request));
        ASSERT_TRUE(result.paused()) << result_text(result);
        const ExtractPaused& paused = std::get<ExtractPaused>(result.value);

        const Journal journal = journal_on_disk();
        // committed_len starts at the full archive length and shrinks with each commit, so a value
        // below whole means that at least one batch was committed.
        EXPECT_EQ(journal.committed_len < whole, c.committed);
        // One committed batch is 512 files of 100 bytes, 51200 bytes; without a commit nothing
        // counts as saved, even though files were written.
        EXPECT_EQ(paused.saved, c.committed ? 512u * 100u : 0u);
        // Each reported byte is either covered by the commit or will be written again. A pause
        // between the batches leaves the second share at zero, which the next check relies on.
        EXPECT_EQ(paused.saved + paused.redone, written.load());
        EXPECT_EQ(paused.redone > 0, !c.after_a_commit);
        auto loaded = load_journal(journal_paths(archive));
        ASSERT_TRUE(loaded);
        auto plan = plan_resume_from_journal(loaded->journal, loaded->tail, ArchiveUse::Extract, std::nullopt,
                                             std::make_shared<ReadProgress>());
        ASSERT_TRUE(plan) << plan.error().full_text();
        // The pause report must agree with what a new run would plan from the journal. After one
        // commit 88 files of 100 bytes are left, so 60000 - 8800 gives the 51200 saved; without a
        // commit all 60000 are left and the difference is 0.
        EXPECT_EQ(total - bytes_left_to_extract(*plan), paused.saved);
        ASSERT_TRUE(remove_journal_files(journal_paths(archive)));
    }
}

TEST_F(Driver, PauseBeforeTheCallOnlyCreatesTheDestination) {
    shell("printf abc > a");
    make_tar();
    const std::string before = read_file(archive);
    auto started = start(false);
    ASSERT_TRUE(started) << started.error().full_text();
    // Raised before the run starts, so the flag is seen ahead of the first file.
    pause = 1;
    ExtractResult result = extract_in_place(request_for(std::move(*started)));
    ASSERT_TRUE(result.paused()) << result_text(result);
    // Checks two things at once: is_empty throws if dest was not created, and returns false if
    // anything was written into it.
    EXPECT_TRUE(fs::is_empty(dest));
    EXPECT_EQ(read_file(archive), before);
    EXPECT_TRUE(fs::exists(journal_paths(archive).journal));
}

TEST_F(Driver, RefusesAPartLargerThanTheSpaceAboveTheReserve) {
    shell("mkdir d && head -c 5000 /dev/urandom > d/x");
    make_tar();
    const std::string before = read_file(archive);
    auto started = start(false);
    ASSERT_TRUE(started) << started.error().full_text();
    ExtractRequest request = request_for(std::move(*started));
    // 2^62 bytes is about 4.6 * 10^18, more than the disk can have free, so nothing is left above
    // the reserve. format_bytes shows it as 4611686.0 TB, the figure in the expected text.
    request.keep_free = uint64_t{1} << 62;

    ExtractResult result = extract_in_place(std::move(request));

    ASSERT_NE(result.error(), nullptr) << result_text(result);
    // The need counts the file's blocks, its folders and the commit's room.
    const std::string need = R"(([0-9]+\.[0-9]) KB)";
    std::smatch said;
    // Must be a named string that outlives said: the match results hold iterators into it, not
    // copies.
    const std::string text = result.error()->full_text();
    ASSERT_TRUE(std::regex_match(
        text, said,
        std::regex("not enough disk space to continue: 'd/x' requires " + need +
                   R"( and 0 B is available \(4611686\.0 TB reserved\)\.\n)" + need +
                   " more is required\\. Nothing is saved yet; free up space and run it again: the extraction will "
                   "start again from the beginning\\.")))
        << text;
    // With 0 B available, the amount missing is the whole need, so both captured figures are the
    // same.
    EXPECT_EQ(said[1], said[2]);
    // A lower bound, not an exact value: 5000 bytes take two 4096-byte blocks, 8192 bytes or 8.2
    // KB, and the folder and the commit add an amount that depends on the file system.
    EXPECT_GE(std::stod(said[1]), 8.2);
    EXPECT_FALSE(fs::exists(dest / "d" / "x"));
    EXPECT_EQ(read_file(archive), before);
}

TEST_F(Driver, FullDiskStopsWithTheDiskFullTextAndKeepsProgress) {
    std::string why;
    // Only dest goes on this small disk; the archive stays in the normal temporary folder. The 600
    // files of 4096 bytes need about 2.3 MiB, so they fit in 8 MiB until the filler takes the
    // rest. Where mounting is not possible, the test is skipped with the reason.
    auto disk = testing::TmpfsMount::try_mount(8 << 20, why);
    if (!disk) GTEST_SKIP() << why;
    dest = disk->path() / "out";
    make_many_files(4096);
    const auto expected = tar_reference();
    auto started = start(false);
    ASSERT_TRUE(started) << started.error().full_text();
    const uint64_t first_batch_cut = started->plan.parts[511].start;
    const fs::path filler = disk->path() / "filler";
    int calls = 0;
    std::mutex filling;  // holds the other writers back until the disk is full
    // Another program fills the disk while the second batch is written.
    ExtractResult result = extract_in_place(request_for(std::move(*started), [&](uint64_t) {
        // The lock also covers the plain int calls. A writer that reports while call 520 is
        // filling the disk waits here, so it cannot go on and take space in the meantime.
        std::lock_guard<std::mutex> lock(filling);
        if (++calls != 520) return;
        int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
        std::vector<char> block(65536, 'x');
        // Fills in 64 KiB steps until a write fails. A short write still returns a positive count
        // and the loop goes on.
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        // Single bytes use up whatever gap is too small for a whole block, so that no room is left
        // for the extraction's next write.
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }));

    ASSERT_NE(result.error(), nullptr) << result_text(result);
    // The count is that of the failed batch, 600 - 512 = 88. The text speaks of saved progress
    // because the first batch was already committed.
    EXPECT_EQ(result.error()->short_text(),
              "not enough disk space to continue: the next block of 88 files could not be written because the disk "
              "filled up.\nProgress is saved; free up space and resume the extraction");
    EXPECT_TRUE(result.error()->is_disk_full());
    EXPECT_EQ(journal_on_disk().committed_len, first_batch_cut);
    EXPECT_EQ(fs::file_size(archive), first_batch_cut);

    // Frees the space again; without this the resumed run would hit the same full disk.
    fs::remove(filler);
    ExtractResult resumed = resume_from_journal();
    ASSERT_TRUE(resumed.completed()) << result_text(resumed);
    EXPECT_EQ(tree_state(dest), expected);
}

TEST_F(Driver, ExtractsInPlaceWhereTheArchiveAndACopyWouldNotFit) {
    // 16 MiB of files on a 24 MiB disk: tar -x beside the archive needs 32 MiB.
    std::string why;
    // Both the archive and dest are placed on this disk, unlike in the full-disk test. The 64
    // files of 262144 bytes make 16 MiB, and the archive alone leaves less than 8 MiB free.
    auto disk = testing::TmpfsMount::try_mount(24 << 20, why);
    if (!disk) GTEST_SKIP() << why;
    shell("for i in $(seq -w 0 63); do head -c 262144 /dev/urandom > f$i; done");
    archive = disk->path() / "a.tar";
    dest = disk->path() / "out";
    make_tar();
    // The reference copy and its extracted tree go to the fixture's own folder, so they take no
    // space on the small disk.
    const auto expected = tar_reference();
    // Guards the premise: if the free space could hold a second copy, the test would pass without
    // showing that space is released during the run.
    ASSERT_LT(*platform::free_space(disk->path()), fs::file_size(archive));

    auto started = start(false);
    ASSERT_TRUE(started) << started.error().full_text();
    ExtractResult result = extract_in_place(request_for(std::move(*started)));
    ASSERT_TRUE(result.completed()) << result_text(result);
    EXPECT_EQ(tree_state(dest), expected);
    EXPECT_FALSE(fs::exists(archive));
    expect_no_leftovers();
}

TEST_F(Driver, FailedCutAfterTheCommitResumesFromTheCommit) {
    make_many_files(100);
    const auto expected = tar_reference();
    auto started = start(false);
    ASSERT_TRUE(started) << started.error().full_text();
    const uint64_t first_batch_cut = started->plan.parts[511].start;
    // The lambda limits the fault's lifetime to the first run. It is gone when the lambda returns,
    // so the resumed run can shrink the archive.
    ExtractResult result = [&] {
        platform::ScopedFault fault("ftruncate", EIO);
        return extract_in_place(request_for(std::move(*started)));
    }();

    ASSERT_NE(result.error(), nullptr) << result_text(result);
    EXPECT_NE(result.error()->full_text().find("shrinking the archive"), std::string::npos);
    // Shows the order: the commit reaches the journal before the archive is cut. The archive is
    // then longer than committed_len, and a resume has to accept that; the reverse order could
    // lose data that no journal counts as extracted.
    EXPECT_EQ(journal_on_disk().committed_len, first_batch_cut);
    EXPECT_GT(fs::file_size(archive), first_batch_cut);

    ExtractResult resumed = resume_from_journal();
    ASSERT_TRUE(resumed.completed()) << result_text(resumed);
    EXPECT_EQ(tree_state(dest), expected);
}

// A few files are flushed one by one before their renames; many are renamed
// first and flushed together. Either way a failed flush (a full disk, or a
// write error) must stop before the commit, with the archive untouched; so
// must a full disk at the commit itself, with the last commit kept.
TEST_F(Driver, FailedFlushOfABatchCommitsNothing) {
    struct Case {
        int files;
        const char* step;
        int err;
        // A std::string, not a pointer, because one of the texts is put together from dest when
        // the test runs.
        std::string text;
    };
    // Keep the file counts from falling from one case to the next: tar_reference() unpacks into
    // the same ref folder each time without emptying it, so files of a larger earlier case would
    // stay in the reference of a smaller one.
    const Case cases[] = {
        {3, "fsync", ENOSPC,
         "not enough disk space to continue: the next block of 3 files could not be written because the disk filled "
         "up.\nNothing is saved yet; free up space and run it again: the extraction will start again from the "
         "beginning"},
        {100, "fsync", ENOSPC,
         "not enough disk space to continue: the next block of 100 files could not be written because the disk "
         "filled up.\nNothing is saved yet; free up space and run it again: the extraction will start again from "
         "the beginning"},
        {100, "fsync", EIO, "flushing " + dest.string() + " to disk"},
        // The journal's replacement.
        {100, "rename", ENOSPC,
         "not enough disk space to continue: the journal could not be written because the disk filled up.\n"
         "Nothing is saved yet; free up space and run it again: the extraction will start again from the "
         "beginning"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} files, {} fails with errno {}", c.files, c.step, c.err));
        // The source is emptied as well as the output, so that the archive holds just this case's
        // files, f0 up to f(files - 1).
        fs::remove_all(src);
        fs::remove_all(dest);
        fs::create_directory(src);
        shell(fmt::format("for i in $(seq 0 {}); do printf 'file %s' $i > f$i; done", c.files - 1));
        make_tar();
        const auto expected = tar_reference();
        const std::string before = read_file(archive);
        auto started = start(false);
        ASSERT_TRUE(started) << started.error().full_text();
        // The length before the run, compared below to show that no commit took place.
        const uint64_t committed = started->journal.committed_len;
        ExtractResult result = [&] {
            // Set up after start(), so that preparing the journal is not hit, and removed when the
            // lambda ends, so that the resume runs without it.
            platform::ScopedFault fault(c.step, c.err);
            return extract_in_place(request_for(std::move(*started)));
        }();

        ASSERT_NE(result.error(), nullptr) << result_text(result);
        EXPECT_EQ(result.error()->short_text(), c.text);
        if (c.err == ENOSPC) {
            EXPECT_TRUE(result.error()->is_disk_full());
        }
        EXPECT_EQ(journal_on_disk().committed_len, committed);
        EXPECT_EQ(read_file(archive), before);

        ExtractResult resumed = resume_from_journal();
        ASSERT_TRUE(resumed.completed()) << result_text(resumed);
        EXPECT_EQ(tree_state(dest), expected);
    }
}

TEST_F(Driver, KilledProcessResumesFromTheLastCommit) {
    make_many_files(100);
    const auto expected = tar_reference();
    // The child works on a copy of the memory. What it does to pause, the plan or the counters is
    // invisible here, and the parent sees its progress through the files alone.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto started = start(false);
        // _exit skips destructors and the test framework's teardown, which in the child would act
        // on the folder it shares with the parent. Codes 2 (no start) and 3 (the run ended without
        // being killed) make WIFSIGNALED false below, and the printed status tells which it was.
        if (!started) ::_exit(2);
        int calls = 0;
        (void)extract_in_place(request_for(std::move(*started), [&](uint64_t) {
            // SIGKILL cannot be caught, so the process gets no chance to flush, clean up or write
            // its journal. With one report per file, call 530 is the 18th of the second batch.
            if (++calls == 530) ::kill(::getpid(), SIGKILL);
        }));
        ::_exit(3);
    }
    // Waits with a deadline, so a child that hangs fails the test instead of blocking it; an empty
    // status means it was not reaped in time.
    const auto status = testing::reap_within(child, testing::child_deadline, "the extraction to be killed");
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFSIGNALED(*status)) << *status;

    const Journal journal = journal_on_disk();
    EXPECT_FALSE(journal.done);
    // Killed while writing, not between commit and cut, so the archive has already been shortened
    // to the length the journal records.
    EXPECT_EQ(fs::file_size(archive), journal.committed_len);

    ExtractResult resumed = resume_from_journal();
    ASSERT_TRUE(resumed.completed()) << result_text(resumed);
    EXPECT_EQ(tree_state(dest), expected);
    EXPECT_FALSE(fs::exists(archive));
}

TEST_F(Driver, ExtractsACompressedTarStreamLikeTar) {
    // The glob packs d before h, so d/a is stored as the file and h as a hard link to it. The date
    // of d/e is set after b is created inside it, which would otherwise change it.
    shell("mkdir -p d/e && printf hello > d/a && chmod 600 d/a && head -c 2500000 /dev/urandom > d/e/b && "
          "touch -d '2003-04-05 06:07:08' d/e && ln -s a d/s && ln d/a h");
    // Reassigned before packing and planning, so that the tar command, the reference and the
    // journal paths all use the new name.
    archive = dir / "a.tar.gz";
    shell("tar czf '" + archive.string() + "' --format=gnu *");
    const auto expected = tar_reference();
    auto started = start_tar_gz(false, {});
    ASSERT_TRUE(started) << started.error().full_text();
    ExtractResult result = extract_in_place(request_for(std::move(*started)));

    ASSERT_TRUE(result.completed()) << result_text(result);
    EXPECT_EQ(tree_state(dest), expected);
    EXPECT_FALSE(fs::exists(archive));
    expect_no_leftovers();
}

// Finished files are flushed together before the commit that ends the part:
// when that flush fails, nothing is committed and the archive stays whole.
TEST_F(Driver, AFailedFlushOfACompressedTarCommitsNothing) {
    shell("mkdir d && for i in 1 2 3; do head -c 70000 /dev/urandom > d/f$i; done");
    archive = dir / "a.tar.gz";
    shell("tar czf '" + archive.string() + "' --format=gnu *");
    const std::string before = read_file(archive);
    auto started = start_tar_gz(false, {});
    ASSERT_TRUE(started) << started.error().full_text();
    sparse_probe_of(started->plan);  // its own flush fails quietly: measured first
    // Lasts until the end of the test, which is why no resume follows here.
    platform::ScopedFault fault("fsync", EIO);

    ExtractResult result = extract_in_place(request_for(std::move(*started)));

    ASSERT_TRUE(result.error()) << result_text(result);
    EXPECT_NE(result.error()->full_text().find("flushing the extracted files to disk"), std::string::npos)
        << result.error()->full_text();
    // The journal must still exist and be unfinished: journal_on_disk() reports a failure of its
    // own if it cannot be loaded.
    EXPECT_FALSE(journal_on_disk().done);
    EXPECT_EQ(read_file(archive), before);
}

// Small files are written on writer threads, larger ones by the walk itself;
// the progress counts every byte once.
TEST_F(Driver, SmallAndLargeFilesOfACompressedTarExtractLikeTarWithTheirProgress) {
    // File i of folder d holds i * 300 + d bytes, so the sizes run from 0 to 11702 and differ
    // between folders, which would reveal contents swapped between entries.
    shell("for d in 0 1 2; do mkdir -p d$d/e; for i in $(seq 0 39); do "
          "head -c $((i * 300 + d)) /dev/urandom > d$d/e/f$i; done; done && "
          "head -c 3000000 /dev/urandom > d1/big && touch -d '2003-04-05 06:07:08' d2/e/f05");
    archive = dir / "a.tar.gz";
    shell("tar czf '" + archive.string() + "' --format=gnu *");
    const auto expected = tar_reference();
    auto started = start_tar_gz(false, {});
    ASSERT_TRUE(started) << started.error().full_text();
    uint64_t written = 0;
    ExtractResult result = extract_in_place(request_for(std::move(*started), [&](uint64_t n) { written += n; }));

    ASSERT_TRUE(result.completed()) << result_text(result);
    EXPECT_EQ(tree_state(dest), expected);
    // The numbers 0 to 39 add up to 780, so the three folders hold 3 * 300 * 780 = 702000 bytes,
    // plus 40 * 3 = 120 for the folder offsets. With big that makes 3702120; a byte reported twice
    // or missed would change the sum.
    EXPECT_EQ(written, 3000000u + 3 * 300 * (39 * 40 / 2) + 40 * (0 + 1 + 2));
    expect_no_leftovers();
}

// A small file fails on a writer thread: the error names its entry, and
// nothing is committed or released.
TEST_F(Driver, AFailedSmallFileOfACompressedTarIsReportedWithItsEntryAndCommitsNothing) {
    shell("mkdir d && for i in $(seq -w 0 29); do head -c 30000 /dev/urandom > d/f$i; done");
    archive = dir / "a.tar.gz";
    shell("tar czf '" + archive.string() + "' --format=gnu *");
    const std::string before = read_file(archive);
    auto started = start_tar_gz(false, {});
    ASSERT_TRUE(started) << started.error().full_text();
    platform::ScopedFault fault("write", EIO, 7);

    ExtractResult result = extract_in_place(request_for(std::move(*started)));

    ASSERT_TRUE(result.error()) << result_text(result);
    const std::string text = result.error()->full_text();
    // Matches just the start of the name, since which of the 30 files meets the failing write
    // depends on how the threads run.
    EXPECT_NE(text.find("extracting 'd/f"), std::string::npos) << text;
    EXPECT_FALSE(journal_on_disk().done);
    EXPECT_EQ(read_file(archive), before);
}

TEST_F(Driver, ASelectionOfACompressedTarWritesOnlyItsEntriesAndKeepsTheArchive) {
    shell("mkdir -p d/e && printf hello > d/a && head -c 300000 /dev/urandom > d/e/b && printf x > d/e/c");
    archive = dir / "a.tar.gz";
    shell("tar czf '" + archive.string() + "' --format=gnu *");
    const std::string before = read_file(archive);
    // Names one file two folders deep, so its parent folders have to be made although they were
    // not selected themselves.
    auto started = start_tar_gz(true, {"d/e/b"});
    ASSERT_TRUE(started) << started.error().full_text();

    ExtractResult result = extract_in_place(request_for(std::move(*started)));

    ASSERT_TRUE(result.completed()) << result_text(result);
    // Compared with the source file directly; a full GNU tar reference would also hold the entries
    // left out here.
    EXPECT_EQ(read_file(dest / "d/e/b"), read_file(src / "d/e/b"));
    EXPECT_FALSE(fs::exists(dest / "d/a"));
    EXPECT_FALSE(fs::exists(dest / "d/e/c"));
    EXPECT_EQ(read_file(archive), before);
    expect_no_leftovers();
}

TEST(FormatBytes, UsesDecimalUnitsUpToTerabytes) {
    // Below 1000 the count is shown whole, from there on with one decimal. Terabytes are the
    // largest unit, so 10^15 bytes reads 1000.0 TB and does not move to a further one.
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0 B"},          {999, "999 B"},         {1000, "1.0 KB"},
        {1500, "1.5 KB"},    {2000000000, "2.0 GB"}, {1000000000000000, "1000.0 TB"},
    };
    for (const auto& [count, text] : cases) EXPECT_EQ(format_bytes(count), text) << count;
}

TEST(BatchEnd, StopsAtTheBudgetOrAtFiveHundredTwelveParts) {
    // 513 parts of 4096 bytes add up to about 2 MB, far below the 2^40 budget, so the part count
    // alone ends the first batch. The result is the index after the last part: 512, then 513 for
    // the single part left over.
    const std::vector<uint64_t> small(513, 4096);
    EXPECT_EQ(batch_end(small, 0, uint64_t{1} << 40), 512u);
    EXPECT_EQ(batch_end(small, 512, uint64_t{1} << 40), 513u);
    const std::vector<uint64_t> pages(3, 4096);
    EXPECT_EQ(batch_end(pages, 0, 8192), 2u);   // the sum may equal the budget
    EXPECT_EQ(batch_end(pages, 0, 8191), 1u);   // the first part always goes
    // The budget equals the sum of all three parts, so the batch ends because the list does.
    EXPECT_EQ(batch_end(pages, 0, 12288), 3u);
}

}  // namespace
}  // namespace vantrel
