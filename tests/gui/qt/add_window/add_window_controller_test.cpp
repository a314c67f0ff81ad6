// The Add window's controller: what it makes of the chosen paths, the page
// flow over a scripted creation, the one job at a time, the locked window,
// and real creations: nothing under the archive's name until it is complete.
#include "core/error.h"
#include "core/worker_thread.h"
#include "gui/texts/tables/add_window_texts.h"
#include "gui/texts/translate.h"
#include "gui/texts/ui_language.h"
#include "platform/fault.h"
#include "gui/qt/add_window/add_window_controller.h"
#include "gui/qt/add_window/add_window_names.h"
#include "gui/qt/support/add_window_view.h"
#include "support/temp_dir.h"
#include "support/test_data.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

namespace vantrel::gui {
namespace {

namespace fs = std::filesystem;
using testing::AddWindowView;

// Polls `done` on the calling thread and runs Qt events between polls, so timers and results
// queued by a worker can arrive while a test waits. The condition is tried before the first events
// run, so one that already holds returns at once. After more than `ms` milliseconds it gives up
// with false. An always-false condition makes it a plain delay during which events still run.
bool wait_until(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // This form of processEvents returns as soon as no events are pending, so without the
        // sleep the loop would spin a whole core while the worker needs it.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(AddWindowNames, FromTheChosenPaths) {
    vantrel::testing::TempDir dir;
    // The entries are made on disk because the name rule depends on what a path is: site.zip is a
    // folder here and keeps its extension, while backup.ZIP is a file and loses it.
    for (const char* folder : {"webshop-2.4", "site.zip"}) fs::create_directory(dir / folder);
    for (const char* file : {"webshop-2.4", "photos.tar.gz", "backup.ZIP", "notes.txt", ".zip"})
        std::ofstream(dir / file) << "x";
    const std::string in = dir.path().string();
    struct Case {
        std::vector<fs::path> paths;
        std::string name;
        std::string summary;
        std::string folder;
    };
    // With several paths the name comes from their common folder, so /data/a.txt and two more give
    // "data", and the summary counts the rest as "(+2)". Two files directly under / have a parent
    // without a name, so they fall back to "archive", as do / itself and an empty list. A leading
    // dot does not start an extension: .zip stays .zip.
    const std::vector<Case> cases = {
        // A folder keeps its whole name; a file loses its last extension.
        {{dir / "webshop-2.4"}, "webshop-2.4", "webshop-2.4", in},
        {{dir / "webshop-2.4/"}, "webshop-2.4", "webshop-2.4", in},
        {{dir / "site.zip"}, "site.zip", "site.zip", in},
        {{dir / "photos.tar.gz"}, "photos.tar", "photos.tar.gz", in},
        {{dir / "backup.ZIP"}, "backup", "backup.ZIP", in},
        {{dir / "notes.txt"}, "notes", "notes.txt", in},
        {{dir / ".zip"}, ".zip", ".zip", in},
        {{"/data/report.final.pdf"}, "report.final", "report.final.pdf", "/data"},
        {{"/home/u/.profile"}, ".profile", ".profile", "/home/u"},
        {{"/data/a.txt", "/data/b.txt", "/data/c.txt"}, "data", "a.txt (+2)", "/data"},
        {{"/"}, "archive", "", ""},
        {{"/a.txt", "/b.txt"}, "archive", "a.txt (+1)", "/"},
        {{}, "archive", "", ""},
    };
    for (const Case& c : cases) {
        // The three helpers are given the output of absolute_sources, not the raw paths. That is
        // how "webshop-2.4/" with its trailing slash ends up with the same name and folder as the
        // path without it.
        const std::vector<fs::path> sources = absolute_sources(c.paths);
        EXPECT_EQ(default_archive_name(sources), c.name) << c.summary;
        EXPECT_EQ(source_summary(sources), c.summary);
        EXPECT_EQ(default_save_folder(sources), fs::path(c.folder)) << c.summary;
    }
    // A relative path is taken from the current folder and its ".." is folded away, even though
    // nothing here creates a folder x.
    EXPECT_EQ(absolute_sources({"x/../notes.txt"}).front(), fs::current_path() / "notes.txt");
    // Indexes outside the list are clamped to its ends: -1 gives Zip, the first format, and 9
    // gives TarZst, the last.
    for (const auto& [index, format] : {std::pair{-1, PackFormat::Zip}, std::pair{1, PackFormat::SevenZ},
                                        std::pair{3, PackFormat::TarZst}, std::pair{9, PackFormat::TarZst}})
        EXPECT_EQ(pack_format_of(index), format) << index;
    // The compression index is a position in a list, not a level: 1, 2 and 3 stand for levels 1, 6
    // and 9. Out of range it is clamped, so -3 gives level 0 and 7 gives level 9.
    for (const auto& [index, level] : {std::pair{-3, 0u}, std::pair{1, 1u}, std::pair{2, 6u}, std::pair{3, 9u},
                                       std::pair{7, 9u}})
        EXPECT_EQ(pack_level_of(index), level) << index;
}

// A creation that records what it was asked and ends as scripted; `hold`
// keeps it running until the stop flag is set.
struct ScriptedCreation {
    struct Call {
        std::vector<fs::path> sources;
        fs::path destination;
        std::optional<std::string> password;
        uint32_t level;
        PackFormat format;
    };
    // Guards `calls`, which the creation appends to while the test thread may be counting.
    // `ending` and `hold` are not covered by it, so tests change them only while no creation runs.
    // Tests read `calls` directly only once the page has shown an outcome.
    std::mutex mutex;
    std::vector<Call> calls;
    // Unless a test replaces it, a creation succeeds and reports the very destination it was asked
    // for.
    std::function<Result<PackSummary>(const fs::path&)> ending = [](const fs::path& to) {
        return Result<PackSummary>(PackSummary{.archive_path = to});
    };
    bool hold = false;

