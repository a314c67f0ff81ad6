/*
 * Opens archives through the window's handlers and reads the outcome back from a plain state
 * object, with the archives packed by command-line tools. The fixture ties state, job runner and
 * dispatcher into one context. Listing runs on a worker, so tests start an open and spin in
 * wait_until until archive_state leaves 1, its value while reading; 2 is a shown archive and 3 a
 * failed open. Job bodies, and in the second fixture listing bodies, are held back until the test
 * releases them, which makes overlapping work repeatable.
 */
#include "gui/qt/main_window/archive_handlers.h"

#include "core/engine/format_bytes.h"
#include "core/worker_thread.h"
#include "gui/jobs/job_prompts.h"
#include "gui/jobs/job_view.h"
#include "gui/qt/jobs/job_runner.h"
#include "gui/qt/main_window/main_window_context.h"
#include "gui/qt/main_window/main_window_prompts.h"
#include "gui/qt/main_window/main_window_state.h"
#include "gui/qt/shared/ui_dispatcher.h"
#include "gui/qt/support/event_wait.h"
#include "gui/qt/shared/worker_count.h"
#include "platform/fault.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace vantrel::gui {
namespace {

namespace fs = std::filesystem;
using testing::run_command;
using testing::TempDir;
using testing::write_file;

// A job body that runs until released, so the window's job stays active.
struct HeldJob {
    // Set on the test thread and polled by the worker, hence atomic. It stays true once set, so a
    // job started after that runs straight through to its end.
    std::atomic<bool> released{false};
    // Lets a test know that the worker has really entered the body, which an active job alone does
    // not show.
    std::atomic<int> started{0};
    JobRunner::WorkerBody body() {
        // The body captures this, so the HeldJob must outlive the workers running it. It ignores
        // the job it was given: a test job also ends with Extracted here.
        return [this](jobs::WorkerStart, const jobs::JobEventSink& sink, const jobs::WorkerPrompts&) {
            ++started;
            sink(jobs::job_event::Started{"/dest", false});
            while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sink(jobs::job_event::Extracted{"/dest", std::nullopt, false, false});
        };
    }
};

class ArchiveSideTest : public ::testing::Test {
protected:
    // The runner takes its body from held, which works because held is declared before it and so
    // is built first. With the default empty listing body the handlers read real archives.
    explicit ArchiveSideTest(ListingBody body = {}) : runner([](const jobs::JobView&) {}, held.body()) {
        runner.make_current();
        context.state = &state;
        context.runner = &runner;
        context.dispatcher = &UiDispatcher::instance();
        // The two hooks are counted so that tests can check how often the window was told of a
        // change, not just the final state.
        context.hooks.archive_listed.subscribe([this] { ++listed; });
        context.hooks.job_view_changed.subscribe([this] { ++job_views; });
        install_archive_handlers(context, std::move(body));
        prompts = std::make_unique<MainWindowPrompts>(state);
        // Two folders and two files make 4 entries. The files hold 5000 + 5 = 5005 bytes, which
        // reads as 5.0 KB with a kilobyte of 1000 bytes; with 1024 it would read 4.9.
        fs::create_directories(temp / "src" / "game" / "data");
        write_file(temp / "src" / "game" / "data" / "level.bin", std::string(5000, 'x'));
        write_file(temp / "src" / "game" / "readme.txt", "hello");
    }
    ~ArchiveSideTest() override {
        // The release must come before the wait: a held job polls the flag without end, and its
        // worker would still be counted as running. Waiting here keeps workers from using members
        // that are destroyed next.
        held.released = true;
        testing::wait_until([] { return background_workers_running() == 0 && JobRunner::workers_running() == 0; });
    }

