// The extract panel's side of the controller through real archives opened by
// the archive side: the disk-space plan (latest refresh only, a second hard
// link, the reserve stored as typed), the destination, and the jobs it starts
// with their guards, the plan handed over, and the folder opened after them.
#include "gui/qt/main_window/extraction_handlers.h"

#include "gui/qt/jobs/job_runner.h"
#include "gui/qt/main_window/archive_handlers.h"
#include "gui/qt/main_window/main_window_context.h"
#include "gui/qt/main_window/main_window_state.h"
#include "gui/qt/settings_window/settings_controller.h"
#include "gui/qt/shared/ui_dispatcher.h"
#include "gui/qt/shared/worker_count.h"
#include "gui/settings/settings_writer.h"
#include "gui/qt/support/event_wait.h"
#include "support/temp_dir.h"
#include "core/worker_thread.h"
#include "platform/fault.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <gtest/gtest.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace vantrel::gui {
namespace {

namespace fs = std::filesystem;
using testing::run_command;
using testing::TempDir;
using testing::write_file;

// Real extractions and plans answer through the event loop.
bool wait_for(const std::function<bool()>& done) { return testing::wait_until(done, 20000); }

// A file that cannot be opened gives an empty string here and no error, so a missing file shows up
// as a text that does not match.
std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A job body that records what it was given and runs until released.
struct HeldJob {
    // Guards `starts`, which the worker thread appends to while the test thread reads it. The two
    // flags are atomic and are read without the lock.
    std::mutex mutex;
    std::vector<jobs::WorkerStart> starts;
    // Stays true once set, so a later job would run straight through. A test that wants to hold a
    // second job sets it back to false first.
    std::atomic<bool> released{false};
    std::atomic<bool> fail{false};
    // The returned body refers to this object, so a HeldJob must outlive the workers running it.
    // The fixture's destructor waits for them for that reason.
    JobRunner::WorkerBody body() {
        return [this](jobs::WorkerStart start, const jobs::JobEventSink& sink, const jobs::WorkerPrompts&) {
            {
                // The lock covers the append alone. Held through the loop below, it would block
                // count() and last() for as long as the job is held.
                std::lock_guard lock(mutex);
                starts.push_back(start);
            }
            sink(jobs::job_event::Started{"/dest", false});
            while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Read only after the release, so a test that wants a failure sets `fail` before
            // `released`. In the other order the worker could still report success.
            if (fail) sink(jobs::job_event::Failed{"the disk is gone", false, false});
            else sink(jobs::job_event::Extracted{"/dest", std::nullopt, false, false});
        };
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return starts.size();
    }
    // Hands out a copy made under the lock. There must be at least one start, since back() of an
    // empty vector is undefined, so tests wait for count() first.
    jobs::WorkerStart last() {
        std::lock_guard lock(mutex);
        return starts.back();
    }
};

// The folder dialog: each question waits for the test's answer.
struct FolderQuestions {
    // A stack: answer() replies to the newest question first, which matters when two are open at
    // once.
    std::vector<std::function<void(ChosenFolder)>> pending;
    std::vector<ChosenFolder> starts;  // where each question started
    FolderChooser chooser() {
        return [this](QQuickWindow*, const QString&, const ChosenFolder& start,
                      std::function<void(ChosenFolder)> answer) {
            starts.push_back(start);
            pending.push_back(std::move(answer));
        };
    }
    void answer(ChosenFolder folder) {
        // The callback is moved out and its entry removed before it is called, so a reply that
        // opens another question can append to `pending` without disturbing the one being run.
        auto reply = std::move(pending.back());
        pending.pop_back();
        reply(std::move(folder));
    }
};

// Builds the window's state, a job runner and a settings controller without a window, joins them
// in one context and installs the archive and extraction handlers on it. Tests then call the
// state's request methods as the window would, and read the outcome from the state, `held`,
// `folders` and `opened`.
class ExtractionSideTest : public ::testing::Test {
protected:
    // An empty `body` selects the held job. `held` is declared before `runner` and so exists by
    // the time its body is taken. `context` is built later than `runner`, so the view callback may
    // only use it once construction is over.
    explicit ExtractionSideTest(JobRunner::WorkerBody body = {}, ExtractionSeams seams = {})
        : runner([this](const jobs::JobView&) { context.hooks.job_view_changed.notify(); },
                 body ? std::move(body) : held.body()) {
        runner.make_current();
        Settings settings;
        // With nothing held back the first plan fits on the test's disk, and the reserve field
        // starts as "0", unlike the default of "2" that a reset brings back.
        settings.keep_free = 0;
        // Makes a finished extraction ask for its folder to be opened, which is what `opened`
        // records.
        settings.after_extracting = AfterExtracting::OpenFolder;
        settings_file = temp / "config" / "settings.json";
        // Passes the controller's news on to the context's hooks, where the installed handlers can
        // hear it. The two empty members are callbacks these tests do without.
        SettingsPeers peers{
            .settings_changed = [this] { context.hooks.settings_changed.notify(); },
            .reserve_typed = [this](const QString& text) { context.hooks.reserve_typed.notify(text); },
            .context_menu_changed = {},
            .transient_message = {},
        };
        controller = std::make_unique<SettingsController>(engine, settings, settings_file, SettingsServices{},
                                                          std::move(peers));
        // The context is filled in before the install calls below, so the handlers find the state,
        // runner, settings and services in place.
        context.state = &state;
        context.runner = &runner;
        context.settings = controller.get();
        context.dispatcher = &UiDispatcher::instance();
        context.services.choose_folder = folders.chooser();
        // Stands in for the desktop: it notes the folder and answers at once that it was opened,
        // so no file manager starts.
        context.services.open_path = [this](const fs::path& folder, OpenAnswer answer) {
            opened.push_back(folder);
            answer(OpenOutcome::Opened);
        };
        install_archive_handlers(context);
        install_extraction_handlers(context, std::move(seams));
        // The tree that pack() works on. Later checks rely on its contents: level.bin is 50000
        // bytes and readme.txt reads "hello".
        fs::create_directories(temp / "src" / "game" / "data");
        write_file(temp / "src" / "game" / "data" / "level.bin", std::string(50000, 'x'));
        write_file(temp / "src" / "game" / "readme.txt", "hello");
    }
    ~ExtractionSideTest() override {
        // Comes first, because a job still held would keep workers_running() above zero until the
        // wait below runs out after 20 seconds.
        held.released = true;
        wait_for([] {
            return JobRunner::workers_running() == 0 &&
                   background_workers_running() == 0;
        });
        // Pending saves write into `temp`, so they are finished here, before the members are
        // destroyed.
        finish_settings_saves();
    }