    // The returned function captures `this`, so this object has to outlive every controller that
    // was given it. Tests therefore declare the controller after it.
    CreateArchive function() {
        return [this](const std::vector<fs::path>& sources, const fs::path& destination, const PackOptions& options,
                      const PackProgressCallback& progress) -> Result<PackSummary> {
            {
                // The lock is released before the wait on `hold`. Held any longer, it would block
                // count() on the test thread for as long as the creation is kept running.
                std::lock_guard lock(mutex);
                calls.push_back({sources, destination, options.password, options.level, options.format});
            }
            // Reports half of the work, which the window shows as a progress of 0.5. The cancel
            // test waits for that value to know the creation is under way.
            progress(50, 100);
            while (hold && !options.stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Stop is looked at before the scripted ending, so a cancelled creation reports
            // stopped() whatever `ending` would have returned.
            if (options.stop) return stopped();
            return ending(destination);
        };
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
};

// The controllers are locals of the test bodies, so they are destroyed before the view, the
// scripted creation and the folder they work with. The service functions made by start() capture
// the fixture and rely on that order too.
class AddWindowControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(folder_ / "notes.txt") << "hello";
        std::ofstream(folder_ / "todo.txt") << "later";
    }
    // Builds a controller on the fixture's view with all three services replaced. The folder
    // chooser and the opener answer inside the call itself, from chooser_answer_ and
    // opener_answer_, so a test sets those before it emits the signal.
    std::unique_ptr<AddWindowController> start(AddSetup setup) {
        AddWindowServices services{.create = creation_.function(),
                                   .choose_folder =
                                       [this](QQuickWindow*, const fs::path& start, auto answer) {
                                           asked_at_ = start;
                                           answer(chooser_answer_);
                                       },
                                   .open_folder = [this](const fs::path& folder, OpenAnswer answer) {
                                       opened_.push_back(folder);
                                       answer(opener_answer_);
                                   }};
        auto controller = std::make_unique<AddWindowController>(view_.window(), std::move(setup), services);
        return controller;
    }
    // Raises the window's signal by name, as a press in the form would, then lets the view settle.
    // It acts on view_ alone; tests that build their own view invoke the signal themselves.
    void emit_signal(const char* name) {
        QMetaObject::invokeMethod(view_.window(), name);
        view_.settle();
    }
    // The page numbers used throughout are 0 for the form, 1 while a creation runs, 2 for the
    // result and 3 for a failure.
    bool wait_for_page(int page) {
        return wait_until([&] { return view_.get("page").toInt() == page; });
    }