    // Runs the command inside src so that stored names begin with game/. Commands write to ../,
    // which puts the archive beside src; the second argument must repeat that file name, as it is
    // not read out of the command.
    fs::path pack(const std::string& command, const std::string& archive) {
        EXPECT_EQ(run_command("cd '" + (temp / "src").string() + "' && " + command + " >/dev/null 2>&1"), 0);
        return temp / archive;
    }
    // Opens and waits until the window shows the outcome.
    void open(const fs::path& archive) {
        context.open_archive(archive);
        // The reading state has to show as soon as open_archive returns. Otherwise the wait below
        // could pass at once on the outcome of an earlier open.
        EXPECT_EQ(state.archive_state(), 1);
        EXPECT_TRUE(testing::wait_until([&] { return state.archive_state() != 1; })) << archive;
    }
    // Sets nothing but the archive, which is enough because the held body never looks at the job.
    static jobs::ExtractJob extraction(const fs::path& archive) {
        jobs::ExtractJob job;
        job.archive = archive;
        return job;
    }
    // Gives -1 when there is no model, so a missing listing cannot be mistaken for an empty one
    // with 0 rows.
    int rows() const { return state.entry_rows() ? state.entry_rows()->rowCount() : -1; }
    QString text(const fs::path& path) const { return QString::fromStdString(path.string()); }