    // Runs the command inside src/, so a command that writes "../game.zip" puts it directly in the
    // test folder, and `archive` must name that same file. A failing command is reported but the
    // path is still returned.
    fs::path pack(const std::string& command, const std::string& archive) {
        EXPECT_EQ(run_command("cd '" + (temp / "src").string() + "' && " + command + " >/dev/null 2>&1"), 0);
        return temp / archive;
    }
    // Opens and waits for the listing and its first plan.
    void open(const fs::path& archive) {
        context.open_archive(archive);
        // A fatal assertion leaves only this helper, so after a failed open the calling test still
        // runs on.
        ASSERT_TRUE(wait_for([&] { return state.archive_state() == 2 && state.space_plan().ready; }))
            << archive << " " << state.open_error_text().toStdString();
    }
    // Going by the held job, phase 6 follows an Extracted event and phase 7 a Failed one. A
    // timeout is reported but does not stop the test.
    void wait_phase(int phase) {
        EXPECT_TRUE(wait_for([&] { return state.status().phase == phase; })) << "phase " << int(state.status().phase);
    }

    // Declared first and so destroyed last, after the runner and the controller that work with
    // files in it.
    TempDir temp;
    HeldJob held;
    QQmlEngine engine;
    MainWindowState state;
    JobRunner runner;
    fs::path settings_file;
    std::unique_ptr<SettingsController> controller;
    MainWindowContext context;
    FolderQuestions folders;
    std::vector<fs::path> opened;
};

TEST_F(ExtractionSideTest, ZipPlanAndTheReserveAsTyped) {
    const fs::path zip = pack("zip -qr ../game.zip game", "game.zip");
    open(zip);
    // The archive brings one top folder, game, so the destination is the folder the archive lies
    // in and no extra level is added.
    EXPECT_EQ(state.destination_text().toStdString(), temp.path().string());
    EXPECT_TRUE(state.space_plan().sufficient);
    EXPECT_EQ(state.reserve_gb_text(), "0");

    // Opened before the edit, so that the typed text has an open settings window to reach.
    controller->show_settings();
    ASSERT_NE(controller->window_state(), nullptr);
    // The field's text is set and then the edit reported, two separate steps. Only the second one
    // parses and stores the reserve.
    state.set_reserve_gb_text("1,5");
    state.reserved_space_edited("1,5");
    EXPECT_EQ(controller->window_state()->property("keep_free_text").toString(), "1,5")
        << "the open settings window shows the reserve as typed";
    EXPECT_TRUE(state.reserve_text_valid());
    EXPECT_TRUE(wait_for([&] { return state.space_plan().reserved_text == "1.5 GB"; }));
    EXPECT_EQ(state.reserve_gb_text(), "1,5") << "the typed text stays as typed";
    // The file is read only after the pending save is done, otherwise the old contents could be
    // found.
    ASSERT_TRUE(finish_settings_saves());
    // The comma counts as a decimal mark and a GB as 1,000,000,000 bytes: "1,5" is stored as
    // 1500000000 and shown in the plan as "1.5 GB".
    EXPECT_NE(read_text(settings_file).find("\"keep_free\": 1500000000"), std::string::npos) << read_text(settings_file);

    // Covers letters, a sign, two points, the words a number parser may accept, and trailing
    // characters. "1000000" is refused for its size alone, as "999999" is accepted further down.
    for (const char* bad : {"abc", "-1", "1000000", "1.2.3", "inf", "nan", "1e3x"}) {
        state.reserved_space_edited(bad);
        EXPECT_FALSE(state.reserve_text_valid()) << bad;
    }
    EXPECT_EQ(controller->settings().keep_free, 1'500'000'000u) << "a text that does not parse stores nothing";
    EXPECT_EQ(controller->window_state()->property("keep_free_text").toString(), "1,5");
    EXPECT_EQ(state.space_plan().reserved_text, "1.5 GB");

    // The largest reserve tried, 999999 GB or nearly 10^15 bytes, is valid text but more than a
    // test disk has free, so the plan turns insufficient.
    state.reserved_space_edited("999999");
    EXPECT_TRUE(wait_for([&] { return !state.space_plan().sufficient; }));
    EXPECT_NE(state.space_plan().shortfall_text, "");
}

// A plan worker the system refuses: the window says so, and the next
// change of the reserve plans again.
TEST_F(ExtractionSideTest, APlanWorkerRefusedIsSaidAndTheNextChangePlans) {
    std::vector<QString> notices;
    context.show_notice = [&](const QString& text, bool is_error) {
        if (is_error) notices.push_back(text);
    };
    const fs::path zip = pack("zip -qr ../game.zip game", "game.zip");
    {
        // The listing's thread, then the plan's.
        platform::ScopedFault refused(thread_fault_step, EAGAIN, 2);
        // open() cannot be used here: it waits for a ready plan, and this one is refused.
        context.open_archive(zip);
        // The wait stays inside the block so that the fault is still in force when the plan's
        // thread is started. Leaving earlier would let that thread through.
        ASSERT_TRUE(wait_for([&] { return state.archive_state() == 2 && !notices.empty(); }));
    }
    EXPECT_EQ(notices, (std::vector<QString>{"There is not enough memory to estimate the space."}));
    EXPECT_FALSE(state.space_plan().ready);
    // The fault ended with the block, so this edit can start the worker that was refused before.
    state.reserved_space_edited("1");
    EXPECT_TRUE(wait_for([&] { return state.space_plan().ready; }));
}

TEST_F(ExtractionSideTest, ASecondHardLinkRefusesRemovalOnly) {
    const fs::path tar = pack("tar cf ../game.tar game", "game.tar");
    // A hard link needs both names on one file system, hence the same test folder. While the
    // second name exists, deleting the first one frees none of the archive's space.
    fs::create_hard_link(tar, temp / "other.tar");
    // Set before opening, so that the very first plan already counts on removing the archive.
    state.set_remove_archive_checked(true);
    open(tar);
    EXPECT_NE(state.space_plan().override_text.indexOf("has another hard link"), -1)
        << state.space_plan().override_text.toStdString();
    EXPECT_FALSE(state.space_plan().sufficient);

    state.set_remove_archive_checked(false);
    // Setting the box changes the state only. This call reports the change, which plans again and
    // stores the setting.
    state.remove_archive_toggled();
    EXPECT_TRUE(wait_for([&] { return state.space_plan().override_text.isEmpty(); }));
    EXPECT_TRUE(state.space_plan().sufficient);
    // The setting is the opposite of the box: unchecked "remove" is stored as keep_archive true.
    EXPECT_TRUE(controller->settings().keep_archive);
}

TEST_F(ExtractionSideTest, JobsTakeThePlanAndASecondIsRefusedWhileOneRuns) {
    const fs::path zip = pack("zip -qr ../game.zip game", "game.zip");
    open(zip);
    // A copy of the pointer, not just a look at it. It keeps the first slot alive, so a later slot
    // cannot take over its address and pass for it in the comparisons below.
    const std::shared_ptr<jobs::PlanSlot> listed = context.archive->plan_slot;
    state.set_remove_archive_checked(false);
    state.set_verify_first_checked(true);

    state.test_archive_requested();
    ASSERT_TRUE(wait_for([&] { return held.count() == 1; }));
    EXPECT_TRUE(std::holds_alternative<jobs::TestJob>(held.last().request));
    EXPECT_EQ(context.archive->plan_slot, listed) << "a test only reads: the plan stays";
    // Neither a second test nor an extraction starts beside it.
    state.test_archive_requested();
    state.extract_all_requested();
    state.restore_archive_requested();
    // Gives a start that was merely queued its chance to run before the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(held.count(), 1u);
    held.released = true;
    wait_phase(6);
    EXPECT_TRUE(opened.empty()) << "a test opens no folder";
    EXPECT_TRUE(state.archive_free_after_job()) << "a test leaves the archive as it was";

    // Back to holding before the next start, or the extraction would end before it could be looked
    // at. The test job has already finished and does not see the change.
    held.released = false;
    state.extract_all_requested();
    ASSERT_TRUE(wait_for([&] { return held.count() == 2; }));
    // Kept in a variable because `request` refers into it, while last() returns a temporary.
    const jobs::WorkerStart start = held.last();
    const auto& request = std::get<jobs::ExtractJob>(start.request);
    EXPECT_EQ(request.destination, temp.path());
    EXPECT_TRUE(request.keep_archive);
    EXPECT_TRUE(request.verify_first);
    EXPECT_EQ(start.plan_slot, listed) << "the extraction takes the listed plan";
    EXPECT_NE(context.archive->plan_slot, listed);
    EXPECT_FALSE(context.archive->plan_slot->plan) << "and leaves an empty slot";

    // With the plan gone a refresh shows nothing new.
    const SpacePlanView before = state.space_plan();
    state.reserved_space_edited("3");
    // Lets the edit's handlers and any refresh they start do their work, at up to 10 ms a round.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(wait_for([] { return background_workers_running() == 0; }));
    // A worker that ended during the wait may have just posted its answer. This pass delivers it,
    // so the comparison would catch a plan that changed late.
    QCoreApplication::processEvents();
    EXPECT_EQ(state.space_plan(), before);

    held.released = true;
    wait_phase(6);
    // "/dest" comes from the held job's Extracted event, not from the request, whose destination
    // was the test folder. The folder opened is therefore the one the job reported.
    EXPECT_EQ(opened, (std::vector<fs::path>{"/dest"})) << "the finished extraction opens its folder once";
    EXPECT_FALSE(state.archive_free_after_job()) << "an extraction may have released the archive";
}

TEST_F(ExtractionSideTest, ExtractSelectedAsksForAFolderAndKeepsTheArchive) {
    const fs::path zip = pack("zip -qr ../game.zip game", "game.zip");
    open(zip);
    state.extract_selected_requested();
    EXPECT_TRUE(folders.pending.empty()) << "nothing selected: no dialog";

    // Replaces the lookup of the selection, so the test needs no rows to be clicked.
    context.archive->selected_paths = [] { return std::vector<std::string>{"game/data"}; };
    state.extract_selected_requested();
    ASSERT_EQ(folders.pending.size(), 1u);
    // The destination is the test folder itself: the chooser shows it among its siblings.
    EXPECT_EQ(folders.starts.back(), temp.path().parent_path());
    // No folder means the dialog was cancelled.
    folders.answer(std::nullopt);
    EXPECT_EQ(held.count(), 0u) << "cancelled";
    EXPECT_EQ(state.destination_text().toStdString(), temp.path().string());

    state.extract_selected_requested();
    // The folder answered becomes the destination of this request, and the line further down
    // checks that the shown destination did not take it over.
    folders.answer(temp / "chosen");
    ASSERT_TRUE(wait_for([&] { return held.count() == 1; }));
    const jobs::WorkerStart start = held.last();
    const auto& request = std::get<jobs::ExtractJob>(start.request);
    EXPECT_EQ(request.selected, (std::vector<std::string>{"game/data"}));
    EXPECT_EQ(request.destination, temp / "chosen");
    EXPECT_TRUE(request.keep_archive);
    EXPECT_EQ(state.destination_text().toStdString(), temp.path().string()) << "used for this job only";
    // Set before the release, because the worker reads it as soon as it is let go.
    held.fail = true;
    held.released = true;
    wait_phase(7);
    EXPECT_TRUE(opened.empty()) << "a failed extraction opens no folder";
}

TEST_F(ExtractionSideTest, AFolderAnsweredForAnotherArchiveStartsNothing) {
    const fs::path zip = pack("zip -qr ../game.zip game", "game.zip");
    // Packed from inside game/, so it has two entries at the top, data and readme.txt, and gets a
    // destination of its own, the folder "other".
    const fs::path other = pack("cd game && zip -qr ../../other.zip data readme.txt", "other.zip");
    open(zip);
    context.archive->selected_paths = [] { return std::vector<std::string>{"game"}; };
    // Two different questions are left open: this one would start a job, the next would change the
    // destination.
    state.extract_selected_requested();
    state.choose_destination_requested();
    ASSERT_EQ(folders.pending.size(), 2u);
    open(other);
    // The newest question is answered first, so "picked" goes to the destination and "chosen" to
    // the extraction. Both were asked for game.zip and arrive while other.zip is open.
    folders.answer(temp / "picked");
    folders.answer(temp / "chosen");
    QCoreApplication::processEvents();
    EXPECT_EQ(held.count(), 0u);
    EXPECT_EQ(state.destination_text().toStdString(), (temp / "other").string());
}

TEST_F(ExtractionSideTest, APickedDestinationOutlivesSettingsChangesUntilTheNextOpen) {
    const fs::path zip = pack("zip -qr ../game.zip game", "game.zip");
    open(zip);
    state.choose_destination_requested();
    folders.answer(temp / "picked");
    EXPECT_EQ(state.destination_text().toStdString(), (temp / "picked").string());
    // Browse… again starts in the folder that holds the picked one.
    state.choose_destination_requested();
    EXPECT_EQ(folders.starts.back(), temp.path());
    folders.answer(std::nullopt);
    // Lets the plans started by the pick finish before the settings change under them.
    EXPECT_TRUE(wait_for([&] { return background_workers_running() == 0; }));
    controller->reset_settings();
    EXPECT_EQ(state.destination_text().toStdString(), (temp / "picked").string());
    EXPECT_EQ(state.reserve_gb_text(), "2") << "a reset brings the default reserve back";
    // Opening again, even the same archive, drops the picked folder and works the destination out
    // afresh.
    open(zip);
    EXPECT_EQ(state.destination_text().toStdString(), temp.path().string());
}

// The plan of slow.zip finds no room, and only once the test lets it end.
class SlowPlanTest : public ExtractionSideTest {
protected:
    // Replaces the space estimate alone. The other seam stays empty.
    SlowPlanTest() : ExtractionSideTest({}, ExtractionSeams{.estimate = slow_and_full, .free_space_near = {}}) {
        // The flags are static, as the estimate is a static function with no test object at hand.
        // They outlive each test, so every new fixture sets them back.
        slow_begun = false;
        slow_let_go = false;
    }
    // Runs before the base destructor, which waits for the background workers. A plan still held
    // would keep that wait going until it timed out.
    ~SlowPlanTest() override { slow_let_go = true; }
    static Result<SpacePlan> slow_and_full(ArchivePlan& plan, const fs::path& destination, bool resume,
                                           uint64_t reserve, bool keep) {
        Result<SpacePlan> space = estimate_space(plan, destination, resume, reserve, keep);
        // Only the plan bound for a folder named "slow" is held. slow.zip has two entries at the
        // top and gets that folder, while quick.iso brings its own top folder and is planned for
        // the test folder.
        if (space && destination.filename() == "slow") {
            slow_begun = true;
            // An upper limit, so that a worker nobody releases still ends by itself after a
            // minute.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!slow_let_go && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Makes the late plan differ from the quick one, which fits. If it were shown,
            // `sufficient` would turn false.
            space->fits = false;
        }
        return space;
    }
    static inline std::atomic<bool> slow_begun{false};
    static inline std::atomic<bool> slow_let_go{false};
};

TEST_F(SlowPlanTest, APlanOfTheArchiveBeforeIsNeverShown) {
    const fs::path slow = pack("cd game && zip -qr ../../slow.zip data readme.txt", "slow.zip");
    // Read through libarchive, so its plan needs no worker and raises no generation of its own.
    const fs::path quick = pack("bsdtar -cf ../quick.iso --format iso9660 game", "quick.iso");
    // Not open(), which would wait for the very plan that is being held back.
    context.open_archive(slow);
    // Waits until the worker is inside the estimate. Otherwise the second archive could be opened
    // before there was an old plan to drop.
    ASSERT_TRUE(wait_for([&] { return state.archive_state() == 2 && slow_begun; }));
    open(quick);
    // The slow plan arrives last.
    slow_let_go = true;
    // Once the worker has ended, its answer can be waiting in the event queue. The rounds below
    // deliver it before the check.
    ASSERT_TRUE(wait_for([] { return background_workers_running() == 0; }));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(state.space_plan().sufficient) << "the slow plan arrived last and was dropped";
}

// The real worker: the files land, the archive goes or stays as the box says.
class RealExtractionTest : public ExtractionSideTest {
protected:
    // The real worker replaces the held job, so `held` takes no part in these tests.
    RealExtractionTest() : ExtractionSideTest(jobs::run_worker) {}
};

// The destination shown is where the files land: the archive's folder for an
// archive that brings its own top folder, a folder named after it otherwise,
// and a folder picked with Browse… as picked. A removed archive leaves nothing
// of it offered, and the heading names the destination in its place.
TEST_F(RealExtractionTest, FilesLandInTheShownDestinationAndTheArchiveGoesOrStays) {
    struct Case {
        const char* name;
        std::string command;  // run in src/, which holds game/data/level.bin and game/readme.txt
        std::optional<fs::path> picked;
        fs::path shown;      // relative to the test folder; empty for the folder itself
        fs::path readme;     // where game's readme.txt lands
        bool remove;
    };
    const Case cases[] = {
        {"one.zip", "zip -qr ../one.zip game", std::nullopt, "", "game/readme.txt", true},
        {"kept.zip", "zip -qr ../kept.zip game", std::nullopt, "", "game/readme.txt", false},
        {"loose.zip", "cd game && zip -qr ../../loose.zip data readme.txt", std::nullopt, "loose", "loose/readme.txt",
         true},
        {"picked.zip", "zip -qr ../picked.zip game", temp / "picked", "picked", "picked/game/readme.txt", false},
    };
    for (const Case& c : cases) {
        // Two of the cases unpack to the same game/ folder. Left in place, the first one's
        // readme.txt would satisfy the check for the second.
        fs::remove_all(temp / "game");
        const fs::path zip = pack(c.command, c.name);
        open(zip);
        if (c.picked) {
            state.choose_destination_requested();
            folders.answer(*c.picked);
        }
        // The empty case is kept apart because joining an empty path adds a trailing separator,
        // and "/tmp/t/" does not compare equal to "/tmp/t".
        const fs::path shown = c.shown.empty() ? temp.path() : temp.path() / c.shown;
        EXPECT_EQ(fs::path(state.destination_text().toStdString()), shown) << c.name;
        state.set_remove_archive_checked(c.remove);
        state.remove_archive_toggled();
        // The first plan was made for the earlier state of the box, and a picked folder changes it
        // as well, so the extraction waits for a plan that fits.
        ASSERT_TRUE(wait_for([&] { return state.space_plan().ready && state.space_plan().sufficient; }));
        state.extract_all_requested();
        wait_phase(6);
        EXPECT_EQ(read_text(temp.path() / c.readme), "hello") << c.name;
        EXPECT_FALSE(fs::exists(temp / "game" / "game")) << c.name << ": the top folder nested in its own";
        EXPECT_EQ(fs::exists(zip), !c.remove) << c.name;
        // `opened` grows over all the cases, so only its last entry belongs to this one.
        EXPECT_EQ(opened.back(), shown) << c.name;
        EXPECT_EQ(state.archive_gone(), c.remove) << c.name;
        // The heading shows where a removed archive's files went.
        EXPECT_EQ(state.output_folder_text(), c.remove ? QString::fromStdString(shown.string()) : QString()) << c.name;
        EXPECT_NE(state.status().detail_text.indexOf(QString::fromStdString(shown.string())), -1)
            << c.name << ": " << state.status().detail_text.toStdString();
    }
}

// A folder and a file inside it selected: only the folder goes, whole.
TEST_F(RealExtractionTest, ExtractSelectedTakesOnlyTheSelectedEntries) {
    const fs::path zip = pack("zip -qr ../game.zip game", "game.zip");
    open(zip);
    // Rows: game (open), data, readme.txt; then data's level.bin under it.
    state.entry_row_pointer_event(1, 1);
    state.entry_row_expand_requested(1, 1);
    // Expanding row 1 put level.bin at row 2 and moved readme.txt down to row 3, so this picks the
    // file inside data, not the readme.
    state.entry_row_pointer_event(2, 1);
    ASSERT_GT(state.selected_entry_count(), 0);
    state.extract_selected_requested();
    ASSERT_EQ(folders.pending.size(), 1u);
    folders.answer(temp / "chosen");
    wait_phase(6);
    // The full size shows that the file arrived whole, although both it and its folder were
    // selected.
    EXPECT_EQ(fs::file_size(temp / "chosen" / "game" / "data" / "level.bin"), 50000u);
    EXPECT_FALSE(fs::exists(temp / "chosen" / "game" / "readme.txt"));
    EXPECT_TRUE(fs::exists(zip)) << "a selection keeps the archive";
    // The archive is as it was: Extract and Test work again under the pane.
    EXPECT_TRUE(state.archive_free_after_job());
    // Opening the archive again clears the mark left by the finished job.
    state.reopen_requested();
    EXPECT_FALSE(state.archive_free_after_job());
}

}  // namespace
}  // namespace vantrel::gui
