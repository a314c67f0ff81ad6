/*
 * Runs extraction, test and restore jobs against small real archives packed with command-line
 * tools, and checks both the order of posted events and what is left on disk. Most tests go
 * through the fixture's run(), which feeds a request to run_window_session and collects the
 * events; sequence() turns them into one string to compare, and last() opens the final one. A
 * pause or cancel is injected from the event callback or a second thread through the shared
 * control, and a disk failure through a scoped fault. Several tests run jobs in a row on one
 * archive, where the journal left by one run decides what the next may do, so the order of their
 * steps matters.
 */
#include "gui/jobs/job_worker.h"

#include "gui/jobs/failure_sentence.h"
#include "gui/jobs/job_sequence.h"

#include "gui/jobs/job_status_texts.h"

#include "platform/fault.h"
#include "support/temp_dir.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vantrel::gui::jobs {
namespace {

namespace fs = std::filesystem;
namespace ev = job_event;
using testing::read_file;
using testing::run_command;
using testing::TempDir;
using testing::write_file;

// The final event must hold an E: std::get throws std::bad_variant_access otherwise, and back()
// needs a vector that is not empty. Tests therefore compare the sequence string before they open
// the last event.
template <typename E>
const E& last(const std::vector<JobEvent>& events) {
    return std::get<E>(events.back());
}

// GoogleTest builds a new fixture object for each test, so the temp folder and the control are not
// shared between tests. Inside one test both live on, which is what lets a second run find the
// journal of the first.
class JobWorker : public ::testing::Test {
protected:
    // Points the XDG state folder into the temp folder, so state looked up through this variable
    // stays out of the user's own home. The variable belongs to the whole process, hence the
    // matching unset in TearDown.
    void SetUp() override { ::setenv("XDG_STATE_HOME", (temp / "state").c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }

    // Files under temp/src, packed by `command` run there; the archive lands in temp.
    fs::path pack(const std::map<std::string, std::string>& files, const std::string& command,
                  const std::string& archive) {
        // The source folder is emptied first, since a command such as "zip -r ." would otherwise
        // pack files left by an earlier call.
        const fs::path source = temp / "src";
        fs::remove_all(source);
        for (const auto& [name, data] : files) {
            fs::create_directories((source / name).parent_path());
            write_file(source / name, data);
        }
        // The command runs inside temp/src, so an archive named "../game.zip" lands directly in
        // temp. This is an EXPECT because an ASSERT returns without a value and cannot be used in
        // a function that returns a path; after a failed command the path still comes back.
        EXPECT_EQ(run_command("cd '" + source.string() + "' && " + command + " >/dev/null"), 0) << command;
        return temp / archive;
    }

    // Two entries of very different size, 3000 bytes and 3 bytes, under fixed names that the tests
    // check later. The options go straight to zip: "-0" stores without compressing, "-P right"
    // encrypts. The default destination that follows from the name is temp/game.
    fs::path game_zip(const std::string& options = "") {
        return pack({{"a.txt", std::string(3000, 'a')}, {"b.txt", "bee"}},
                    "zip -q " + options + " ../game.zip a.txt b.txt", "game.zip");
    }

    // Runs the body to its end; `on_event` sees each event as it is posted.
    std::vector<JobEvent> run(const JobRequest& request, const WorkerPrompts& prompts = {},
                              const std::function<void(const JobEvent&)>& on_event = {}) {
        // The control is reused by each run in a test. Without this reset, the pause set by
        // pause_on in one run would still be set when the next one starts.
        reset_job_control(*control);
        std::vector<JobEvent> events;
        // The callback sees the event before it is stored, because push_back moves it away. Since
        // the callback runs while the event is being posted, a pause or stop it sets is already in
        // place when the job goes on from there.
        run_window_session(request, control, [&](JobEvent event) {
            if (on_event) on_event(event);
            events.push_back(std::move(event));
        }, prompts);
        return events;
    }

    // Asks for a pause as soon as an event of the given kind is posted. The number is the position
    // of the alternative in the JobEvent variant: as the expected sequences show, 0 is Begin, 4 is
    // Verifying and 5 is Started. Adding or moving an alternative before these shifts them, and
    // the literal numbers in the tests must follow.
    std::function<void(const JobEvent&)> pause_on(size_t event_index) {
        return [this, event_index](const JobEvent& event) {
            if (event.index() == event_index) control->pause = 1;
        };
    }

    // The plain request: with nothing else set, the whole archive is extracted in place, it is
    // removed as part of that, and existing files raise the replace question. Tests change single
    // fields from here.
    ExtractJob extraction(const fs::path& archive) {
        ExtractJob job;
        job.archive = archive;
        return job;
    }

    TempDir temp;
    // Shared with the session, so tests can read the progress counters after a run has ended and a
    // callback can set the pause flag while it is going on.
    std::shared_ptr<JobControl> control = std::make_shared<JobControl>();
};

TEST_F(JobWorker, NewExtractionGoesInPlaceAndRemovesTheArchive) {
    const fs::path archive = game_zip();
    const auto events = run(extraction(archive));
    EXPECT_EQ(sequence(events), "Begin PlannedSizes Started Extracted");
    // Whether the archive will be kept is already announced in Started, the third event here, and
    // must agree with the flag in Extracted.
    EXPECT_FALSE(std::get<ev::Started>(events[2]).kept);
    const auto& done = last<ev::Extracted>(events);
    EXPECT_EQ(done.destination, temp / "game");
    EXPECT_FALSE(done.kept);
    EXPECT_FALSE(done.selected_only);
    EXPECT_EQ(read_file(temp / "game" / "b.txt"), "bee");
    EXPECT_FALSE(fs::exists(archive));
    // The counters must end exactly at their totals: all planned bytes done and nothing of the
    // archive left, matching the deleted file.
    EXPECT_EQ(control->bytes_done.load(), control->bytes_total.load());
    EXPECT_EQ(control->archive_left.load(), 0u);
}

// With one folder at the top, the files go beside the archive as temp/top/a.txt. With a.txt and
// b.txt both at the top there is no single folder, so one named after the archive is made, giving
// temp/pack/a.txt.
TEST_F(JobWorker, ExtractHerePutsASingleTopFolderBesideTheArchive) {
    struct Case {
        std::map<std::string, std::string> files;
        fs::path expected;
    } cases[] = {
        {{{"top/a.txt", "a"}, {"top/sub/b.txt", "b"}}, "top/a.txt"},
        {{{"a.txt", "a"}, {"b.txt", "b"}}, "pack/a.txt"},
    };
    for (const Case& c : cases) {
        // Both possible destinations are cleared in each round, so the existence check below can
        // only be met by the current case.
        fs::remove_all(temp / "top");
        fs::remove_all(temp / "pack");
        const fs::path archive = pack(c.files, "zip -q -r ../pack.zip .", "pack.zip");
        ExtractJob job = extraction(archive);
        job.extract_here = true;
        const auto events = run(job);
        // The message names the case, since both share this line; ASSERT ends the test because the
        // file check means nothing after a failed extraction.
        ASSERT_EQ(sequence(events), "Begin PlannedSizes Started Extracted") << c.expected;
        EXPECT_TRUE(fs::exists(temp.path() / c.expected)) << c.expected;
    }
}

TEST_F(JobWorker, PauseThenResumeThenRestore) {
    const fs::path archive = game_zip();
    // The pause is set at Started, so the journal has been created but no part is committed yet.
    // The following steps all depend on that journal being there.
    const auto paused = run(extraction(archive), {}, pause_on(5));
    EXPECT_EQ(sequence(paused), "Begin PlannedSizes Started Paused");
    ASSERT_TRUE(fs::exists(temp / "game.zip.vantrel"));

    // A test refuses a partly extracted archive.
    const auto tested = run(TestJob{archive, std::nullopt});
    EXPECT_EQ(sequence(tested), "Begin Failed");
    EXPECT_EQ(last<ev::Failed>(tested).message,
              "This archive is partially extracted and cannot be tested. Resume or restore it first.");

    // Restore ends the partial job: it reports the folder the extraction was writing to and
    // removes the journal, so the archive can be extracted from the start again below.
    const auto restored = run(RestoreJob{archive});
    EXPECT_EQ(sequence(restored), "Begin Restored");
    EXPECT_EQ(last<ev::Restored>(restored).destination, temp / "game");
    EXPECT_FALSE(fs::exists(temp / "game.zip.vantrel"));

    run(extraction(archive), {}, pause_on(5));
    // Starts at 1 so that the 0 expected later proves the callback really ran; an initial 0 would
    // pass even if Started was never posted.
    uint64_t done_at_start = 1;
    const auto resumed = run(extraction(archive), {}, [&](const JobEvent& event) {
        if (event.index() == 5) done_at_start = control->bytes_done.load();
    });
    EXPECT_EQ(sequence(resumed), "Begin PlannedSizes Started Extracted");
    EXPECT_EQ(done_at_start, 0u);  // the pause came before the first part
    EXPECT_EQ(read_file(temp / "game" / "a.txt"), std::string(3000, 'a'));
}

// Keeping the archive: a journal that committed nothing goes on with the
// archive kept; once a commit removed part of it, it is refused.
TEST_F(JobWorker, KeepingTheArchiveGoesOnOnlyWhileNothingIsCommitted) {
    const fs::path archive = game_zip();
    const std::string before = read_file(archive);
    // Same archive, but this request asks for it to be kept. It is used twice: once on a journal
    // without commits, where it is accepted, and once after commits, where it is refused.
    ExtractJob keeping = extraction(archive);
    keeping.keep_archive = true;

    // Leaves an in-place journal with nothing committed. No byte has been removed from the archive
    // yet, so the keeping run can still take the job over, which the comparison with the bytes
    // read at the start confirms.
    ASSERT_EQ(sequence(run(extraction(archive), {}, pause_on(5))), "Begin PlannedSizes Started Paused");
    ASSERT_TRUE(fs::exists(temp / "game.zip.vantrel"));
    const auto kept = run(keeping);
    ASSERT_EQ(sequence(kept), "Begin PlannedSizes Started Extracted");
    EXPECT_TRUE(last<ev::Extracted>(kept).kept);
    EXPECT_EQ(read_file(archive), before);
    EXPECT_EQ(read_file(temp / "game" / "b.txt"), "bee");
    EXPECT_FALSE(fs::exists(temp / "game.zip.vantrel"));

    // Clears the files written by the kept extraction. They would otherwise count as conflicts for
    // the next run, which uses the default setting and passes no replace prompt.
    fs::remove_all(temp / "game");
    {
        // Every entry is committed; deleting the volume at the end fails.
        platform::ScopedFault fault("ftruncate", EIO);
        const auto failed = run(extraction(archive));
        ASSERT_EQ(sequence(failed), "Begin PlannedSizes Started Failed");
        // The window says the system's reason, not its number.
        const std::string& message = last<ev::Failed>(failed).message;
        EXPECT_NE(message.find(std::strerror(EIO)), std::string::npos) << message;
        EXPECT_EQ(message.find("os error"), std::string::npos) << message;
    }
    // The fault has ended with its block, so this refusal comes from the journal alone: it holds
    // commits, and the request to keep the archive no longer fits. The job stays resumable for a
    // request without keep_archive.
    const auto refused = run(keeping);
    EXPECT_EQ(sequence(refused), "Begin Failed");
    EXPECT_EQ(last<ev::Failed>(refused).message,
              "This archive is partially extracted in place, so part of it is already removed and it cannot be kept. "
              "Resume without --keep-archive, or run restore first.");
    EXPECT_TRUE(last<ev::Failed>(refused).resumable);
}

// A failure once every entry is written leaves only the finishing steps for the next run.
TEST_F(JobWorker, FailureAfterTheJournalIsResumableAndFinishesWithoutExtracting) {
    const fs::path archive = game_zip();
    std::vector<JobEvent> failed;
    {
        // Deleting the archive's volume at the end starts by emptying it.
        platform::ScopedFault fault("ftruncate", EIO);
        // The block limits the fault to this run. The next one has to be able to empty the volume,
        // or it would fail at the same step again.
        failed = run(extraction(archive));
    }
    ASSERT_EQ(sequence(failed), "Begin PlannedSizes Started Failed");
    EXPECT_TRUE(last<ev::Failed>(failed).resumable);
    EXPECT_FALSE(last<ev::Failed>(failed).cancelled);
    const auto finished = run(extraction(archive));
    // PlannedSizes and Started are absent: with each entry already committed there is nothing to
    // plan or write, so the run goes from Begin directly to the end and only deletes the archive
    // and the journal.
    EXPECT_EQ(sequence(finished), "Begin Extracted");
    EXPECT_EQ(last<ev::Extracted>(finished).destination, temp / "game");
    EXPECT_FALSE(fs::exists(temp / "game.zip.vantrel"));
    EXPECT_EQ(read_file(temp / "game" / "b.txt"), "bee");
}

// A failure or Cancel before anything is written reads the journal itself:
// progress is saved only where a commit holds it.
TEST_F(JobWorker, AStopBeforeWritingSaysWhatTheJournalCommitted) {
    // Stops the job at its first event, before it has written anything in this run. What the
    // failure then says about progress can only come from the journal of an earlier run.
    auto cancel_at_begin = [this](const JobEvent& event) {
        if (event.index() == 0) request_stop(*control);
    };
    // Replays the events into a fresh view, as the window would, and returns the English message
    // together with whether a restore is offered. Each call starts from a new view, so runs do not
    // affect each other's text.
    auto shown = [](const std::vector<JobEvent>& events) {
        JobView view = new_job_view(JobKind::ExtractOrRestore, "game.zip");
        for (const JobEvent& event : events) apply_job_event(view, event);
        return std::pair{update_task_status(view, ui_english).message, view.status.can_restore};
    };
    const fs::path archive = game_zip();
    // Paused while the archive is planned: no journal, nothing saved.
    const auto planning = run(extraction(archive), {}, pause_on(0));
    ASSERT_EQ(sequence(planning), "Begin Paused");
    EXPECT_FALSE(fs::exists(temp / "game.zip.vantrel"));
    EXPECT_EQ(shown(planning).first, "The extraction stopped. It will start again from the beginning.");
    // Paused before the first part: the journal exists and holds no commit.
    ASSERT_EQ(sequence(run(extraction(archive), {}, pause_on(5))), "Begin PlannedSizes Started Paused");
    const auto cancelled = run(extraction(archive), {}, cancel_at_begin);
    ASSERT_EQ(sequence(cancelled), "Begin Failed");
    EXPECT_TRUE(last<ev::Failed>(cancelled).resumable);
    // Resumable and restarting at once: the journal can be picked up, but with no commit in it the
    // work begins at zero. For the same reason the view offers no restore, the false in the pair
    // below.
    EXPECT_TRUE(last<ev::Failed>(cancelled).restarts);
    EXPECT_EQ(shown(cancelled), std::pair(std::string("Extraction cancelled. The archive was not modified. The "
                                                      "extraction stopped. It will start again from the beginning."),
                                          false));

    // Every part committed, the end of the run failed: a Cancel now keeps what the journal holds.
    {
        // Fails the run only at the emptying of the archive, when the parts are already committed.
        // This sets up the opposite case to the one above with the same cancel.
        platform::ScopedFault fault("ftruncate", EIO);
        const auto failed = run(extraction(archive));
        ASSERT_EQ(sequence(failed), "Begin PlannedSizes Started Failed");
        // The window says the system's reason, not its number.
        const std::string& message = last<ev::Failed>(failed).message;
        EXPECT_NE(message.find(std::strerror(EIO)), std::string::npos) << message;
        EXPECT_EQ(message.find("os error"), std::string::npos) << message;
    }
    const auto cancelled_after = run(extraction(archive), {}, cancel_at_begin);
    ASSERT_EQ(sequence(cancelled_after), "Begin Failed");
    // Now the journal holds commits, so restarts is false, the message speaks of saved progress
    // and the view offers a restore.
    EXPECT_FALSE(last<ev::Failed>(cancelled_after).restarts);
    EXPECT_EQ(shown(cancelled_after),
              std::pair(std::string("Extraction cancelled. The archive was not modified. Progress is saved; the "
                                    "extraction can be resumed."),
                        true));
}

TEST_F(JobWorker, ResumingAnExtractionThatKeepsTheArchiveKeepsIt) {
    const fs::path archive = game_zip();
    ExtractJob keeping = extraction(archive);
    keeping.keep_archive = true;
    EXPECT_EQ(sequence(run(keeping, {}, pause_on(5))), "Begin PlannedSizes Started Paused");
    // The second request does not ask for the archive to be kept. The choice made when the journal
    // was created wins, otherwise resuming with default settings would delete an archive the user
    // had asked to keep.
    const auto resumed = run(extraction(archive));
    EXPECT_EQ(sequence(resumed), "Begin PlannedSizes Started Extracted");
    EXPECT_TRUE(last<ev::Extracted>(resumed).kept);
    EXPECT_TRUE(fs::exists(archive));
}

TEST_F(JobWorker, SelectionKeepsTheArchive) {
    const fs::path archive = game_zip();
    ExtractJob job = extraction(archive);
    // Picking entries is enough to keep the archive, even though keep_archive is not set: a.txt
    // was never extracted, so removing the archive would lose it.
    job.selected = std::vector<std::string>{"b.txt"};
    const auto events = run(job);
    ASSERT_EQ(sequence(events), "Begin PlannedSizes Started Extracted");
    EXPECT_TRUE(last<ev::Extracted>(events).kept);
    EXPECT_TRUE(last<ev::Extracted>(events).selected_only);
    EXPECT_TRUE(fs::exists(archive));
    EXPECT_FALSE(fs::exists(temp / "game" / "a.txt"));
}

TEST_F(JobWorker, TestsAndDamage) {
    // Stored without compression, so the byte changed below is file data and not part of a
    // compressed stream. The local header takes 30 bytes plus the 5 of the name and a short extra
    // field, so offset 200 lies within the 3000 bytes of a.txt.
    const fs::path good = game_zip("-0");
    const auto passed = run(TestJob{good, std::nullopt});
    EXPECT_EQ(sequence(passed), "Begin Verifying TestPassed");
    EXPECT_EQ(last<ev::TestPassed>(passed).entries, 2u);
    EXPECT_TRUE(fs::exists(good));

    // Stored data with a changed byte: the CRC no longer matches.
    ASSERT_EQ(run_command("printf 'X' | dd of='" + good.string() + "' bs=1 seek=200 conv=notrunc 2>/dev/null"), 0);
    const auto damaged = run(TestJob{good, std::nullopt});
    EXPECT_EQ(sequence(damaged), "Begin Verifying Failed");
    // rfind with start position 0 can match only at the very beginning, so this checks the prefix
    // and leaves the engine's detail after it open.
    EXPECT_EQ(last<ev::Failed>(damaged).message.rfind("The archive is damaged: ", 0), 0u)
        << last<ev::Failed>(damaged).message;
    EXPECT_FALSE(last<ev::Failed>(damaged).resumable);

    ExtractJob verified = extraction(good);
    // Verification runs after planning and before Started, so damage is found with nothing
    // written: no journal appears and the archive stays.
    verified.verify_first = true;
    const auto refused = run(verified);
    EXPECT_EQ(sequence(refused), "Begin PlannedSizes Verifying Failed");
    EXPECT_EQ(last<ev::Failed>(refused).message.rfind("The archive is damaged; no files were extracted: ", 0), 0u);
    EXPECT_FALSE(last<ev::Failed>(refused).resumable);
    EXPECT_FALSE(fs::exists(temp / "game.zip.vantrel"));
    EXPECT_TRUE(fs::exists(good));

    // Found while extracting, before any commit: the job is ended. What it
    // checked and extracted stays, and no journal offers a resume or a restore.
    const std::string bytes = testing::read_file(good);
    const auto ended = run(extraction(good));
    EXPECT_EQ(sequence(ended), "Begin PlannedSizes Started Failed");
    const ev::Failed& failed = last<ev::Failed>(ended);
    EXPECT_EQ(failed.damage, DamageAdvice::AsItWas);
    ASSERT_TRUE(failed.remains);
    // Only b.txt counts as extracted, although it is stored after the damaged a.txt. An empty
    // leftovers list means no half-written file was left behind.
    EXPECT_EQ(failed.remains->extracted, 1u);
    EXPECT_TRUE(failed.remains->leftovers.empty());
    EXPECT_FALSE(failed.restorable);
    EXPECT_TRUE(fs::exists(temp / "game" / "b.txt"));
    EXPECT_FALSE(fs::exists(temp / "game" / "a.txt"));
    EXPECT_FALSE(fs::exists(temp / "game.zip.vantrel"));
    // No commit was reached, so the in-place run must not have altered the archive at all; the
    // bytes were read just before it.
    EXPECT_EQ(testing::read_file(good), bytes);
    // The window offers neither a restore nor a rerun that would meet the damage again.
    JobView view = new_job_view(JobKind::ExtractOrRestore, "game.zip");
    for (JobEvent event : ended) apply_job_event(view, std::move(event));
    EXPECT_FALSE(view.status.can_restore);
    EXPECT_FALSE(view.status.can_retry);
    EXPECT_NE(view.status.message.find("Extracted before the damage was found and kept in "), std::string::npos)
        << view.status.message;
}

TEST_F(JobWorker, PauseDuringVerificationLeavesNoJournal) {
    const fs::path archive = game_zip();
    ExtractJob job = extraction(archive);
    job.verify_first = true;
    // The pause falls at Verifying, before the journal is made. Nothing records that the check had
    // begun, so the next run has to verify from the start again.
    EXPECT_EQ(sequence(run(job, {}, pause_on(4))), "Begin PlannedSizes Verifying Paused");
    EXPECT_FALSE(fs::exists(temp / "game.zip.vantrel"));
    EXPECT_EQ(sequence(run(job)), "Begin PlannedSizes Verifying Started Extracted");
}

// Cancel once the archive's reading has begun: the walk ends at its next read
// or entry, the job ends cancelled, and the archive is as it was, with no
// journal and no destination folder beside it.
TEST_F(JobWorker, CancelWhileTheArchiveIsReadEndsThePlanning) {
    const fs::path folder = temp / "cancel";
    fs::create_directories(folder / "src/long");
    fs::create_directories(folder / "src/many");
    // The two tar archives hold one long text, so a stop has to take effect in the middle of an
    // entry. The zip instead holds 10000 one-byte files, where it has to take effect between
    // entries.
    write_file(folder / "src/long/text.txt", testing::text_data(24'000'000, 3));
    for (int i = 0; i < 10000; ++i) write_file(folder / "src/many" / std::to_string(i), "x");
    const std::string at = "cd '" + (folder / "src").string() + "' && ";
    ASSERT_EQ(run_command(at + "tar cf - long | gzip -1 >../long.tar.gz"), 0);
    ASSERT_EQ(run_command(at + "tar cf - long | xz -0 -T2 >../long.tar.xz"), 0);
    ASSERT_EQ(run_command(at + "zip -q -0 -r ../many.zip many"), 0);
    // The folder must hold nothing but the three archives, because its listing is later compared
    // with exactly those names.
    fs::remove_all(folder / "src");
    // The stop is sent once this many bytes have been read: 1 << 20 is 1,048,576 and 128 << 10 is
    // 131,072. The zip gets the lower mark, but its directory of 10000 records, at 46 bytes or
    // more each, is still longer than that.
    struct Case {
        const char* name;
        uint64_t read_before_stop;
    };
    for (const Case& c : {Case{"long.tar.gz", 1 << 20}, Case{"long.tar.xz", 1 << 20}, Case{"many.zip", 128 << 10}}) {
        const fs::path archive = folder / c.name;
        const std::string before = read_file(archive);
        // Releases the second thread if the job ends before the mark is reached; it would
        // otherwise wait forever and join() would not return.
        std::atomic<bool> done{false};
        std::atomic<bool> asked{false};
        std::chrono::steady_clock::time_point stop_at{};
        std::chrono::steady_clock::time_point failed_at{};
        std::thread canceller([&] {
            while (!done.load() && control->reading->count.load() < c.read_before_stop) std::this_thread::yield();
            if (done.load()) return;
            stop_at = std::chrono::steady_clock::now();
            // Stays false if the job ended first or request_stop returned false. The test then
            // fails as too late instead of timing a cancel that never took place.
            asked.store(request_stop(*control));
        });
        const std::vector<JobEvent> events = run(extraction(archive), {}, [&](const JobEvent& event) {
            if (std::holds_alternative<ev::Failed>(event)) failed_at = std::chrono::steady_clock::now();
        });
        done.store(true);
        // The join comes before the first ASSERT, since leaving the loop with a joinable thread
        // ends the process. It also makes the time written by that thread visible here.
        canceller.join();
        ASSERT_TRUE(asked.load()) << c.name << ": the planning ended before the stop";
        EXPECT_EQ(sequence(events), "Begin Failed") << c.name;
        EXPECT_TRUE(last<ev::Failed>(events).cancelled) << c.name;
        const double waited_ms = std::chrono::duration<double, std::milli>(failed_at - stop_at).count();
        std::printf("%s: cancelled %.1f ms after the stop\n", c.name, waited_ms);
        EXPECT_LT(waited_ms, 2000.0) << c.name;
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole archives into
        // the log.
        EXPECT_TRUE(read_file(archive) == before) << c.name << " changed";
        std::vector<std::string> left;
        for (const auto& item : fs::directory_iterator(folder)) left.push_back(item.path().filename().string());
        // directory_iterator gives no fixed order, so the names are sorted first. A journal or a
        // destination folder would show up as an extra name.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"long.tar.gz", "long.tar.xz", "many.zip"})) << c.name;
    }
}

TEST_F(JobWorker, NotEnoughSpaceForAnEnormousReserve) {
    const fs::path archive = game_zip();
    ExtractJob job = extraction(archive);
    // A reserve of 10^18 bytes, about a million terabytes, which no test machine has free, so the
    // plan cannot fit however small the archive is.
    job.keep_free = 1'000'000'000'000'000'000;
    const auto events = run(job);
    EXPECT_EQ(sequence(events), "Begin NotEnoughSpace");
    EXPECT_FALSE(last<ev::NotEnoughSpace>(events).plan.fits);
    EXPECT_FALSE(fs::exists(temp / "game.zip.vantrel"));
}

TEST_F(JobWorker, PasswordLoop) {
    const fs::path archive = game_zip("-P right");
    std::vector<bool> asked;
    std::vector<std::string> answers = {"wrong", "right"};
    WorkerPrompts prompts;
    // Records the flag of each question, then answers from the list: the first call makes the size
    // 1 and returns answers[0]. Once the list runs out it returns nullopt, which cancels. The
    // lists are captured by reference, so clearing them changes what later runs get.
    prompts.password = [&](bool was_wrong) -> std::optional<std::string> {
        asked.push_back(was_wrong);
        if (asked.size() > answers.size()) return std::nullopt;
        return answers[asked.size() - 1];
    };
    const auto events = run(extraction(archive), prompts, pause_on(5));
    // One question for the first try and one flagged as a repeat after "wrong". Only the accepted
    // password is reported, in a single PasswordChosen event.
    EXPECT_EQ(asked, (std::vector<bool>{false, true}));
    ASSERT_EQ(sequence(events), "Begin PasswordChosen PlannedSizes Started Paused");
    EXPECT_EQ(std::get<ev::PasswordChosen>(events[1]).password, "right");

    // Cancelled while a journal exists: resumable, no text.
    answers.clear();
    asked.clear();
    const auto cancelled_resume = run(extraction(archive), prompts);
    EXPECT_EQ(sequence(cancelled_resume), "Begin Failed");
    EXPECT_EQ(last<ev::Failed>(cancelled_resume).message, "");
    EXPECT_TRUE(last<ev::Failed>(cancelled_resume).cancelled);
    EXPECT_TRUE(last<ev::Failed>(cancelled_resume).resumable);

    // Restoring removes the journal left by the paused run. The same cancelled question is then no
    // longer resumable, since there is nothing to go on from.
    ASSERT_EQ(sequence(run(RestoreJob{archive})), "Begin Restored");
    const auto cancelled = run(extraction(archive), prompts);
    EXPECT_EQ(sequence(cancelled), "Begin Failed");
    EXPECT_TRUE(last<ev::Failed>(cancelled).cancelled);
    EXPECT_FALSE(last<ev::Failed>(cancelled).resumable);

    // The password comes with the request, so the prompt is not needed: by now it has no answers
    // left and would have cancelled the job.
    const auto tested = run(TestJob{archive, std::string("right")}, prompts);
    EXPECT_EQ(sequence(tested), "Begin Verifying TestPassed");
}

// Each round starts with both files already present. Skip leaves both, Replace overwrites both,
// and Ask follows the answer: a.txt stays as the user's while b.txt becomes "bee".
TEST_F(JobWorker, ExistingFilesBySetting) {
    struct Case {
        ExistingFiles setting;
        bool keep;
        std::string expected_a;
        int questions;
    } cases[] = {
        {ExistingFiles::Skip, false, "user a", 0},
        {ExistingFiles::Replace, false, std::string(3000, 'a'), 0},
        {ExistingFiles::Ask, false, "user a", 1},
        {ExistingFiles::Ask, true, "user a", 1},
    };
    for (const Case& c : cases) {
        fs::remove_all(temp / "game");
        // Packed again in each round, because the rounds that do not keep the archive remove it.
        const fs::path archive = game_zip();
        fs::create_directories(temp / "game");
        write_file(temp / "game" / "a.txt", "user a");
        write_file(temp / "game" / "b.txt", "user b");
        int questions = 0;
        WorkerPrompts prompts;
        prompts.replace = [&](const std::vector<fs::path>& conflicts, const fs::path& destination,
                              bool archive_removed) -> std::optional<ReplacedFiles> {
            ++questions;
            EXPECT_EQ(conflicts.size(), 2u);
            EXPECT_EQ(destination, temp / "game");
            // The prompt is told whether the archive will be removed, so the question can mention
            // it; it must be the opposite of keep_archive.
            EXPECT_EQ(archive_removed, !c.keep);
            // Names in the first list keep the user's file; the second list is for keeping both
            // versions. A conflict named in neither is replaced.
            return ReplacedFiles{{"a.txt"}, {}};  // keep a.txt, replace b.txt
        };
        ExtractJob job = extraction(archive);
        job.existing_files = c.setting;
        job.keep_archive = c.keep;
        const auto events = run(job, prompts);
        ASSERT_EQ(sequence(events), "Begin PlannedSizes Started Extracted");
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(read_file(temp / "game" / "a.txt"), c.expected_a);
        EXPECT_EQ(read_file(temp / "game" / "b.txt"), c.setting == ExistingFiles::Skip ? "user b" : "bee");
    }
}

TEST_F(JobWorker, CancelledReplaceQuestionExtractsNothing) {
    const fs::path archive = game_zip();
    fs::create_directories(temp / "game");
    write_file(temp / "game" / "a.txt", "user a");
    WorkerPrompts prompts;
    // An empty optional means the question was cancelled, which is different from an answer with
    // two empty lists, where the conflicting files would be replaced.
    prompts.replace = [](const std::vector<fs::path>&, const fs::path&, bool) {
        return std::optional<ReplacedFiles>();
    };
    const auto events = run(extraction(archive), prompts);
    EXPECT_EQ(sequence(events), "Begin Failed");
    EXPECT_TRUE(last<ev::Failed>(events).cancelled);
    EXPECT_FALSE(last<ev::Failed>(events).resumable);
    EXPECT_EQ(last<ev::Failed>(events).message, "");
    // The folder the question was about, not the one the job was given.
    EXPECT_EQ(last<ev::Failed>(events).destination, std::optional<fs::path>(temp / "game"));
    EXPECT_EQ(read_file(temp / "game" / "a.txt"), "user a");
    EXPECT_TRUE(fs::exists(archive));
}

TEST_F(JobWorker, FormatsOnlyLibarchiveReads) {
    const fs::path source = temp / "iso";
    fs::create_directories(source);
    write_file(source / "a.txt", "hello\n");
    // Gives the image one piece of data under two names and a symbolic link. The test counts two
    // entries, so the link is left out of that number.
    fs::create_hard_link(source / "a.txt", source / "b.txt");
    fs::create_symlink("a.txt", source / "l");
    const fs::path iso = temp / "disk.iso";
    ASSERT_EQ(run_command("cd '" + source.string() + "' && bsdtar -cf ../disk.iso --format iso9660 a.txt b.txt l"), 0);

    const auto tested = run(TestJob{iso, std::nullopt});
    EXPECT_EQ(sequence(tested), "Begin Verifying TestPassed");
    EXPECT_EQ(last<ev::TestPassed>(tested).entries, 2u);

    ExtractJob selected = extraction(iso);
    selected.selected = std::vector<std::string>{"a.txt"};
    const auto refused = run(selected);
    EXPECT_EQ(sequence(refused), "Begin Failed");
    EXPECT_EQ(last<ev::Failed>(refused).message, "This format can only be extracted whole.");
    EXPECT_FALSE(fs::exists(temp / "disk"));
    EXPECT_EQ(sequence(run(TestJob{iso, std::nullopt}, {}, pause_on(4))), "Begin Verifying Paused");
    const auto paused = run(extraction(iso), {}, pause_on(5));
    EXPECT_EQ(sequence(paused), "Begin Started Paused");
    // Paused without a journal, unlike the zip runs: the next run has to begin again, which the
    // flag tells the window.
    EXPECT_TRUE(last<ev::Paused>(paused).restarts);  // nothing is saved on this road
    EXPECT_FALSE(fs::exists(temp / "disk" / "a.txt"));

    // The folder is named as the engine's formats name theirs.
    const auto events = run(extraction(iso));
    ASSERT_EQ(sequence(events), "Begin Started Extracted");
    EXPECT_TRUE(std::get<ev::Started>(events[1]).kept);
    const auto& done = last<ev::Extracted>(events);
    EXPECT_TRUE(done.kept);
    EXPECT_EQ(done.destination, temp / "disk");
    EXPECT_EQ(read_file(temp / "disk" / "a.txt"), "hello\n");
    EXPECT_EQ(read_file(temp / "disk" / "b.txt"), "hello\n");
    EXPECT_TRUE(fs::exists(iso));
    // On this path progress is measured in bytes of the image read, so it must end at the size of
    // the file and not at the size of the extracted data.
    EXPECT_EQ(control->bytes_done.load(), fs::file_size(iso));

    // A second run: the link is never made, and each setting (or answer) says what it did.
    const std::string link_line = "1 entry was not extracted: a link, a device or a name that is not allowed here";
    // Each row runs over the files left in temp/disk by the extraction above. An empty prompt_seen
    // means that no question may be asked; both tells whether "a (2).txt" must exist afterwards.
    const struct {
        const char* name;
        ExistingFiles setting;
        std::optional<ReplacedFiles> answer;
        std::string summary;
        std::string prompt_seen;
        bool both;
    } cases[] = {
        {"replace", ExistingFiles::Replace, std::nullopt, link_line, "", false},
        {"skip", ExistingFiles::Skip, std::nullopt, "2 existing files were kept as they were; " + link_line, "", false},
        {"ask, skip", ExistingFiles::Ask, ReplacedFiles{{"a.txt", "b.txt"}, {}},
         "2 existing files were kept as they were; " + link_line, "a.txt b.txt", false},
        // b.txt shares a.txt's data, which this run wrote under another name.
        {"ask, both", ExistingFiles::Ask, ReplacedFiles{{}, {"a.txt"}},
         "2 entries were not extracted: links, devices or names that are not allowed here", "a.txt b.txt", true},
    };
    for (const auto& c : cases) {
        // Removes the second copy a previous row may have made, so its presence at the end depends
        // on this row alone.
        fs::remove(temp / "disk" / "a (2).txt");
        ExtractJob again = extraction(iso);
        again.existing_files = c.setting;
        std::string seen;
        WorkerPrompts prompts;
        prompts.replace = [&](const std::vector<fs::path>& conflicts, const fs::path& destination, bool removed) {
            for (const fs::path& conflict : conflicts) seen += (seen.empty() ? "" : " ") + conflict.string();
            EXPECT_EQ(destination, temp / "disk");
            EXPECT_FALSE(removed);
            return c.answer;
        };
        const auto second = run(again, prompts);
        ASSERT_EQ(sequence(second), "Begin Started Extracted") << c.name;
        EXPECT_EQ(last<ev::Extracted>(second).summary, c.summary) << c.name;
        // False even for Replace, since the symbolic link is left out in each row.
        EXPECT_FALSE(last<ev::Extracted>(second).all_extracted) << c.name;
        EXPECT_EQ(seen, c.prompt_seen) << c.name;
        EXPECT_EQ(fs::exists(temp / "disk" / "a (2).txt"), c.both) << c.name;
    }
    // Cancelling the question writes nothing.
    ExtractJob asked = extraction(iso);
    WorkerPrompts cancelling;
    cancelling.replace = [](const auto&, const auto&, bool) { return std::optional<ReplacedFiles>(); };
    const auto cancelled = run(asked, cancelling);
    EXPECT_EQ(sequence(cancelled), "Begin Failed");
    EXPECT_TRUE(last<ev::Failed>(cancelled).cancelled);
    EXPECT_EQ(last<ev::Failed>(cancelled).destination, std::optional<fs::path>(temp / "disk"));

    // A journal beside it always means the engine, never libarchive.
    write_file(temp / "disk.iso.vantrel", "{}");
    // The same request passed earlier in this test, so only the journal file written just now can
    // turn it into a failure.
    const auto journal_test = run(TestJob{iso, std::nullopt});
    EXPECT_EQ(sequence(journal_test), "Begin Failed");
}

// A disk that filled mid-way: where a journal is left the page gives its own
// advice after the reason, so the engine's advice is not said again; without
// one the engine's advice is the only way forward, and stays.
TEST(JobWorkerFailure, ASpaceStopSaysItsAdviceOnce) {
    // The text before the line break is the reason and the text after it is the advice. With a
    // stop point given, only the reason is kept, with a capital letter and a full stop added, as
    // the note checked below shows.
    const EngineError full = no_space(
        "not enough disk space to continue: big.bin could not be written because the disk filled up.\nNothing is "
        "saved yet; free up space and run it again: the extraction will start again from the beginning");
    JobView view = new_job_view(JobKind::ExtractOrRestore, "a.zip");
    apply_job_event(view, ev::Started{"/home/a/a", false});
    apply_job_event(view, failed_event(full, StopPoint{}, std::nullopt, true));
    for (const UiLanguage language : {ui_english, ui_thai}) {
        const JobStatusView shown = update_task_status(view, language);
        EXPECT_EQ(shown.note_text, "Not enough disk space to continue: big.bin could not be written because the disk "
                                   "filled up.");
        const std::string page = shown.message + " " + shown.note_text;
        // The first and last position are equal when the phrase occurs once. They are also equal,
        // both npos, when it does not occur, as may be the case where the page's own advice is in
        // Thai.
        EXPECT_EQ(page.find("from the beginning"), page.rfind("from the beginning")) << page;
    }
    // Without a stop point the page has no advice of its own to add, so the engine's sentence must
    // come through whole.
    EXPECT_EQ(failed_event(full, std::nullopt, std::nullopt, true).message, error_sentence(full));
    // What the line of the advice says before it stays.
    const EngineError short_by = no_space(
        "not enough disk space to continue: the next part of a.zip requires 3.0 MB and 1.0 MB is available (0 B "
        "reserved).\n2.0 MB more is required. Progress is saved; free up space and resume the extraction.");
    // The second line is cut after its first sentence, not dropped: the missing 2.0 MB, which is
    // 3.0 less 1.0, is a fact and stays, while "Progress is saved" and what follows goes. The line
    // break becomes a space.
    EXPECT_EQ(failed_event(short_by, StopPoint{}, std::nullopt, true).message,
              "Not enough disk space to continue: the next part of a.zip requires 3.0 MB and 1.0 MB is available (0 B "
              "reserved). 2.0 MB more is required.");
}

TEST_F(JobWorker, PlanSlotIsEmptiedBeforeTheJob) {
    const fs::path archive = game_zip();
    auto slot = std::make_shared<PlanSlot>();
    // Fills the slot so that the check in the callback has something to detect. It holds from the
    // first event on, so the plan must be gone before Begin is posted.
    slot->plan.emplace();
    std::vector<JobEvent> events;
    // Calls run_worker directly, because the slot is part of its request and the fixture's run()
    // has no way to pass one. The restore fails since the archive has no journal, which is enough
    // here: only the events and the slot matter.
    run_worker({"game.zip", RestoreJob{archive}, control, slot}, [&](JobEvent event) {
        EXPECT_FALSE(slot->plan.has_value());
        events.push_back(std::move(event));
    }, {});
    EXPECT_EQ(sequence(events), "Begin Failed");
    EXPECT_FALSE(last<ev::Failed>(events).resumable);
}

}  // namespace
}  // namespace vantrel::gui::jobs