    // Members are destroyed in reverse order: prompts and context go before the runner and state
    // they were given, and the folder with the archives goes last.
    TempDir temp;
    HeldJob held;
    MainWindowState state;
    JobRunner runner;
    MainWindowContext context;
    std::unique_ptr<MainWindowPrompts> prompts;
    int listed = 0;
    int job_views = 0;
};

// Rows are 3 although there are 4 entries: game is shown open, data is closed, and level.bin stays
// hidden inside it. The iso differs from the others in that keeping the archive is forced and its
// summary gives the unpacked size alone.
TEST_F(ArchiveSideTest, OpensRealArchives) {
    struct Case {
        std::string command, archive;
        int archive_state;
        QString summary;
        int rows;
        bool forced_keep;
    } cases[] = {
        {"zip -qr ../game.zip game", "game.zip", 2,
         QStringLiteral("zip archive \u00b7 %1 \u00b7 4 entries \u00b7 5.0 KB uncompressed"), 3, false},
        {"7z a ../game.7z game", "game.7z", 2, QStringLiteral("7z archive \u00b7 %1 \u00b7 4 entries \u00b7 5.0 KB uncompressed"),
         3, false},
        {"bsdtar -cf ../game.iso --format iso9660 game", "game.iso", 2, QStringLiteral("5.0 KB uncompressed"), 3, true},
    };
    for (const Case& c : cases) {
        const fs::path archive = pack(c.command, c.archive);
        open(archive);
        ASSERT_EQ(state.archive_state(), c.archive_state) << c.archive << state.open_error_text().toStdString();
        QString summary = c.summary;
        // The packed size is known only after the tool has run, so it is filled in here. The iso
        // text has no marker, and calling arg on it would make Qt warn about a missing place.
        if (summary.contains(QStringLiteral("%1")))
            summary = summary.arg(QString::fromStdString(format_bytes(fs::file_size(archive))));
        EXPECT_EQ(state.archive_summary_text(), summary) << c.archive;
        EXPECT_EQ(state.archive_path_text(), QString::fromStdString(c.archive));
        EXPECT_EQ(state.archive_location_text(), text(archive));
        EXPECT_EQ(rows(), c.rows) << c.archive;
        EXPECT_EQ(state.extraction_state(), 0);
        EXPECT_EQ(state.keep_archive_forced(), c.forced_keep) << c.archive;
        EXPECT_FALSE(state.destination_text().isEmpty());
        ASSERT_TRUE(context.archive);
        // A plan is present exactly when the archive may be given up; with a forced keep the slot
        // exists but stays empty.
        EXPECT_EQ(context.archive->plan_slot->plan.has_value(), !c.forced_keep) << c.archive;
    }
    // One notice for each of the three opens, none doubled.
    EXPECT_EQ(listed, 3);
}

TEST_F(ArchiveSideTest, PausedExtractionOpensWhereItWasGoing) {
    const fs::path archive = pack("tar czf ../game.tar.gz game", "game.tar.gz");
    auto control = std::make_shared<jobs::JobControl>();
    jobs::ExtractJob job;
    job.archive = archive;
    job.destination = temp / "elsewhere";
    // Runs the session directly instead of through the runner and asks for a pause as soon as it
    // reports Started. Nothing has been unpacked by then, so the summary below still counts the
    // full 5.0 KB in 4 entries as remaining.
    jobs::run_window_session(job, control, [&](jobs::JobEvent event) {
        if (std::holds_alternative<jobs::job_event::Started>(event)) control->pause = 1;
    }, {});
    open(archive);
    ASSERT_EQ(state.archive_state(), 2) << state.open_error_text().toStdString();
    // Reopening finds the paused run: the destination is the one given to that job, not a default,
    // and the choice about keeping the archive can no longer be changed.
    EXPECT_EQ(state.extraction_state(), 1);
    EXPECT_EQ(state.destination_text(), text(temp / "elsewhere"));
    EXPECT_TRUE(state.keep_choice_fixed());
    EXPECT_FALSE(state.fixed_keep_archive());
    EXPECT_EQ(state.archive_summary_text(),
              QStringLiteral("tar.gz archive \u00b7 5.0 KB in 4 entries remaining \u00b7 5.0 KB uncompressed"));
}

TEST_F(ArchiveSideTest, FailuresShowOneSentence) {
    // A plain blocking open of a pipe without a writer would hang, so this case also shows that
    // the file's type is looked at before it is read.
    ASSERT_EQ(::mkfifo((temp / "pipe.zip").c_str(), 0600), 0);
    write_file(temp / "junk.zip", "not an archive at all");
    struct Case {
        fs::path path;
        QString starts;
    } cases[] = {
        {temp / "pipe.zip", text(temp / "pipe.zip") + QStringLiteral(" is a named pipe, not an archive file.")},
        // The system's reason without its number.
        {temp / "missing.zip", QStringLiteral("Reading ") + text(temp / "missing.zip") +
                                   QStringLiteral(": No such file or directory.")},
        {temp / "junk.zip", QString()},
    };
    for (const Case& c : cases) {
        open(c.path);
        EXPECT_EQ(state.archive_state(), 3) << c.path;
        // The junk file has no pinned wording; for it just the general rules below apply: some
        // text, ending in a full stop.
        if (!c.starts.isEmpty()) {
            EXPECT_EQ(state.open_error_text(), c.starts);
        }
        EXPECT_FALSE(state.open_error_text().isEmpty());
        EXPECT_TRUE(state.open_error_text().endsWith('.')) << state.open_error_text().toStdString();
        // The failed file's name is still shown, while the context holds no archive that a later
        // action could work on.
        EXPECT_EQ(state.archive_path_text(), QString::fromStdString(c.path.filename().string()));
        EXPECT_FALSE(context.archive);
    }
}

// A listing that runs out of memory, its worker refused by the system or any
// allocation of its reading failed in turn, ends as a failed listing that
// says so in a sentence, never as damage.
TEST_F(ArchiveSideTest, ListingOutOfMemoryIsSaidAsItsFailure) {
    // Listed by decoding its whole stream, so the reading meets allocations.
    const fs::path archive = pack("tar cjf ../game.tar.bz2 game", "game.tar.bz2");
    // Makes the nth arrival at the given step fail while one open runs to its outcome. The result
    // is read before the fault object goes out of scope, and is true when that nth arrival never
    // came.
    const auto listed_under = [&](std::string_view step, int err, int nth) {
        platform::ScopedFault fault(step, err, nth);
        context.open_archive(archive);
        EXPECT_TRUE(testing::wait_until([&] { return state.archive_state() != 1; }));
        return platform::fault_pending(step);
    };
    // False means the fault was met: the start of the worker itself was refused, yet the open
    // still ends in state 3 instead of staying at reading.
    EXPECT_FALSE(listed_under(thread_fault_step, EAGAIN, 1));
    EXPECT_EQ(state.archive_state(), 3);
    EXPECT_EQ(state.open_error_text(), QStringLiteral("There is not enough memory to list the archive."));
    // Fails the first allocation, then the second, and so on, until a run has fewer than nth. If a
    // listing made 12, runs 1 to 12 would meet the fault, and run 13 would leave it pending and
    // end the loop.
    for (int nth = 1;; ++nth) {
        ASSERT_LT(nth, 300) << "an allocation fails however late its turn";
        SCOPED_TRACE(nth);
        const bool unmet = listed_under(alloc_fault_step, ENOMEM, nth);
        if (state.archive_state() == 3) {
            EXPECT_TRUE(state.open_error_text().contains(QStringLiteral("not enough memory")))
                << state.open_error_text().toStdString();
            EXPECT_FALSE(state.open_error_text().contains(QStringLiteral("damaged")));
        } else {
            // A failed allocation need not fail the listing, but then the archive must be shown
            // normally.
            EXPECT_EQ(state.archive_state(), 2);
        }
        if (unmet) break;
    }
    // The last run met no fault, so the failures before it left nothing behind that stops a good
    // listing.
    EXPECT_EQ(state.archive_state(), 2);
}

TEST_F(ArchiveSideTest, EncryptedIndexAsksThroughTheWindowUntilRight) {
    const fs::path archive = pack("zip -qr -P right ../secret.zip game", "secret.zip");
    // The fixture's open() would block waiting for an outcome, but here the outcome depends on
    // answers this same thread has yet to give.
    context.open_archive(archive);
    const char* answers[] = {"wrong", "right"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(testing::wait_until([&] { return state.password_dialog_visible(); }));
        EXPECT_EQ(state.password_prompt_text(), QStringLiteral("secret.zip"));
        // The first question is plain; the second follows a wrong password and says so.
        EXPECT_EQ(state.password_retry_shown(), i == 1);
        state.password_submitted(QString::fromLatin1(answers[i]));
        // The dialog must close on submit. If it lingered, the next wait would see the old
        // question instead of a new one.
        EXPECT_FALSE(state.password_dialog_visible());
    }
    ASSERT_TRUE(testing::wait_until([&] { return state.archive_state() == 2; })) << state.open_error_text().toStdString();
    // The same archive opens again with the password that opened it, also named relatively.
    const fs::path here = fs::current_path();
    // The working directory belongs to the whole process, so it is put back right after the open
    // and before any check.
    fs::current_path(temp.path());
    open("secret.zip");
    fs::current_path(here);
    EXPECT_EQ(state.archive_state(), 2);
    EXPECT_FALSE(state.password_dialog_visible());
    EXPECT_EQ(context.archive->password, "right");
    // Cancelling a question shows why the archive could not be opened.
    const fs::path other = pack("zip -qr -P other ../other.zip game", "other.zip");
    context.open_archive(other);
    ASSERT_TRUE(testing::wait_until([&] { return state.password_dialog_visible(); }));
    // The wrong answer given for secret.zip must not mark the first question for another archive
    // as a retry.
    EXPECT_FALSE(state.password_retry_shown());
    state.password_cancelled();
    ASSERT_TRUE(testing::wait_until([&] { return state.archive_state() == 3; }));
}

TEST_F(ArchiveSideTest, OpeningIsIgnoredWhileAJobRuns) {
    const fs::path archive = pack("zip -qr ../game.zip game", "game.zip");
    open(archive);
    runner.start_job(jobs::new_job_view(jobs::JobKind::ExtractOrRestore, "game.zip"), extraction(archive));
    // Waits for the body to be entered, so the job is sure to be in its held loop when the second
    // open is tried.
    ASSERT_TRUE(testing::wait_until([&] { return runner.job_active() && held.started == 1; }));
    const QString summary = state.archive_summary_text();
    // No such file exists. Had the open been accepted, the state would have gone to 1 at once, so
    // the checks can follow without a wait.
    context.open_archive(temp / "other.zip");
    EXPECT_EQ(state.archive_state(), 2);
    EXPECT_EQ(state.archive_summary_text(), summary);
    EXPECT_EQ(state.archive_path_text(), QStringLiteral("game.zip"));
}

TEST_F(ArchiveSideTest, SelectionAndTreeGesturesReachTheModel) {
    open(pack("zip -qr ../game.zip game", "game.zip"));
    ASSERT_EQ(rows(), 3);  // game, game/data, game/readme.txt
    state.entry_row_pointer_event(1, 0);
    EXPECT_EQ(state.selected_entry_count(), 1);
    state.entry_row_pointer_event(2, 1);
    EXPECT_EQ(state.selected_entry_count(), 2);
    EXPECT_EQ(state.selection_text(),
              QStringLiteral("2 items selected. Extracting the selection keeps the archive unchanged."));
    // Sorted because the order of selected paths is not what is being tested. A selected folder is
    // listed by its own path, without its contents.
    std::vector<std::string> paths = context.archive->selected_paths();
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"game/data", "game/readme.txt"}));
    // This gesture clears the selection even though it names row 0.
    state.entry_row_pointer_event(0, 9);
    EXPECT_EQ(state.selected_entry_count(), 0);
    // A row click's 0 toggles: it must not be taken as collapse.
    state.entry_row_expand_requested(1, 0);
    EXPECT_EQ(rows(), 4);
    state.entry_row_expand_requested(1, 0);
    EXPECT_EQ(rows(), 3);
    // Opening by key stays on row 1 and adds level.bin as row 2. The opposite key on that child
    // returns its parent, row 1.
    EXPECT_EQ(state.entry_tree_key_pressed(1, true), 1);
    EXPECT_EQ(rows(), 4);
    EXPECT_EQ(state.entry_tree_key_pressed(2, false), 1);
}