    vantrel::testing::TempDir folder_;
    AddWindowView view_;
    ScriptedCreation creation_;
    // Left empty, it stands for a chooser the user cancelled.
    std::optional<fs::path> chooser_answer_;
    fs::path asked_at_;
    std::vector<fs::path> opened_;
    OpenOutcome opener_answer_ = OpenOutcome::Opened;
};

// Two paths take the archive's name from the folder that holds them, here the temporary folder's
// own name. The SevenZ preset shows as index 1.
TEST_F(AddWindowControllerTest, FillsTheFormFromThePaths) {
    auto controller = start({.paths = {folder_ / "notes.txt", folder_ / "todo.txt"}, .preset = PackFormat::SevenZ,
                             .locked = true});
    EXPECT_EQ(view_.get("source_summary").toString(), "notes.txt (+1)");
    EXPECT_EQ(view_.get("save_folder").toString().toStdString(), folder_.path().string());
    EXPECT_EQ(view_.get("archive_name").toString().toStdString(), folder_.path().filename().string());
    EXPECT_EQ(view_.get("format_index").toInt(), 1);
    EXPECT_TRUE(view_.get("locked").toBool());
}

// Each case gets a fresh view and controller, runs one creation to its scripted ending, and checks
// the page and text that follow. A stopped creation goes back to the form with no error, unlike
// the other failures.
TEST_F(AddWindowControllerTest, PageFlowFollowsTheOutcome) {
    struct Case {
        std::function<Result<PackSummary>(const fs::path&)> ending;
        int page;
        std::string error_text;
        QStringList changed_files = {};
    };
    // Differs on purpose from notes.zip, the name the form would ask for, so the result page can
    // only have it from the summary and not from the requested destination.
    const fs::path made = folder_ / "notes (2).zip";
    const std::vector<Case> cases = {
        {[&](const fs::path&) { return Result<PackSummary>(PackSummary{.archive_path = made}); }, 2, ""},
        {[&](const fs::path&) {
             // A file name may hold bytes that are not valid UTF-8 and even line breaks. The list
             // has to show them as visible escapes: the byte 0xFF becomes \377 and the line break
             // becomes \n, so one file stays one row.
             return Result<PackSummary>(PackSummary{.archive_path = made,
                                                    .changed_files = {"/var/log/app.log", "/var/log/bad-\xFF\n.log"}});
         },
         2, "", {"/var/log/app.log", QString::fromUtf8("/var/log/bad-\\377\\n.log")}},
        {[](const fs::path&) {
             // The context comes before the message, and the whole is made a sentence: "reading
             // /x" and "Permission denied" become "Reading /x: Permission denied."
             return Result<PackSummary>(error_msg("Permission denied").add_context("reading /x"));
         },
         3, "Reading /x: Permission denied."},
        // The system refused the archive's own folder or file: said in a sentence, without the number.
        {[](const fs::path&) { return Result<PackSummary>(io_error(ENOENT)); }, 3,
         "There is no folder or file " + folder_.path().string() + "."},
        {[](const fs::path&) { return Result<PackSummary>(io_error(ENOTDIR)); }, 3,
         "The archive cannot be written: " + std::string(std::strerror(ENOTDIR)) + "."},
        {[](const fs::path&) { return Result<PackSummary>(stopped()); }, 0, ""},
        // Out of memory is the window's own sentence, naming the file the 7z writer was coding.
        {[](const fs::path&) {
             // The expected sentence names only the entry's path; the "Encode entry:" wording must
             // not reach the user.
             return Result<PackSummary>(
                 out_of_memory("compress the archive").add_context(EntryLine{"Encode entry:src/big0.bin", "src/big0.bin"}));
         },
         3, "There is not enough memory to compress src/big0.bin. Close other programs and try again."},
        {[](const fs::path&) { return Result<PackSummary>(out_of_memory("compress the archive")); }, 3,
         "There is not enough memory to make the archive. Close other programs and try again."},
        {[](const fs::path&) -> Result<PackSummary> { throw std::bad_alloc(); }, 3,
         "There is not enough memory to make the archive. Close other programs and try again."},
        // The writer's own line about another failure reads as words of the sentence.
        {[](const fs::path&) {
             // For failures other than memory the same kind of line is kept as context but
             // reworded, so "Encode entry:a/b.txt" reads "Compressing a/b.txt".
             return Result<PackSummary>(error_msg("Permission denied").add_context(EntryLine{"Encode entry:a/b.txt", "a/b.txt"}));
         },
         3, "Compressing a/b.txt: Permission denied."},
    };
    for (const Case& c : cases) {
        AddWindowView view;
        creation_.ending = c.ending;
        AddWindowController controller(view.window(), {.paths = {folder_ / "notes.txt"}},
                                       {.create = creation_.function(), .choose_folder = {}, .open_folder = {}});
        // Starts from a known empty text, so the cases that expect "" check what this creation
        // left there.
        view.set("error_text", "");
        QMetaObject::invokeMethod(view.window(), "create_requested");
        // Read before any events are run, so the running page has to be set inside the signal's
        // own handler. A creation that ends instantly still cannot skip it.
        EXPECT_EQ(view.get("page").toInt(), 1);
        ASSERT_TRUE(wait_until([&] { return view.get("page").toInt() != 1; }));
        EXPECT_EQ(view.get("page").toInt(), c.page);
        EXPECT_EQ(view.get("error_text").toString().toStdString(), c.error_text);
        if (c.page == 2) {
            EXPECT_EQ(view.get("created_path").toString().toStdString(), made.string());
            EXPECT_EQ(view.get("changed_files").toStringList(), c.changed_files);
        }
        // Back from a failure leads to the form, from which the user can try again.
        if (c.page == 3) {
            QMetaObject::invokeMethod(view.window(), "cancel_or_back_requested");
            EXPECT_EQ(view.get("page").toInt(), 0);
        }
    }
}

// A packing worker the system cannot start: the failure page says so at
// once, in the window's language, and the next Create runs.
TEST_F(AddWindowControllerTest, AWorkerThatCannotStartIsSaidOnTheFailurePage) {
    for (const UiLanguage language : {ui_english, ui_thai}) {
        set_current_ui_language(language);
        AddWindowView view;
        AddWindowController controller(view.window(), {.paths = {folder_ / "notes.txt"}},
                                       {.create = creation_.function(), .choose_folder = {}, .open_folder = {}});
        {
            // The fault lasts only for this block. The second Create below comes after it, so its
            // worker can start.
            platform::ScopedFault refused(thread_fault_step, EAGAIN);
            QMetaObject::invokeMethod(view.window(), "create_requested");
        }
        // No waiting here: with no worker to report back, the failure page must be set before
        // create_requested returns.
        EXPECT_EQ(view.get("page").toInt(), 3);
        EXPECT_EQ(view.get("error_text").toString().toStdString(),
                  translate_pair(add_window::no_memory.pair, language));
        // A job still counted as running would make the controller ignore the next Create.
        EXPECT_FALSE(controller.job_running());
        QMetaObject::invokeMethod(view.window(), "cancel_or_back_requested");
        QMetaObject::invokeMethod(view.window(), "create_requested");
        EXPECT_TRUE(wait_until([&] { return view.get("page").toInt() == 2; }));
    }
    // The language is shared by the whole process, so it is put back for the tests that follow.
    set_current_ui_language(ui_english);
}

TEST_F(AddWindowControllerTest, CreateReadsTheFormClampedAndUsesTheNextFreeName) {
    // A name counts as taken whether a file or a folder has it: photos.zip is a file and photos
    // (2).zip a folder, so the archive goes to photos (3).zip.
    std::ofstream(folder_ / "photos.zip") << "taken";
    fs::create_directory(folder_ / "photos (2).zip");
    auto controller = start({.paths = {folder_ / "notes.txt"}});
    view_.set("archive_name", "photos");
    // Neither index is in range: -1 must be read as Zip and 7 as the strongest level, 9.
    view_.set("format_index", -1);
    view_.set("compression_index", 7);
    view_.set("password", "pw");
    emit_signal("create_requested");
    ASSERT_TRUE(wait_for_page(2));
    ASSERT_EQ(creation_.count(), 1u);
    const ScriptedCreation::Call& call = creation_.calls[0];
    EXPECT_EQ(call.format, PackFormat::Zip);
    EXPECT_EQ(call.level, 9u);
    EXPECT_EQ(call.password, "pw");
    EXPECT_EQ(call.destination, folder_ / "photos (3).zip");
    EXPECT_EQ(call.sources, std::vector<fs::path>{folder_ / "notes.txt"});
}

// Create pressed before the timed start fires must use that start up, or the same files would be
// packed twice. Both orders end with one creation and the result page.
TEST_F(AddWindowControllerTest, TimedStartRunsOneJobEvenAfterAnEarlyCreate) {
    for (bool press_early : {false, true}) {
        AddWindowView view;
        ScriptedCreation creation;
        AddWindowController controller(view.window(), {.paths = {folder_ / "notes.txt"}, .preset = PackFormat::Zip},
                                       {.create = creation.function(), .choose_folder = {}, .open_folder = {}});
        // Started before the timer is armed, so the measured time covers the whole delay. The
        // check below is a lower bound: the window has to stay open to changes for a moment
        // instead of starting at once.
        QElapsedTimer clock;
        clock.start();
        controller.arm_timed_start();
        if (press_early) QMetaObject::invokeMethod(view.window(), "create_requested");
        ASSERT_TRUE(wait_until([&] { return view.get("page").toInt() == 2; }));
        if (!press_early) {
            EXPECT_GE(clock.elapsed(), 190);
        }
        wait_until([] { return false; }, 400);  // past the timed start
        ASSERT_EQ(creation.count(), 1u) << press_early;
        EXPECT_EQ(creation.calls[0].format, PackFormat::Zip);
        // An untouched form means level 6, and an empty password field is passed on as no password
        // at all, not as an empty one.
        EXPECT_EQ(creation.calls[0].level, 6u);
        EXPECT_EQ(creation.calls[0].password, std::nullopt);
        EXPECT_EQ(view.get("page").toInt(), 2);
    }
}

// An add whose queue another add took over (it hung) says so and names its
// files instead of making a second archive of them by itself; Back still
// offers the form.
TEST_F(AddWindowControllerTest, ATakenOverAddSaysSoAndStartsNothing) {
    auto controller = start({.paths = {folder_ / "notes.txt", folder_ / "todo.txt"}, .preset = PackFormat::Zip,
                             .taken_over = true});
    // Armed as for an ordinary add; for one that was taken over, this must start nothing.
    controller->arm_timed_start();
    wait_until([] { return false; }, 400);  // past the timed start
    EXPECT_EQ(creation_.count(), 0u);
    // The failure page doubles as the notice, and it names the files in the same short form as the
    // summary, "notes.txt (+1)".
    EXPECT_EQ(view_.get("page").toInt(), 3);
    EXPECT_EQ(view_.get("error_text").toString().toStdString(),
              "This add stopped answering for more than 30 seconds, so another add took over its files: "
              "notes.txt (+1)");
    emit_signal("cancel_or_back_requested");
    EXPECT_EQ(view_.get("page").toInt(), 0);
}

TEST_F(AddWindowControllerTest, LockedWindowCreatesOnlyWithAPassword) {
    view_.show();  // the form exists before the controller locks the window
    auto controller = start({.paths = {folder_ / "notes.txt"}, .preset = PackFormat::Zip, .locked = true});
    view_.settle();
    EXPECT_TRUE(view_.item("password_field")->hasActiveFocus());
    // Neither the timed start nor a press on Create may make an unlocked archive from a locked
    // window. Both leave the form in place, and once a password is set the same press works.
    controller->arm_timed_start();
    wait_until([] { return false; }, 300);
    emit_signal("create_requested");
    EXPECT_EQ(creation_.count(), 0u);
    EXPECT_EQ(view_.get("page").toInt(), 0);
    view_.set("password", "pw");
    emit_signal("create_requested");
    ASSERT_TRUE(wait_for_page(2));
    ASSERT_EQ(creation_.count(), 1u);
    EXPECT_EQ(creation_.calls[0].password, "pw");
}

TEST_F(AddWindowControllerTest, CancelStopsTheJobAndTheFormReturns) {
    creation_.hold = true;
    auto controller = start({.paths = {folder_ / "notes.txt"}});
    emit_signal("create_requested");
    // Seeing 0.5 proves the worker is already inside the creation, so the Create and Cancel that
    // follow meet a running job.
    ASSERT_TRUE(wait_until([&] { return view_.get("progress").toDouble() == 0.5; }));
    emit_signal("create_requested");  // a job runs: nothing more starts
    emit_signal("cancel_or_back_requested");
    EXPECT_EQ(view_.get("page").toInt(), 1);  // until the worker has stopped
    ASSERT_TRUE(wait_for_page(0));
    // A cancelled creation is not a failure, so the form comes back without any error text.
    EXPECT_EQ(view_.get("error_text").toString(), "");
    EXPECT_EQ(creation_.count(), 1u);
    // Changed only now that the first creation has ended; the next one then runs straight to its
    // end, which shows that a cancel does not block later jobs.
    creation_.hold = false;
    emit_signal("create_requested");
    ASSERT_TRUE(wait_for_page(2));
    EXPECT_EQ(creation_.count(), 2u);
}

TEST_F(AddWindowControllerTest, BrowseAndOpenFolderUseTheChosenFolder) {
    auto controller = start({.paths = {folder_ / "notes.txt"}});
    emit_signal("browse_requested");  // cancelled
    // The chooser opens at the folder now in the form, and a cancelled choice leaves that folder
    // as it was.
    EXPECT_EQ(asked_at_, folder_.path());
    EXPECT_EQ(view_.get("save_folder").toString().toStdString(), folder_.path().string());
    fs::create_directory(folder_ / "out");
    chooser_answer_ = folder_ / "out";
    emit_signal("browse_requested");
    EXPECT_EQ(view_.get("save_folder").toString().toStdString(), (folder_ / "out").string());
    emit_signal("create_requested");
    ASSERT_TRUE(wait_for_page(2));
    // Browsing replaces only the folder; the name is still the one made from notes.txt.
    EXPECT_EQ(creation_.calls.at(0).destination, folder_ / "out" / "notes.zip");
    emit_signal("open_folder_requested");
    EXPECT_EQ(opened_, std::vector<fs::path>{folder_ / "out"});
    EXPECT_EQ(view_.get("page").toInt(), 2);
    EXPECT_EQ(view_.get("open_folder_note").toString(), QString());
    // Nothing showed it: the page says why and where the archive is.
    const struct {
        OpenOutcome outcome;
        std::string starts;
    } cases[] = {
        {OpenOutcome::NoOpener, "The folder cannot be opened: no file manager is installed."},
        {OpenOutcome::Failed, "The folder cannot be opened: the desktop's opener (xdg-open) failed."},
    };
    // After each failed opening the note must give the reason first and also contain the folder's
    // path, so the user can go there by hand.
    for (const auto& c : cases) {
        opener_answer_ = c.outcome;
        emit_signal("open_folder_requested");
        const std::string note = view_.get("open_folder_note").toString().toStdString();
        EXPECT_TRUE(note.starts_with(c.starts)) << note;
        EXPECT_NE(note.find((folder_ / "out").string()), std::string::npos) << note;
    }
}

TEST_F(AddWindowControllerTest, PasswordKeptForATarFormatIsRefusedAsASentence) {
    AddWindowController controller(view_.window(), {.paths = {folder_ / "notes.txt"}}, default_add_window_services());
    // The order matters: the password is entered under 7z and the format switched afterwards, so
    // the form still holds a password when tar.zst is asked for. This runs the real services, and
    // the refusal must leave no archive behind.
    view_.set("format_index", 1);
    view_.set("password", "pw");
    view_.set("format_index", 3);
    emit_signal("create_requested");
    ASSERT_TRUE(wait_for_page(3));
    EXPECT_EQ(view_.get("error_text").toString(), "Tar.zst archives cannot be locked with a password.");
    EXPECT_FALSE(fs::exists(folder_ / "notes.tar.zst"));
}

// Sorted because a directory is listed in no fixed order. Hidden entries are listed too, so
// comparing the whole result also catches temporary files left in the folder.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().native());
    std::sort(names.begin(), names.end());
    return names;
}

// Writing one byte at the last position gives the file its full size without writing what lies
// before it: for 64 MiB that byte is at offset 67108863. The size must be at least 1.
void make_sparse(const fs::path& path, std::streamoff size) {
    std::ofstream file(path);
    file.seekp(size - 1);
    file.put('\0');
}

// A real creation: nothing is under the archive's name while it is written;
// Cancel, Close or a failed write leaves nothing behind, and when another file
// takes the name meanwhile, the archive takes the next one and the result page
// shows that.
TEST_F(AddWindowControllerTest, ARealCreationTakesItsNameOnlyWhenComplete) {
    // Sparse, so they cost no disk, yet reading the large one at Store takes seconds.
    make_sparse(folder_ / "big.bin", std::streamoff{4} << 30);
    make_sparse(folder_ / "mid.bin", std::streamoff{64} << 20);
    // Taken once, before any case runs. Each case is compared with it and has to clean up after
    // itself, or the next one would fail.
    const std::vector<std::string> sources = names_in(folder_.path());
    struct Case {
        const char* action;  // none: the creation runs to its end
        const char* source;
        bool intruder;       // another file takes the archive's name meanwhile
        bool disk_full = false;
    };
    const Case cases[] = {
        {"cancel_or_back_requested", "big", false},
        {"close_requested", "big", true},
        {nullptr, "mid", true},
        {nullptr, "mid", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action ? c.action : c.disk_full ? "disk full" : "to the end");
        const fs::path archive = folder_ / (std::string(c.source) + ".zip");
        AddWindowView view;
        view.show();
        // Held by pointer so that the close case can destroy the controller in the middle of the
        // test, before the folder is listed.
        auto controller = std::make_unique<AddWindowController>(
            view.window(), AddSetup{.paths = {folder_ / (std::string(c.source) + ".bin")}}, default_add_window_services());
        // Index 0 stores the data as it is. Compressed, the zeros would shrink to almost nothing,
        // and there would be neither a long run to cancel nor enough writes for the disk-full
        // case.
        view.set("compression_index", 0);
        // The 50th write of the archive fails, well inside the data.
        std::optional<platform::ScopedFault> full;
        // Set before Create so that it counts from the archive's first write, and kept until the
        // case ends because the writing goes on in the worker long after this line.
        if (c.disk_full) full.emplace("write", ENOSPC, 50);
        QMetaObject::invokeMethod(view.window(), "create_requested");
        // Written after Create was handled, so the name was still free when the button was pressed
        // and is lost only while the archive is being made.
        if (c.intruder) std::ofstream(archive) << "not mine";
        std::vector<std::string> expected = sources;
        if (c.intruder) expected.push_back(archive.filename().native());
        std::sort(expected.begin(), expected.end());
        if (c.action) {
            ASSERT_TRUE(wait_until([&] { return view.get("progress").toDouble() > 0; }));
            // The worker is writing at this moment, yet the folder lists no new entry under any
            // name, temporary ones included.
            EXPECT_EQ(names_in(folder_.path()), expected);
            QMetaObject::invokeMethod(view.window(), c.action);
            if (std::string_view(c.action) == "close_requested") {
                EXPECT_FALSE(view.window()->isVisible());  // at once, while the worker still runs
                EXPECT_TRUE(controller->job_running());
                controller.reset();  // waits for the worker
            } else {
                EXPECT_TRUE(wait_until([&] { return view.get("page").toInt() == 0; }));
                EXPECT_EQ(view.get("error_text").toString(), "");
            }
        } else if (c.disk_full) {
            ASSERT_TRUE(wait_until([&] { return view.get("page").toInt() == 3; }, 30000));
            EXPECT_EQ(view.get("error_text").toString().toStdString(),
                      "The archive cannot be written: No space left on device.");
        } else {
            ASSERT_TRUE(wait_until([&] { return view.get("page").toInt() == 2; }, 30000));
            const fs::path taken = folder_ / (std::string(c.source) + " (2).zip");
            EXPECT_EQ(view.get("created_path").toString().toStdString(), taken.native());
            // Stored data keeps its size, so a complete archive of the 64 MiB file is larger than
            // 64 MiB: the data plus the zip's own records.
            EXPECT_GT(fs::file_size(taken), std::uintmax_t{64} << 20);
            expected.push_back(taken.filename().native());
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names_in(folder_.path()), expected);
        // The other file must keep its contents: the archive may never replace it. It is then
        // removed because the last two cases both use mid.zip.
        if (c.intruder) {
            std::ifstream kept(archive);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not mine");
            fs::remove(archive);
        }
        // Removes the finished archive, so that the disk-full case starts from the source files
        // alone.
        if (!c.action && !c.disk_full) fs::remove(folder_ / (std::string(c.source) + " (2).zip"));
    }
}

// Cancel while the coders still work on data already read, at High, where
// they would need many seconds more: the form is back at once, with nothing
// left in the folder; the bar had counted coded bytes, not bytes read.
TEST_F(AddWindowControllerTest, CancelWhileCodingReturnsTheFormAtOnce) {
    fs::create_directory(folder_ / "src");
    // Three files of 24 MiB each, 72 MiB in all, made with different arguments. Unlike the sparse
    // files above, this is real text that costs the coders time.
    for (int i = 0; i < 3; ++i)
        std::ofstream(folder_ / "src" / ("part" + std::to_string(i))) << vantrel::testing::text_data(24 << 20, 30 + i);
    const std::vector<std::string> sources = names_in(folder_.path());
    for (int format_index : {1, 3}) {  // 7z, tar.zst
        SCOPED_TRACE(format_index);
        AddWindowView view;
        view.show();
        AddWindowController controller(view.window(), AddSetup{.paths = {folder_ / "src"}}, default_add_window_services());
        view.set("format_index", format_index);
        // Index 3 is level 9, the slowest setting.
        view.set("compression_index", 3);
        QMetaObject::invokeMethod(view.window(), "create_requested");
        ASSERT_TRUE(wait_until([&] { return view.get("progress").toDouble() > 0; }, 20000));
        // Checked at the first movement of the bar. Input is read much faster than it is coded, so
        // a bar that followed reading could already be far along here.
        EXPECT_LT(view.get("progress").toDouble(), 0.5);
        // Started just before the cancel, so it measures the stopping alone and not the work done
        // until then.
        QElapsedTimer clock;
        clock.start();
        QMetaObject::invokeMethod(view.window(), "cancel_or_back_requested");
        ASSERT_TRUE(wait_until([&] { return view.get("page").toInt() == 0; }));
        // Half a second on a quiet machine; the bound leaves room for a loaded one, far below
        // the tens of seconds that coding the held data took.
        EXPECT_LT(clock.elapsed(), 3000);
        EXPECT_EQ(names_in(folder_.path()), sources);
    }
}

}  // namespace
}  // namespace vantrel::gui