TEST_F(ArchiveSideTest, ReopenAfterATestKeepsTheListingAndAfterAnExtractionReadsAgain) {
    const fs::path archive = pack("zip -qr ../game.zip game", "game.zip");
    open(archive);
    // The selection serves as a marker: it survives if the listing is kept and is lost if the
    // archive is read again.
    state.entry_row_pointer_event(1, 1);
    // Released before the jobs start, so both run to their end without help.
    held.released = true;
    runner.start_job(jobs::new_test_job_view("game.zip"), jobs::TestJob{archive, std::nullopt});
    ASSERT_TRUE(testing::wait_until([&] { return !runner.job_active(); }));
    // Taken after the job has ended, so the one further notice can be put down to the reopen.
    const int views = job_views;
    // After a test the archive is unchanged, so state 2 holds immediately and no reading begins.
    // After the extraction further down, the same call goes back to 1.
    state.reopen_requested();
    EXPECT_EQ(state.archive_state(), 2);
    EXPECT_FALSE(runner.view());
    EXPECT_EQ(job_views, views + 1);
    EXPECT_EQ(state.selected_entry_count(), 1);
    runner.start_job(jobs::new_job_view(jobs::JobKind::ExtractOrRestore, "game.zip"), extraction(archive));
    ASSERT_TRUE(testing::wait_until([&] { return !runner.job_active(); }));
    state.reopen_requested();
    EXPECT_EQ(state.archive_state(), 1);
    ASSERT_TRUE(testing::wait_until([&] { return state.archive_state() == 2; }));
    EXPECT_EQ(state.selected_entry_count(), 0);
}

// What the worker does with the file: "replace", "keep", "both", or "cancel".
std::string worker_reading(const std::optional<ReplacedFiles>& files) {
    if (!files) return "cancel";
    if (!files->keep.empty()) return "keep";
    if (!files->both.empty()) return "both";
    // An answer with neither list filled means that the files are to be replaced.
    return "replace";
}

// Answers outside 0 to 2 must end as a cancel, so an unexpected value never overwrites a file.
TEST_F(ArchiveSideTest, ReplaceAnswersReachTheWorkerAsChosen) {
    struct Case {
        const char* what;
        std::function<void()> answer;
        std::string reading;
    } cases[] = {
        {"replace", [&] { state.replace_answered(0, true); }, "replace"},
        {"skip", [&] { state.replace_answered(1, true); }, "keep"},
        {"keep both", [&] { state.replace_answered(2, true); }, "both"},
        {"unknown", [&] { state.replace_answered(3, true); }, "cancel"},
        {"negative", [&] { state.replace_answered(-1, true); }, "cancel"},
        {"closed", [&] { state.replace_dialog_closed(); }, "cancel"},
    };
    for (const Case& c : cases) {
        std::optional<ReplacedFiles> result;
        std::atomic<bool> done{false};
        // The question blocks its caller until answered, so it needs a thread of its own; this
        // thread has to keep handling events to show the dialog and answer it.
        std::thread worker([&] {
            result = jobs::ask_replace_blocking({"a.txt"}, temp.path(), false);
            done = true;
        });
        ASSERT_TRUE(testing::wait_until([&] { return state.replace_dialog_visible(); })) << c.what;
        c.answer();
        EXPECT_FALSE(state.replace_dialog_visible());
        // Waits with events still being handled, so that join cannot block on a worker that needs
        // this thread. The result is a plain variable because it is read only after the join.
        ASSERT_TRUE(testing::wait_until([&] { return done.load(); })) << c.what;
        worker.join();
        EXPECT_EQ(worker_reading(result), c.reading) << c.what;
    }
}

// A listing body that waits for the test: an older open still running.
class ArchiveGenerations : public ArchiveSideTest {
protected:
    ArchiveGenerations() : ArchiveSideTest(body()) {}

    ListingBody body() {
        return [this](const fs::path& path, std::optional<std::string>, std::shared_ptr<ReadProgress> progress,
                      const main_window::ListingPasswordAsk&) -> Result<main_window::ArchiveListing> {
            if (path.filename() == "slow.zip") {
                // Reading has covered 42 of 100 and 3 of 6 checks are done. Half of the remaining
                // 58 is 29, so the share shown is 42 + 29 = 71%.
                progress->total = 100;
                progress->count = 42;
                // Half the checks done: they fill half of what the reading left.
                progress->check_passes = 6;
                progress->checked = 3;
                std::unique_lock lock(mutex);
                // The predicate covers both a spurious wakeup and a release that came before the
                // wait began.
                wake.wait(lock, [&] { return released; });
                // This late failure is what must not replace the newer archive in the window.
                return error_msg_static("cannot read slow.zip");
            }
            main_window::ArchiveListing listing;
            listing.display_name = path.filename().string();
            return listing;
        };
    }
    void release() {
        // The flag changes under the mutex, so the waiting listing cannot check it and then miss
        // the wakeup.
        std::lock_guard lock(mutex);
        released = true;
        wake.notify_all();
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
};

TEST_F(ArchiveGenerations, OnlyTheNewestOpenIsShown) {
    context.open_archive(temp / "slow.zip");
    // After half a second the share read and checked so far shows.
    ASSERT_TRUE(testing::wait_until([&] { return !state.reading_progress_text().isEmpty(); }));
    EXPECT_EQ(state.reading_progress_text(), QStringLiteral("Reading archive… 71%"));
    // The gauge's value is the share its text says.
    EXPECT_DOUBLE_EQ(state.reading_fraction(), 0.71);
    // Opened while the first listing is still held, so two listings are under way at once. Any
    // name but slow.zip returns at once without touching the disk.
    context.open_archive(temp / "fast.zip");
    ASSERT_TRUE(testing::wait_until([&] { return state.archive_state() == 2; }));
    EXPECT_EQ(state.reading_progress_text(), QString());
    // With no reading under way the gauge goes back to -1, which cannot be confused with a share
    // of 0.
    EXPECT_EQ(state.reading_fraction(), -1);
    release();
    ASSERT_TRUE(testing::wait_until([] { return background_workers_running() == 0; }));
    // The old worker has ended, but its result may still be queued for this thread. Without this
    // call the checks below could pass before it arrives.
    QCoreApplication::processEvents();
    EXPECT_EQ(state.archive_state(), 2);
    EXPECT_EQ(state.archive_path_text(), QStringLiteral("fast.zip"));
    EXPECT_TRUE(state.open_error_text().isEmpty());
}

}  // namespace
}  // namespace vantrel::gui
